#pragma once

#include "ui/base/PaperPalette.h"

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace nerevo {

namespace platform {
class SystemAppearance;
}

// The appearance the application draws in: the one forced by the user's preference, else the
// desktop's. When the effective appearance changes every widget is repainted (tokens resolve at
// paint time) and changed() is emitted for views that keep resolved values. Main thread only.
class AppAppearance final : public QObject {
    Q_OBJECT

public:
    static AppAppearance& shared();

    // Where the desktop's appearance and reduce-motion setting come from; none means light, with
    // motion.
    void setSystemSource(std::shared_ptr<platform::SystemAppearance> source);
    // The application-wide appearance; none follows the desktop.
    void setApplicationAppearance(std::optional<Appearance> appearance);
    std::optional<Appearance> applicationAppearance() const { return forced_; }

    Appearance effective() const;
    bool systemIsDark() const;
    bool reduceMotion() const;

signals:
    void changed();

private:
    AppAppearance() = default;
    void refresh();

    std::shared_ptr<platform::SystemAppearance> source_;
    std::uint64_t observer_ = 0;
    std::optional<Appearance> forced_;
    Appearance last_ = Appearance::light;
};

// What the app shell does at start-up, before any window, and for every new settings record:
// a forced appearance for "light" and "dark", the desktop's for anything else.
void applyAppearancePreference(std::string_view storedAppearance);

} // namespace nerevo
