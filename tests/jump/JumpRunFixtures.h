#pragma once

// A market application of fakes for whole runs: 同花顺 (pid 700) running behind another
// application (pid 800), one window with its search field focused, a quote table and a label
// that shows the code entered on Return; keys posted to a fake keyboard through a poster that
// plays the application's part.

#include "JumpFixtures.h"
#include "core/SyntheticInput.h"
#include "jump/JumpCoordinator.h"
#include "jump/JumpProbeRun.h"
#include "platform/fake/FakeInput.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace nerevo::test {

inline constexpr int kMarketPid = 700;
inline constexpr int kOtherPid = 800;

inline const platform::RunningApplication kMarketApp{kMarketPid, "cn.com.10jqka.macstockPro",
                                                     "同花顺", false};
inline const platform::RunningApplication kOtherApp{kOtherPid, "org.example.notes", "笔记", false};

// Forwards to the fake keyboard and acts as the application would: digits and characters
// typed go into its search field, and Return shows them in its label. The hook runs after
// each post that went through (with the number of them so far), on the posting thread.
class MarketKeys final : public platform::KeyPoster {
public:
    MarketKeys(platform::fake::FakeKeyboard& keyboard, platform::fake::FakeAccessibility& ax)
        : keyboard_(keyboard)
        , ax_(ax) {}

    bool post(const platform::KeyEvent& event) override {
        if (!keyboard_.post(event)) {
            return false;
        }
        if (event.keyDown) {
            for (const auto& digit : SyntheticInput::digitKeyCodes) {
                if (digit.keyCode == event.keyCode) {
                    typed(std::string(1, digit.character));
                }
            }
            if (event.keyCode == 36) {
                pressedReturn();
            }
        }
        return after();
    }
    bool postCharacter(char32_t character, std::uint64_t data) override {
        if (!keyboard_.postCharacter(character, data)) {
            return false;
        }
        typed(std::string(1, char(character)));
        return after();
    }
    bool releaseHeldModifiers(std::uint64_t data) override {
        return keyboard_.releaseHeldModifiers(data) && after();
    }

    std::function<void(int posts)> hook;
    // Return shows the field's text in the label; off: the code stays in the field only.
    bool labelShowsCode = true;
    int posts() const { return posts_; }

    static platform::AXElement field() { return {kMarketPid, "w/0"}; }
    static platform::AXElement label() { return {kMarketPid, "w/2"}; }

private:
    void typed(const std::string& text) {
        std::lock_guard lock(mutex_);
        field_ += text;
        ax_.set(field(), platform::ax::value, field_);
    }
    void pressedReturn() {
        std::lock_guard lock(mutex_);
        if (labelShowsCode) {
            ax_.set(label(), platform::ax::value, "最近代码：" + field_);
        }
    }
    bool after() {
        const int n = ++posts_;
        if (hook) {
            hook(n);
        }
        return true;
    }

    platform::fake::FakeKeyboard& keyboard_;
    platform::fake::FakeAccessibility& ax_;
    std::mutex mutex_;
    std::string field_;
    std::atomic<int> posts_{0};
};

// The window's tree under the application element of kMarketPid.
inline Node marketWindow(const std::string& title = "同花顺") {
    return Node{"AXWindow",
                title,
                "",
                "",
                {Node{"AXTextField", "代码/名称"},
                 Node{"AXTable",
                      "行情",
                      "",
                      "",
                      {Node{"AXStaticText", "", "000001"}, Node{"AXStaticText", "", "平安银行"}}},
                 Node{"AXStaticText", "", "最近代码：无"}}};
}

struct RunDesktop {
    RunDesktop() {
        JumpCoordinator::shared().reset();
        fake.workspace.setRunning({kMarketApp, kOtherApp});
        fake.workspace.bringToFront(kOtherApp);
        showWindow(marketWindow());
        fake.desktop.keys = &keys;
        deps.installed = [this](const JumpProbe::Target&) { return installed; };
        deps.running = [this](const JumpProbe::Target&) -> std::optional<int> {
            return running ? std::optional(kMarketPid) : std::nullopt;
        };
        deps.launch = [this](const JumpProbe::Target&) -> JumpProbe::LaunchResult {
            ++launches;
            if (launchFailure) {
                return JumpProbe::LaunchFailure{*launchFailure};
            }
            running = true;
            return JumpProbe::LaunchStarted{kMarketPid};
        };
        deps.readiness = [this](int) { return JumpProbe::ReadinessReport{readiness, ""}; };
        deps.sleep = [this](double seconds) {
            fake.clock.advance(std::chrono::duration_cast<platform::Duration>(
                std::chrono::duration<double>(seconds)));
            if (onSleep) {
                onSleep();
            }
        };
        deps.log = [](const LogRecord&) {};
        deps.childExit = [](int) { return std::optional<JumpProbe::ChildExit>(); };
        deps.desktop = &fake.desktop;
    }

    void showWindow(const Node& window) {
        const auto app = platform::AXElement::application(kMarketPid);
        const auto element = install(fake.accessibility, kMarketPid, "w", window);
        fake.accessibility.set(element, platform::ax::size, platform::Size{1200, 800});
        fake.accessibility.set(app, platform::ax::windows, platform::AXElements{element});
        fake.accessibility.set(app, platform::ax::children, platform::AXElements{element});
        fake.accessibility.set(app, platform::ax::focusedUIElement, MarketKeys::field());
    }

    JumpProbe::Outcome run(std::string_view code = "600519",
                           const JumpProbe::Target& target = JumpProbe::thsTarget,
                           double timeout = 30) {
        return JumpProbe::runJump(code, target, deps, timeout);
    }

    // The key postings as text: "mods", "d22"/"u22" (press/release of a key code), "cA".
    std::vector<std::string> typed() const {
        using Kind = platform::fake::FakeKeyboard::Posting::Kind;
        std::vector<std::string> out;
        for (const auto& p : keyboard.postings()) {
            switch (p.kind) {
            case Kind::modifierRelease:
                out.push_back("mods");
                break;
            case Kind::character:
                out.push_back("c" + std::string(1, char(p.character)));
                break;
            case Kind::key:
                out.push_back((p.key.keyDown ? "d" : "u") + std::to_string(p.key.keyCode));
                break;
            }
        }
        return out;
    }

    FakeDesktop fake;
    platform::fake::FakeKeyboard keyboard{fake.main};
    MarketKeys keys{keyboard, fake.accessibility};
    JumpProbe::LaunchDependencies deps;
    bool installed = true;
    bool running = true;
    int launches = 0;
    std::optional<std::string> launchFailure;
    JumpProbe::Readiness readiness = JumpProbe::Readiness::ready;
    std::function<void()> onSleep;
};

// The key postings of typing 600519 and Return, marked, without modifiers.
inline const std::vector<std::string> k600519WithReturn{"mods", "d22", "u22", "d29", "u29",
                                                        "d29",  "u29", "d23", "u23", "d18",
                                                        "u18",  "d25", "u25", "d36", "u36"};

} // namespace nerevo::test
