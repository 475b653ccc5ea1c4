#include "app/DesktopWelcome.h"

#include "card/CardScreens.h"
#include "ui/PaperWindow.h"

namespace nerevo {

namespace {

class DesktopWelcomeWindow final : public WelcomeWindow {
public:
    DesktopWelcomeWindow(double scale, WelcomeWindowController::Sources sources)
        : controller_(scale, std::move(sources)) {
        // The shell sets its handlers after making the window; they are read when used.
        controller_.onTryDemo = [this] { call(onTryDemo); };
        controller_.onOpenSettings = [this] { call(onOpenSettings); };
        controller_.onRequestPermission = [this] { call(onRequestPermission); };
        controller_.onClose = [this] { call(onClose); };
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
        return CardScreens::fromQt(window->frameGeometry(), CardScreens::layout());
    }

private:
    static void call(const std::function<void()>& handler) {
        if (handler) {
            handler();
        }
    }

    WelcomeWindowController controller_;
};

} // namespace

std::unique_ptr<WelcomeWindow> makeDesktopWelcomeWindow(double scale,
                                                        WelcomeWindowController::Sources sources) {
    return std::make_unique<DesktopWelcomeWindow>(scale, std::move(sources));
}

} // namespace nerevo
