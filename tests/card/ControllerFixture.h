/*
 * Runs a ResultCardController against fakes and records what it asks of the outside world. SetUp
 * builds the fakes, then makeController wires them into an environment and applies the settings.
 * From there a test calls show, sends keys or moves time, and calls finishJumps to let the queued
 * jumps return the outcomes it put in outcomes. What happened can be read from performed,
 * fallbackAskedFor, the counters and the card's footer.
 */
#pragma once

// The card's controller over doubles: a manual clock and main queue behind every timer, a fake
// workspace, pointer and key monitors, a recording key forwarder, and jumps that wait on a
// queue of their own until the test lets them finish with the outcome it chose.

#include "CardFixture.h"
#include "card/ResultCardController.h"
#include "card/ResultCardView.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeInput.h"

#include <QKeyEvent>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace nerevo::test {

inline JumpProbe::Outcome jumped(std::string target = "同花顺") {
    JumpProbe::Outcome outcome;
    outcome.target = std::move(target);
    outcome.targetID = "ths";
    outcome.success = true;
    return outcome;
}

// The success flag is left at its default, and a problem text is there just when the test gives
// one.
inline JumpProbe::Outcome failed(std::optional<std::string> problem = std::nullopt) {
    JumpProbe::Outcome outcome;
    outcome.target = "同花顺";
    outcome.targetID = "ths";
    outcome.problem = std::move(problem);
    return outcome;
}

inline const platform::RunningApplication kTextApp{100, "textapp", "文本", false};

class ControllerTest : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        // This queue shares the fixture's clock, so advancing it also moves the time that the
        // controller reads.
        main = std::make_shared<platform::fake::ManualMainQueue>(&clock);
        PaperMainQueue::setShared(main);
        workspace = std::make_unique<platform::fake::FakeWorkspace>(*main);
        clicks = std::make_unique<platform::fake::FakePointerMonitor>(*main);
        keys = std::make_unique<platform::fake::FakeKeyboard>(*main);
        workspace->setRunning({kTextApp});
        workspace->bringToFront(kTextApp);
        // Clears what the workspace changes left on the queue, so the controller starts with the
        // text app already in front.
        main->runPending();
        settings.popupKeyboardNav = true;
        makeController();
    }
    void TearDown() override {
        // The controller goes first because its environment points at the fakes. Work still queued
        // then runs while those fakes exist but the controller does not.
        controller.reset();
        main->runPending();
        CardTest::TearDown();
    }

    // Can be called again for a fresh controller. The callbacks read layout, pointerAt, ownKeycode
    // and fallback through this when they are called, so later changes to those fields count at
    // once; a change to settings has to be applied again.
    void makeController() {
        CardJumps jumps;
        jumps.perform = [this](const std::string& code, const AppSettings&) {
            // The three kinds of jump leave different marks in the same list: "600001" for
            // perform, "600001@ths" for a chosen target and "600001@browser" for the browser.
            performed.push_back(code);
            return nextOutcome();
        };
        jumps.runJump = [this](const std::string& code, const JumpProbe::Target& target) {
            performed.push_back(code + "@" + target.id);
            return nextOutcome();
        };
        jumps.openInBrowser = [this](const std::string& code, QuoteSite) {
            performed.push_back(code + "@browser");
            return nextOutcome();
        };
        jumps.fallbackTarget = [this](const AppSettings&, const std::string& failed) {
            fallbackAskedFor.push_back(failed);
            return fallback;
        };
        jumps.runningLocalTarget = [](const AppSettings&) {
            return std::optional<std::string>("同花顺");
        };
        jumps.supersede = [this] { ++superseded; };
        ResultCardEnvironment env{.main = *main,
                                  .clock = clock,
                                  .workspace = *workspace,
                                  .jumpQueue = jobs,
                                  .jumps = std::move(jumps)};
        env.clicks = clicks.get();
        env.keys = keys.get();
        env.forwarder = &forwarder;
        env.screens = [this] { return layout; };
        env.pointerLocation = [this] { return pointerAt; };
        env.isOwnKey = [this](std::uint32_t keycode, bool) { return keycode == ownKeycode; };
        env.takeFocus = [this](QWidget&) { ++focusTaken; };
        env.log = &log;
        controller = std::make_unique<ResultCardController>(std::move(env));
        controller->applySettings(settings);
    }

    // Takes the outcomes in the order the test queued them and falls back to a success when none
    // is left, so a test lists just the ones it cares about.
    JumpProbe::Outcome nextOutcome() {
        if (outcomes.empty()) {
            return jumped();
        }
        JumpProbe::Outcome outcome = outcomes.front();
        outcomes.pop_front();
        return outcome;
    }

    void show(std::vector<StockHit> hits, bool nav = true) {
        controller->show(hits, platform::Rect{300, 500, 120, 18}, nav, {360, 500});
        main->runPending();
    }
    // Lets the running jumps finish and their outcomes come back.
    void finishJumps() {
        // The jobs must run first: their outcomes come back through the main queue, and the other
        // order would leave them waiting there.
        jobs.runAll();
        main->runPending();
    }
    void tick(double seconds) {
        main->advance(
            std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)));
    }
    ResultCardView& card() { return *controller->cardView(); }
    QString footer() { return controller->cardView()->footerLabel()->text(); }
    bool footerIsError() {
        return sameToken(controller->cardView()->footerLabel()->color(), SettingsTheme::danger());
    }
    // The default keycode of 40 differs from the initial ownKeycode of 0, so a key counts as our
    // own just when the test makes the two equal. The native modifiers are 4 with any modifier
    // held and 0 with none.
    bool key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}, QString text = {},
             std::uint32_t keycode = 40) {
        QKeyEvent event(QEvent::KeyPress, k, modifiers, keycode, 0, 0x4 * bool(modifiers), text);
        return controller->handleKey(event);
    }
    void hoverCard(bool entered) {
        if (entered) {
            hover(controller->cardView());
        } else {
            unhover(controller->cardView());
        }
    }

    platform::fake::ManualClock clock;
    std::shared_ptr<platform::fake::ManualMainQueue> main;
    std::unique_ptr<platform::fake::FakeWorkspace> workspace;
    std::unique_ptr<platform::fake::FakePointerMonitor> clicks;
    std::unique_ptr<platform::fake::FakeKeyboard> keys;
    platform::fake::FakeKeyForwarder forwarder;
    platform::fake::ManualSerialQueue jobs;
    platform::ScreenLayout layout{{platform::DisplayMonitor{"A", {0, 0, 1280, 800}, {}}}, 1};
    std::optional<platform::Point> pointerAt = platform::Point{640, 400};
    std::uint32_t ownKeycode = 0;
    AppSettings settings;
    std::deque<JumpProbe::Outcome> outcomes;
    std::optional<JumpProbe::Target> fallback;
    std::vector<std::string> performed;
    std::vector<std::string> fallbackAskedFor;
    int superseded = 0;
    int focusTaken = 0;
    // Declared last and so destroyed first, before the fakes that its environment refers to.
    std::unique_ptr<ResultCardController> controller;
};

} // namespace nerevo::test
