#pragma once

// The program put together as its entry point does: the Linux desktop (DesktopPlatform) under
// the application delegate, started, in this test's process on the desktop service's display
// and in its private HOME. What the delegate makes is reached through it, as a user's clicks
// would reach it.

#include "app/DesktopCard.h"
#include "app/DesktopPlatform.h"
#include "app/shell/AppDelegate.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "support/DesktopTest.h"

#include <QApplication>
#include <memory>

namespace nerevo::test {

class ProgramDesktopTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // A user who has seen the welcome window.
        {
            const auto& paths = platform::processPaths();
            std::filesystem::create_directories(paths.configDir);
            platform::Preferences::openFile(paths.configDir / "preferences.json")
                ->setFlag(AppDelegate::kWelcomeSeenKey, true);
        }
        desktop = std::make_unique<DesktopPlatform>([this] { ++quits; });
        delegate = AppDelegate::create(desktop->shellPlatform());
        desktop->setSettingsSource([weak = std::weak_ptr<AppDelegate>(delegate)] {
            auto self = weak.lock();
            return self ? self->settings() : AppSettingsStore::Snapshot();
        });
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(delegate->holdsInstanceLock());
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        if (delegate) {
            delegate->applicationWillTerminate();
            QCoreApplication::processEvents();
            delegate.reset();
        }
        desktop.reset();
        DesktopTest::TearDown();
    }

    DesktopCard& card() { return *dynamic_cast<DesktopCard*>(delegate->card()); }

    // The program's visible top-level window that holds a widget of the type.
    template <typename Part>
    static Part* shownPart() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) {
                if (auto* part = window->findChild<Part*>()) {
                    return part;
                }
            }
        }
        return nullptr;
    }

    std::unique_ptr<DesktopPlatform> desktop;
    std::shared_ptr<AppDelegate> delegate;
    int quits = 0;
};

} // namespace nerevo::test
