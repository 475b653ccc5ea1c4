/*
 * Adapts the welcome window controller to the shell's WelcomeWindow interface. Button presses
 * travel from the controller to the shell's handlers, while showing, closing and asking for the
 * frame travel the other way. Both questions about the window go by its visibility: a hidden one
 * is not closed again and has no frame.
 */
#include "app/DesktopWelcome.h"

#include "card/CardScreens.h"
#include "ui/PaperWindow.h"

namespace nerevo {

namespace {

class DesktopWelcomeWindow final : public WelcomeWindow {
public:
    DesktopWelcomeWindow(double scale, WelcomeWindowController::Sources sources, Handlers handlers)
        : WelcomeWindow(std::move(handlers))
        , controller_(scale, std::move(sources)) {
        // The parameter was moved into the base class and is spent; this->handlers names the
        // base's member, which holds the real callbacks.
        controller_.onTryDemo = this->handlers.onTryDemo;
        controller_.onOpenSettings = this->handlers.onOpenSettings;
        controller_.onRequestPermission = this->handlers.onRequestPermission;
        controller_.onClose = this->handlers.onClose;
    }

    void showWindow() override { controller_.showWindow(); }
    void close() override {
        if (controller_.window()->isVisible()) {
            controller_.closeWelcome();
        }
    }
    std::optional<platform::Rect> frame() const override {
        const PaperWindow* window = controller_.window();
        if (!window->isVisible()) {
            return std::nullopt;
        }
        // Qt's window rectangle, frame included, is converted with the current screen layout into
        // the coordinates the shell uses.
        return CardScreens::fromQt(window->frameGeometry(), CardScreens::layout());
    }

private:
    WelcomeWindowController controller_;
};

} // namespace

std::unique_ptr<WelcomeWindow> makeDesktopWelcomeWindow(double scale,
                                                        WelcomeWindowController::Sources sources,
                                                        WelcomeWindow::Handlers handlers) {
    return std::make_unique<DesktopWelcomeWindow>(scale, std::move(sources), std::move(handlers));
}

} // namespace nerevo
