#pragma once

// The small floating panel in which the user presses the combination one of the two global hot
// keys shall use. While it is open it sees every key of every window of the program (and keeps
// them from those windows), the combinations a global hot key takes before any window gets them
// while the program is active, and the extra mouse buttons pressed anywhere on the display. It
// judges each combination at once, shows it or why it was refused, and hands the accepted one
// back once, or nothing when the user cancels. It registers nothing itself; it never logs what
// was pressed.

#include "core/HotkeyAvailability.h"
#include "core/HotkeyBinding.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace nerevo {

namespace platform {
class ButtonMonitor;
class CompositingState;
class DesktopShortcuts;
class GlobalHotkeys;
class GrabbedKeyMonitor;
} // namespace platform

class PaperLabel;
class PaperLinkButton;
class PaperPrimaryButton;
class PaperWrappingLabel;

class HotkeyRecorderController final : public QObject {
    Q_OBJECT

public:
    // What the judgement and the mouse need of the desktop. Missing ones skip their check: no
    // hot keys, no trial registration; no shortcut list, no system-shortcut check; no button
    // monitor, only the program's own windows see the mouse buttons.
    struct Services {
        platform::GlobalHotkeys* hotkeys = nullptr;
        platform::DesktopShortcuts* desktopShortcuts = nullptr;
        // Monitors for one opening; the recorder starts them in begin() and stops them on finish.
        std::function<std::unique_ptr<platform::ButtonMonitor>()> makeButtonMonitor;
        // Without it a combination that another program's hot key holds never reaches the
        // recorder, so it cannot say so.
        std::function<std::unique_ptr<platform::GrabbedKeyMonitor>()> makeGrabbedKeyMonitor;
        // Whether a compositing manager runs, followed while the panel is open: with one the
        // panel has rounded corners and a shadow over a clear background. None: never.
        platform::CompositingState* compositing = nullptr;
    };
    using Conflict = HotkeyRecorder::Conflict;
    using Done = std::function<void(std::optional<HotkeyBinding>)>;

    // scale below 0.5 counts as 0.5. The screen width to size the panel for, when given, stands
    // in for the real screen's.
    explicit HotkeyRecorderController(Services services, double scale = 1.0,
                                      std::optional<double> visibleWidthOverride = std::nullopt);
    // Closes an open panel and removes both monitors; onDone is not called.
    ~HotkeyRecorderController() override;

    // Opens the panel centred on the parent (on the screen without one) and starts listening.
    // onDone receives the recorded binding or none, exactly once. Use a new controller for every
    // opening.
    void begin(QWidget* parent, std::optional<HotkeyBinding> current,
               std::vector<Conflict> conflicts, bool allowsMouse, Done onDone);
    // The OK button: finishes with the candidate when there is one.
    void confirm();

    double scale() const { return scale_; }
    QWidget* panel() const { return panel_; }
    bool isListening() const;
    const std::optional<HotkeyBinding>& candidate() const { return candidate_; }
    // What begin() was given.
    const std::optional<HotkeyBinding>& current() const { return current_; }
    const std::vector<Conflict>& conflicts() const { return conflicts_; }
    QString captureText() const;
    QString hintText() const;
    bool isOkEnabled() const;
    PaperPrimaryButton* okButton() const;
    PaperLinkButton* cancelButton() const;
    bool buttonsStackVertically() const { return vertical_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPanel(QWidget* parent);
    void flagsChanged(std::uint32_t modifiers);
    // A key other than a modifier went down: Escape, Return or a combination to judge.
    void keyPressed(std::optional<std::uint32_t> keyCode, std::uint32_t modifiers);
    // True when the press was an attempt at a binding (the program's own windows then do not
    // get it).
    bool buttonDown(int button, std::uint32_t modifiers);
    void show(const HotkeyRecorder::Verdict& verdict);
    void finish(std::optional<HotkeyBinding> result);
    void stopListening();
    HotkeyRecorder::Context context() const;

    Services services_;
    const double scale_;
    const std::optional<double> visibleWidthOverride_;
    QPointer<QWidget> panel_;
    // The monitors: the application-wide filter while installed, the watchers of the display.
    bool filtering_ = false;
    std::unique_ptr<platform::ButtonMonitor> buttonMonitor_;
    std::unique_ptr<platform::GrabbedKeyMonitor> grabbedKeyMonitor_;
    std::optional<HotkeyBinding> candidate_;
    Done onDone_;
    std::optional<HotkeyBinding> current_;
    std::vector<Conflict> conflicts_;
    bool allowsMouse_ = true;
    // Parts of the panel: gone with it, also when the parent window takes it along.
    QPointer<PaperLabel> captureLabel_;
    QPointer<PaperWrappingLabel> hintLabel_;
    QPointer<PaperPrimaryButton> okButton_;
    QPointer<PaperLinkButton> cancelButton_;
    bool vertical_ = false;
    // Places the panel's column again after a text changed.
    std::function<void()> relayout_;
};

} // namespace nerevo
