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
    // What was typed so far, and what the last Return entered (empty before one).
    std::string typedText() const {
        std::lock_guard lock(mutex_);
        return field_;
    }
    std::string entered() const {
        std::lock_guard lock(mutex_);
        return entered_;
    }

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
        entered_ = field_;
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
    mutable std::mutex mutex_;
    std::string field_;
    std::string entered_;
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
        deps.readiness = [this](const JumpProbe::Target&, int) {
            return JumpProbe::ReadinessReport{readiness, ""};
        };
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

// The same application on no accessibility bus: one window on the desktop (its title "行情"),
// another application's window in front, and its page as the screen shows it read through the
// fake recogniser: an input line with what was typed, a header that shows the name and code
// of a code it knows once Return entered it, and an index quote.
struct OffTheBusDesktop : RunDesktop {
    static constexpr std::uint32_t kWindow = 0x400001;
    static constexpr std::uint32_t kOtherWindow = 0x600001;
    static inline const platform::Rect kFrame{100, 50, 1280, 800};

    OffTheBusDesktop() {
        const auto app = platform::AXElement::application(kMarketPid);
        fake.accessibility.set(app, platform::ax::windows, platform::AXElements{});
        showTitle("行情");
        fake.workspace.setActiveWindow(kOtherWindow);
        fake.recognizer.setWhileRunning([this](const platform::TextRecognitionRequest& request) {
            if (whileReading) {
                whileReading(request);
            }
            std::vector<platform::TextObservation> lines;
            for (const std::string& line : page()) {
                const double top = 0.9 - 0.1 * double(lines.size());
                lines.push_back({{0.05, top, 0.5, 0.05}, platform::TextCandidate{line, 0.9}});
            }
            fake.recognizer.setResult(lines);
        });
    }

    void showTitle(const std::string& title) {
        fake.workspace.setWindows({desktopWindow(kWindow, kMarketPid, title, kFrame,
                                                 JumpProbe::thsTarget.bundleIdentifier),
                                   desktopWindow(kOtherWindow, kOtherPid, "笔记", {0, 0, 600, 400},
                                                 "org.example.notes")});
    }

    std::vector<std::string> page() const {
        static const std::map<std::string, std::string> known{{"600519", "贵州茅台"},
                                                              {"000001", "平安银行"}};
        const auto header = known.find(keys.entered());
        std::vector<std::string> lines{"代码 " + keys.typedText(),
                                       header == known.end() ? std::string("自选股")
                                                             : header->second + " " + header->first,
                                       "上证指数 3052.18 +0.52%"};
        lines.insert(lines.end(), extraLines.begin(), extraLines.end());
        return lines;
    }

    // What else the page shows.
    std::vector<std::string> extraLines;
    // Runs inside each recognition, before it answers.
    std::function<void(const platform::TextRecognitionRequest&)> whileReading;
};

// The key postings of typing 600519 and Return, marked, without modifiers.
inline const std::vector<std::string> k600519WithReturn{"mods", "d22", "u22", "d29", "u29",
                                                        "d29",  "u29", "d23", "u23", "d18",
                                                        "u18",  "d25", "u25", "d36", "u36"};

} // namespace nerevo::test
