#include "ui/AppAppearance.h"

#include "platform/SystemAppearance.h"

#include <QApplication>
#include <QWidget>

namespace nerevo {

AppAppearance& AppAppearance::shared() {
    // Kept for the life of the process; never destroyed after the application object.
    static AppAppearance* instance = new AppAppearance;
    return *instance;
}

void AppAppearance::setSystemSource(std::shared_ptr<platform::SystemAppearance> source) {
    if (source_) {
        source_->unobserve(observer_);
    }
    source_ = std::move(source);
    observer_ = source_ ? source_->observe([this] { refresh(); }) : 0;
    refresh();
}

void AppAppearance::setApplicationAppearance(std::optional<Appearance> appearance) {
    forced_ = appearance;
    refresh();
}

Appearance AppAppearance::effective() const {
    if (forced_) {
        return *forced_;
    }
    return systemIsDark() ? Appearance::dark : Appearance::light;
}

bool AppAppearance::systemIsDark() const {
    return source_ && source_->state().dark;
}

bool AppAppearance::reduceMotion() const {
    return source_ && source_->state().reduceMotion;
}

void AppAppearance::refresh() {
    const Appearance now = effective();
    if (now == last_) {
        return;
    }
    last_ = now;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* widget : QApplication::allWidgets()) {
            widget->update();
        }
    }
    emit changed();
}

void applyAppearancePreference(std::string_view storedAppearance) {
    AppAppearance::shared().setApplicationAppearance(
        appearanceName(parseAppearancePreference(storedAppearance)));
}

} // namespace nerevo
