/*
 * Builds an AppDelegate on hand-driven doubles and records what it does to them. A test changes
 * the members of ShellFixture, then start() hands them to the delegate as a ShellPlatform and
 * launches it. Deferred work waits for the test: runMain() and advance() drive the main queue,
 * workers.runAll() the jumps, and `queues` the named serial queues. The recording doubles share
 * one Journal, which catches up with the log file before it adds an entry. Cards and windows
 * belong to the delegate; the fixture's raw pointers to them last no longer than that ownership.
 */
#pragma once

// The application delegate over doubles of the whole desktop. Every double that matters for
// the order of start-up writes into one journal, and the log's events are merged into it in the
// order they were written, so a test reads start-up as one timeline.

#include "app/shell/AppDelegate.h"
#include "app/shell/InstanceLock.h"
#include "platform/fake/FakeAppUpdater.h"
#include "platform/fake/FakeCapture.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeHttpClient.h"
#include "platform/fake/FakeInput.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/fake/FakePlatform.h"
#include "platform/fake/FakeStatusItem.h"
#include "platform/fake/FakeSystemAppearance.h"
#include "platform/fake/FakeSystemLog.h"
#include "platform/fake/FakeUserNotifications.h"
#include "support/QtTestApp.h"

#include <QApplication>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace nerevo::test {

// What happened, in order: the doubles' calls and the log's events ("log nv.app.start.ok").
class Journal {
public:
    // The file needn't exist yet: it is opened anew for each reading, and one that can't be opened
    // gives no lines.
    explicit Journal(std::filesystem::path logFile)
        : logFile_(std::move(logFile)) {}

    // The log is read first, so events written before this call stand ahead of the entry. Without
    // that step they would be added later and seem to follow it.
    void note(std::string entry) {
        readLog();
        entries_.push_back(std::move(entry));
    }
    // A reference to the live list: later notes lengthen it and clear() empties it. Copy it to
    // compare two moments.
    const std::vector<std::string>& timeline() {
        readLog();
        return entries_;
    }
    // The log lines of one event, in order.
    std::vector<std::string> logLines(std::string_view event) {
        // Searches the whole file again and doesn't look at `entries_`, so clear() has no effect
        // here and a count covers the log from its beginning.
        std::vector<std::string> found;
        for (const std::string& line : lines()) {
            if (eventOf(line) == event) {
                found.push_back(line);
            }
        }
        return found;
    }
    // The lines already written are read in before the entries are dropped. Otherwise the next
    // reading would bring them back as if they had just happened.
    void clear() {
        readLog();
        entries_.clear();
    }

private:
    // Takes the third field of a line whose fields are parted by two spaces. In the example below
    // the parts end at 23 and 26, the event starts at 28 and the next separator is at 43, so 43 -
    // 26 - 2 = 15 characters are taken. A line with fewer than two separators gives an empty name.
    static std::string eventOf(const std::string& line) {
        // "2026-01-01 08:00:00.000  I  nv.app.start.ok  …"
        std::size_t at = line.find("  ");
        // A missing first separator is passed on as npos. Adding 2 to npos would wrap round to 1
        // and search the line again from near its start.
        at = at == std::string::npos ? at : line.find("  ", at + 2);
        if (at == std::string::npos) {
            return {};
        }
        const std::size_t end = line.find("  ", at + 2);
        // When the event is the last field there is no further separator, and a count of npos
        // takes the rest of the line.
        return line.substr(at + 2, end == std::string::npos ? end : end - at - 2);
    }
    std::vector<std::string> lines() const {
        // A new stream for each call, so it sees what has been written since the last one.
        std::ifstream in(logFile_);
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);) {
            all.push_back(line);
        }
        return all;
    }
    // Turns the lines after the first `seen_` into entries. This relies on the log only growing:
    // if it were cut short, new lines would be skipped until it was longer than before.
    void readLog() {
        const auto all = lines();
        for (; seen_ < all.size(); ++seen_) {
            entries_.push_back("log " + eventOf(all[seen_]));
        }
    }

    std::filesystem::path logFile_;
    // How many lines of the log are already in the timeline. clear() leaves it alone, since those
    // lines have been dealt with.
    std::size_t seen_ = 0;
    std::vector<std::string> entries_;
};

// Whether `expected` appears in `timeline` in this order, other entries between them.
inline ::testing::AssertionResult inOrder(const std::vector<std::string>& timeline,
                                          const std::vector<std::string>& expected) {
    auto at = timeline.begin();
    for (const std::string& step : expected) {
        // The earliest match is taken for each step. That leaves the most entries for the steps
        // after it, so a sequence that is present is always found.
        at = std::find(at, timeline.end(), step);
        if (at == timeline.end()) {
            std::ostringstream out;
            out << "\"" << step << "\" missing or out of order in:";
            for (const auto& entry : timeline) {
                out << "\n  " << entry;
            }
            return ::testing::AssertionFailure() << out.str();
        }
        // Steps past the match, so one entry can't serve two steps: expecting "a", "a" needs "a"
        // twice in the timeline.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// The cast cuts off a part of a millisecond instead of rounding it, so 1.9 ms would read "1ms".
inline std::string milliseconds(platform::Duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + "ms";
}

// The main queue of the manual clock, noting the timers it is given.
class JournalMainQueue final : public platform::MainQueue {
public:
    // Both are references, so the queue and the journal must outlive this wrapper; the fixture
    // declares them before it.
    JournalMainQueue(platform::fake::ManualMainQueue& queue, Journal& journal)
        : queue_(queue)
        , journal_(journal) {}
    // Passed on without an entry, so the timeline shows timers and not each hop to the main queue.
    void async(platform::Task task) override { queue_.async(std::move(task)); }
    platform::CancelToken after(platform::Duration delay, platform::Task task) override {
        // Noted when the timer is asked for, not when it fires. A timer cancelled later keeps its
        // entry.
        journal_.note("after " + milliseconds(delay));
        return queue_.after(delay, std::move(task));
    }
    platform::CancelToken every(platform::Duration interval, platform::Task task) override {
        journal_.note("every " + milliseconds(interval));
        return queue_.every(interval, std::move(task));
    }
    bool isCurrent() const override { return queue_.isCurrent(); }

private:
    platform::fake::ManualMainQueue& queue_;
    Journal& journal_;
};

// Notes hot key calls, then passes them to the fake, whose answer goes back unchanged. The entry
// is written before the fake decides, so a refused registration appears in the timeline too. It
// names the id and not the keys, as in "hotkey.register 1".
class JournalHotkeys final : public platform::GlobalHotkeys {
public:
    JournalHotkeys(platform::fake::FakeGlobalHotkeys& hotkeys, Journal& journal)
        : hotkeys_(hotkeys)
        , journal_(journal) {}
    platform::HotkeyStatus registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers,
                                          platform::HotkeyId id,
                                          std::function<void()> onPress) override {
        journal_.note("hotkey.register " + std::to_string(id.id) + context());
        return hotkeys_.registerHotkey(keyCode, modifiers, id, std::move(onPress));
    }
    bool unregisterHotkey(platform::HotkeyId id) override {
        journal_.note("hotkey.unregister " + std::to_string(id.id));
        return hotkeys_.unregisterHotkey(id);
    }
    // Added to each registration's entry.
    std::function<std::string()> context = [] { return std::string(); };

private:
    platform::fake::FakeGlobalHotkeys& hotkeys_;
    Journal& journal_;
};

// Stands in for modal alerts without blocking. The timeline gets the message alone, while `shown`
// keeps the complete alert for checking its text and buttons.
class JournalAlerts final : public platform::Alerts {
public:
    explicit JournalAlerts(Journal& journal)
        : journal_(journal) {}
    std::size_t runModal(const platform::Alert& alert) override {
        journal_.note("alert " + alert.message);
        shown.push_back(alert);
        // Answers 0 at once, so code that waits for the user's choice carries on within the same
        // call.
        return 0;
    }
    std::vector<platform::Alert> shown;

private:
    Journal& journal_;
};

// Brings the lines sent to the system's log into the same timeline, where their order against the
// other doubles can be checked.
class JournalSystemLog final : public platform::SystemLog {
public:
    explicit JournalSystemLog(Journal& journal)
        : journal_(journal) {}
    void write(std::string_view line) override { journal_.note("syslog " + std::string(line)); }

private:
    Journal& journal_;
};

// Records what the shell asks of the card and carries out none of it. Callbacks handed to it are
// stored, and a test presses a button or lets a question time out by calling the stored function.
// The journal gives the order of the calls, the vectors their arguments.
class FakeCard final : public ShellCard {
public:
    explicit FakeCard(Journal& journal)
        : journal_(journal) {}
    void applySettings(const AppSettings& settings) override {
        applied.push_back(settings);
        journal_.note("card.applySettings");
    }
    void show(const std::vector<StockHit>& hits, const std::optional<platform::Rect>& selection,
              bool allowsKeyboard, platform::Point pointer) override {
        // The values follow the order of Shown's fields, so the two have to be changed together.
        shown.push_back({hits, selection, allowsKeyboard, pointer});
        showing = true;
        journal_.note("card.show " + std::to_string(hits.size()));
    }
    void dismiss() override {
        ++dismissals;
        showing = false;
        journal_.note("card.dismiss");
    }
    // Counted apart from dismiss(), and it leaves `showing` as it is, so shownGeneration() goes on
    // answering afterwards.
    void dismissAfterUse() override {
        ++dismissalsAfterUse;
        journal_.note("card.dismissAfterUse");
    }
    void showNotice(const CardNotice& notice) override {
        notices.push_back(notice);
        journal_.note("card.notice " + notice.title);
    }
    void setRemoteActionsAvailable(bool available) override {
        remoteActions.push_back(available);
        journal_.note(std::string("card.remoteActions ") + (available ? "on" : "off"));
    }
    // show() doesn't advance `generation`; a test changes the number itself to play a newer card.
    std::optional<Generation> shownGeneration() const override {
        return showing ? std::optional(generation) : std::nullopt;
    }
    // Kept whatever the generation is. The double doesn't drop a late status, so a test compares
    // the stored number with the card it expected.
    void setStatus(const std::string& text, bool isError, Generation g) override {
        statuses.push_back({text, isError, g});
        journal_.note("card.status " + text);
    }
    // Goes into the same list as setStatus(), with a text chosen here by action. The journal says
    // just "card.sending", so a test of the wording reads `statuses`.
    void showSendingStatus(RemoteAction action, Generation g) override {
        statuses.push_back(
            {action == RemoteAction::hint ? "正在让对方提示…" : "正在发到另一台…", false, g});
        journal_.note("card.sending");
    }
    void showActionChoices(const std::string& left, std::function<void()> leftAction,
                           const std::string& right, std::function<void()> rightAction,
                           Generation g) override {
        // The empty last field marks choices on the open card; those on a pinned card carry its id
        // there.
        choices.push_back({left, std::move(leftAction), right, std::move(rightAction), g, {}});
        journal_.note("card.choices " + left + "/" + right);
    }
    // Notes the code and stops: no jump runs and onJumped isn't called. The entry pointer must be
    // set, as it is followed without a check.
    void openLocally(const StockHit& hit) override {
        journal_.note("card.openLocally " + hit.entry->code);
    }
    void askPeer(PeerAskKind kind, const std::optional<std::string>& peerName,
                 std::function<void()> send, std::function<void()> stay,
                 std::function<void()> timeout) override {
        // No timer runs here. The question stays open until a test calls send, stay or timeout.
        asks.push_back({kind, peerName, std::move(send), std::move(stay), std::move(timeout)});
        journal_.note("card.ask " + std::string(toRaw(kind)));
    }
    void showAskTimeoutStatus() override { journal_.note("card.askTimeout"); }
    // Answers from `pinnedOpen`, which a test fills itself; the calls that close pinned cards
    // don't remove ids from it.
    bool hasPinnedCard(const std::string& id) const override { return pinnedOpen.count(id) > 0; }
    void setPinnedStatus(const std::string& id, const std::string& text, bool isError) override {
        pinnedStatuses.push_back({id, text, isError});
        journal_.note("pinned.status " + id + " " + text);
    }
    void showPinnedActionChoices(const std::string& id, const std::string& left,
                                 std::function<void()> leftAction, const std::string& right,
                                 std::function<void()> rightAction) override {
        // A pinned card's choices come without a generation, so 0 fills the field and the id tells
        // which card they are on.
        choices.push_back({left, std::move(leftAction), right, std::move(rightAction), 0, id});
        journal_.note("pinned.choices " + id + " " + left + "/" + right);
    }
    void openFromPinnedCard(const StockHit& hit, const std::string& id) override {
        journal_.note("pinned.openLocally " + id + " " + hit.entry->code);
    }
    void askPeerOnPinned(const std::string& id, PeerAskKind kind,
                         const std::optional<std::string>& peerName, std::function<void()> send,
                         std::function<void()> stay, std::function<void()> timeout) override {
        // Ask has no field for the card, so the id is found in the journal entry alone.
        asks.push_back({kind, peerName, std::move(send), std::move(stay), std::move(timeout)});
        journal_.note("pinned.ask " + id + " " + std::string(toRaw(kind)));
    }
    // The pinned cards that are open, by id.
    std::set<std::string> pinnedOpen;
    struct PinnedStatus {
        std::string id;
        std::string text;
        bool isError = false;
    };
    std::vector<PinnedStatus> pinnedStatuses;
    // One question to the other computer, from the open card or a pinned one, with its three
    // possible endings still to be called.
    struct Ask {
        PeerAskKind kind;
        std::optional<std::string> peerName;
        std::function<void()> send, stay, timeout;
    };
    std::vector<Ask> asks;
    struct Status {
        std::string text;
        bool isError = false;
        Generation generation = 0;
    };
    struct Choices {
        std::string left;
        std::function<void()> leftAction;
        std::string right;
        std::function<void()> rightAction;
        Generation generation = 0;
        // The pinned card they are on; empty: the open card.
        std::string pinnedCard;
    };
    // True from the start, so a test can exercise statuses and choices without first showing a
    // card.
    bool showing = true;
    Generation generation = 1;
    std::vector<Status> statuses;
    std::vector<Choices> choices;
    // Returns what the test put into `pinned` whatever the size asked for, and keeps that size for
    // checking.
    std::vector<PinnedCardSummary> pinnedCardSummaries(platform::Size thumbnail) const override {
        thumbnails.push_back(thumbnail);
        return pinned;
    }
    void closeAllPinnedCards() override { journal_.note("card.closeAllPinned"); }
    void bringPinnedCardToFront(const std::string& id) override {
        journal_.note("card.bringPinned " + id);
    }
    void closePinnedCard(const std::string& id) override {
        journal_.note("card.closePinned " + id);
    }
    void togglePinPinnedCard(const std::string& id) override {
        journal_.note("card.togglePinned " + id);
    }
    std::vector<PinnedCardSummary> pinned;
    // Mutable because the request that records here is a const method.
    mutable std::vector<platform::Size> thumbnails;
    struct Shown {
        std::vector<StockHit> hits;
        std::optional<platform::Rect> selection;
        bool allowsKeyboard = false;
        platform::Point pointer;
    };
    std::vector<AppSettings> applied;
    std::vector<bool> remoteActions;
    std::vector<Shown> shown;
    int dismissals = 0;
    int dismissalsAfterUse = 0;
    std::vector<CardNotice> notices;

private:
    Journal& journal_;
};

// Shows nothing on the screen. A test presses the window's buttons by calling the functions in
// `handlers`, which the delegate supplied.
class FakeWelcomeWindow final : public WelcomeWindow {
public:
    FakeWelcomeWindow(Journal& journal, Handlers handlers)
        : WelcomeWindow(std::move(handlers))
        , journal_(journal) {}
    void showWindow() override { journal_.note("welcome.show"); }
    // Like the real window: every close reports onClose.
    void close() override {
        // Noted before onClose runs, so whatever the delegate does in answer comes after it in the
        // timeline.
        journal_.note("welcome.close");
        handlers.onClose();
    }
    // A fixed frame with its centre at (200, 150), from which tests work out where the
    // demonstration card must point.
    std::optional<platform::Rect> frame() const override { return platform::Rect{0, 0, 400, 300}; }

private:
    Journal& journal_;
};

// A panel that is on the screen between show and hide, noting when it went.
template <typename Base>
class FakePanel : public Base {
public:
    // `name` becomes the prefix of the panel's entries, as in "console.show", and the clock is
    // kept by reference to date its closing.
    FakePanel(typename Base::Handlers handlers, Journal& journal, const platform::Clock& clock,
              double scale, std::string name)
        : Base(std::move(handlers))
        , journal_(journal)
        , clock_(clock)
        , scale_(scale)
        , name_(std::move(name)) {}
    bool isVisible() const override { return visible; }
    // Empty until the panel has closed once; showing it again doesn't erase the time.
    std::optional<std::chrono::steady_clock::time_point> lastClosedAt() const override {
        return closedAt;
    }
    double scale() const override { return scale_; }
    // The panel closes itself (a click elsewhere).
    void closeByItself() {
        visible = false;
        // Taken from the manual clock, so the time since closing grows as a test moves the clock,
        // not with the speed of the machine.
        closedAt = clock_.monotonicNow();
        journal_.note(name_ + ".closed");
    }
    bool visible = false;
    std::optional<std::chrono::steady_clock::time_point> closedAt;

protected:
    // `what` is added straight after ".show", so a caller that wants a space brings it: three
    // recent jumps give "recent.show 3".
    void shown(const std::string& what) {
        visible = true;
        journal_.note(name_ + ".show" + what);
    }
    // Hiding a hidden panel does nothing. A second entry or a newer closing time would otherwise
    // come from a call that changed nothing.
    void taken() {
        if (visible) {
            closeByItself();
        }
    }
    Journal& journal_;

private:
    const platform::Clock& clock_;
    double scale_;
    std::string name_;
};

// Keeps the models from show() and update() in one list, so the last one is what the console would
// be displaying. The journal tells the two calls apart.
class FakeConsole final : public FakePanel<ConsolePanel> {
public:
    using FakePanel::FakePanel;
    void show(const ConsoleModel& model, const std::optional<platform::Rect>&) override {
        models.push_back(model);
        shown("");
    }
    void update(const ConsoleModel& model) override {
        models.push_back(model);
        journal_.note("console.update");
    }
    void hide() override { taken(); }
    std::vector<ConsoleModel> models;
};

// Keeps just the list shown last; the number of rows at each showing is in the journal.
class FakeRecentJumps final : public FakePanel<RecentJumpsPanel> {
public:
    using FakePanel::FakePanel;
    void show(const std::vector<JumpHistoryEntry>& list, std::int64_t,
              const std::optional<platform::Rect>&) override {
        entries = list;
        shown(" " + std::to_string(list.size()));
    }
    void close() override { taken(); }
    std::vector<JumpHistoryEntry> entries;
};

// Notes "welcome.make <scale>" for each window it makes.
class FakeWindows final : public ShellWindows {
public:
    FakeWindows(Journal& journal, const platform::Clock& clock)
        : journal_(journal)
        , clock_(clock) {}
    std::unique_ptr<ConsolePanel> makeConsole(double scale,
                                              ConsolePanel::Handlers handlers) override {
        // Ownership goes to the caller, and a raw pointer stays behind so that a test can reach
        // the panel. Making another console replaces that pointer.
        auto made =
            std::make_unique<FakeConsole>(std::move(handlers), journal_, clock_, scale, "console");
        console = made.get();
        return made;
    }
    std::unique_ptr<RecentJumpsPanel>
    makeRecentJumps(double scale, RecentJumpsPanel::Handlers handlers) override {
        auto made = std::make_unique<FakeRecentJumps>(std::move(handlers), journal_, clock_, scale,
                                                      "recent");
        recentJumps = made.get();
        return made;
    }
    // The panels made last; the delegate owns them.
    FakeConsole* console = nullptr;
    FakeRecentJumps* recentJumps = nullptr;
    std::unique_ptr<WelcomeWindow> makeWelcomeWindow(double scale,
                                                     WelcomeWindow::Handlers handlers) override {
        // A stream writes a scale of 1 as "1" and 1.5 as "1.5", where std::to_string would add
        // zeros that the expected entries would have to repeat.
        std::ostringstream text;
        text << "welcome.make " << scale;
        journal_.note(text.str());
        auto window = std::make_unique<FakeWelcomeWindow>(journal_, std::move(handlers));
        last = window.get();
        // Counted because `last` alone can't show whether the window was made again or reused.
        ++made;
        return window;
    }
    // The window made last; the delegate owns it.
    FakeWelcomeWindow* last = nullptr;
    int made = 0;

private:
    Journal& journal_;
    const platform::Clock& clock_;
};

// The desktop of one test. Change what needs changing before start().
class ShellFixture {
public:
    explicit ShellFixture(bool withLexicon = true) {
        // A QApplication has to exist before any widget is made, and the shell may make some as
        // soon as it starts.
        qtApp<QApplication>();
        // The built-in keys, and no lexicon but the bundled one (or none).
        recognition.installedLexicon.clear();
        recognition.currentDirectory.clear();
        recognition.programDirectory.clear();
        recognition.resourceDirectory = withLexicon ? NEREVO_LEXICON_DIR : "";
        recognition.log = &log;
        // Runs at each registration. `delegate` is still null while AppDelegate::create() works,
        // hence the check before it is used.
        hotkeys.context = [this] {
            return delegate && delegate->recognition().didLoad() ? " lexicon=loaded" : "";
        };
    }
    // The delegate goes first, while the doubles it refers to are still there. Tasks it left on
    // the main queue then run and must cope with its absence, before the members they may touch
    // are destroyed.
    ~ShellFixture() {
        delegate.reset();
        manualMain.runPending();
    }

    // Gathers the doubles at the moment make() calls it. The real alerts, screens and status item
    // are chosen here, so setting them later has no effect on a shell already made.
    ShellPlatform platform() {
        return ShellPlatform{
            .main = main,
            .periodic = periodic,
            .clock = clock,
            .defaults = defaults,
            .paths = paths,
            .instanceName = instanceName,
            .identity = identity,
            .accessibility = accessibility,
            .workspace = workspace,
            .screens = realScreens ? *realScreens : static_cast<const platform::Screens&>(screens),
            .pasteboard = pasteboard,
            .imageDecoder = imageDecoder,
            .keyPoster = keyboard,
            .hotkeys = hotkeys,
            .screenCapture = screenCapture,
            .textRecognizer = textRecognizer,
            .http = http,
            .alerts = realAlerts ? *realAlerts : static_cast<platform::Alerts&>(alerts),
            .idleTime = idleTime,
            .inputActivity = inputActivity,
            .compositing = compositing,
            .systemAppearance = systemAppearance,
            .systemLog = systemLog,
            .pointerMonitor = &pointerMonitor,
            .mouseButtons = &mouseButtons,
            .desktopShortcuts = desktopShortcuts,
            .makeButtonMonitor =
                [this] { return std::make_unique<platform::fake::FakeButtonMonitor>(manualMain); },
            .makeGrabbedKeyMonitor =
                [this] {
                    return std::make_unique<platform::fake::FakeGrabbedKeyMonitor>(manualMain);
                },
            .notifications = &notifications,
            .workers = workers,
            .jumps = &jumps,
            .makeStatusItem = realStatusItem ? realStatusItem : [this] {
                    std::error_code ec;
                    // Tries to take the shell's own instance lock. Failure counts as held, so the
                    // entry tells whether the shell had locked before it created its status item.
                    const bool held = !platform::FileLock::tryExclusive(lockPath(), ec);
                    journal.note(std::string("statusItem.create lock=") + (held ? "held" : "free"));
                    auto item = std::make_unique<platform::fake::FakeStatusItem>(
                        [this](std::string_view call) {
                            journal.note("statusItem." + std::string(call));
                        });
                    statusItem = item.get();
                    // Read when the item is created, so a desktop without a tray has to be set up
                    // before that.
                    statusItem->setTrayAvailable(trayAvailable);
                    return item;
                },
            .makeSerialQueue =
                [this](const std::string& name) {
                    auto queue = std::make_unique<platform::fake::ManualSerialQueue>();
                    // Kept by name for the test to run. A second queue under the same name
                    // replaces the first here, though the first still exists for its owner.
                    queues[name] = queue.get();
                    return queue;
                },
            .recognition = recognition,
            .lexiconLoaded =
                [this](std::shared_ptr<const StockLexicon> lexicon) {
                    loadedLexicons.push_back(std::move(lexicon));
                },
            .lexiconUpdates = {},
            .updates = updates,
            .makeUpdater = makeUpdater,
            .chooseSaveFile =
                [this](const std::string& title, const std::string& proposedName) {
                    // Both texts go into the entry, so the title and the proposed file name can be
                    // checked even when the answer is a cancel.
                    journal.note("save " + title + " " + proposedName);
                    return saveAnswer;
                },
            .hasSystemSettingsPane =
                [this](std::string_view pane) {
                    return std::find(systemSettingsPanes.begin(), systemSettingsPanes.end(),
                                     pane) != systemSettingsPanes.end();
                },
            .openSystemSettings =
                [this](std::string_view pane) {
                    journal.note("systemSettings " + std::string(pane));
                },
            .makeCard =
                [this] {
                    auto made = std::make_unique<FakeCard>(journal);
                    card = made.get();
                    return made;
                },
            .makeRemoteEngine = makeRemoteEngine,
            .remoteIdentity = remoteIdentity,
            .remoteTestLog = remoteTestLog,
            .windows = &windows,
            .loginItem = &loginItem,
            .log = log,
            .tellUser = [this](const std::string& line) { journal.note("tell " + line); },
            .quit = [this] { journal.note("quit"); },
            .sleep =
                [this](platform::Duration pause) {
                    journal.note("sleep " + milliseconds(pause));
                    // No real waiting: the pause is added to the manual clock, and the hook runs
                    // after that, so it sees the later time.
                    clock.advance(pause);
                    // Calling an empty std::function throws, and most tests set no hook.
                    if (whileSleeping) {
                        whileSleeping();
                    }
                },
        };
    }

    AppDelegate& make() {
        // On a second call the new delegate is created before the assignment releases the old one,
        // so for a while both exist. Reset `delegate` first to play a restart.
        delegate = AppDelegate::create(platform());
        return *delegate;
    }
    // Made and launched, start-up's deferred work not run yet.
    AppDelegate& start() {
        make().applicationDidFinishLaunching();
        return *delegate;
    }
    // Uses the fixture's own runtime folder and instance name, so the path changes if a test
    // changes either of them.
    std::filesystem::path lockPath() const {
        return InstanceLock::lockPath(paths.runtimeDir, instanceName);
    }
    // Returns a copy, which later events and journal.clear() leave as it was.
    std::vector<std::string> timeline() { return journal.timeline(); }
    int runMain() { return manualMain.runPending(); }
    int advance(platform::Duration by) { return manualMain.advance(by); }

    // Declared first because the paths, the log and the journal are built from it. Members are
    // destroyed in reverse, so the folder also outlasts the log file inside it.
    platform::fake::TemporaryDirectory folder;
    platform::AppPaths paths = folder.appPaths();
    LogFile log{folder.path() / "log" / "log.txt"};
    // The same path as `log`: the shell writes there and the journal reads it back.
    Journal journal{folder.path() / "log" / "log.txt"};
    platform::fake::ManualClock clock;
    platform::fake::ManualMainQueue manualMain{&clock};
    // The shell is given this wrapper and the test drives `manualMain` beneath it, so running the
    // queue adds no entries of its own.
    JournalMainQueue main{manualMain, journal};
    platform::fake::MemoryPreferences defaults;
    std::string instanceName;
    ProgramIdentity identity{"0.1.0", "7",  "禾鸢", "Nerevo", "/opt/nerevo/bin/nerevo",
                             "禾鸢",  false};
    platform::fake::FakeAccessibility accessibility{manualMain};
    platform::fake::FakeWorkspace workspace{manualMain};
    platform::fake::FakeScreens screens;
    platform::fake::FakePasteboard pasteboard{&clock};
    platform::fake::FakeImageDecoder imageDecoder;
    platform::fake::FakeKeyboard keyboard{manualMain};
    platform::fake::FakeGlobalHotkeys fakeHotkeys{manualMain};
    // The shell sees this wrapper. A test sets up conflicts on `fakeHotkeys`, where the
    // registrations end up.
    JournalHotkeys hotkeys{fakeHotkeys, journal};
    platform::fake::FakeScreenCapture screenCapture;
    platform::fake::FakeTextRecognizer textRecognizer;
    platform::fake::FakeHttpClient http{manualMain};
    JournalAlerts alerts{journal};
    platform::fake::FakeIdleTime idleTime{manualMain};
    platform::fake::FakeInputActivity inputActivity{manualMain};
    platform::CompositingState compositing;
    // Built on the noting queue, so timers it asks for appear in the timeline as well.
    platform::CoarseTicker periodic{main};
    std::shared_ptr<platform::fake::FakeSystemAppearance> systemAppearance =
        std::make_shared<platform::fake::FakeSystemAppearance>();
    JournalSystemLog systemLog{journal};
    platform::fake::FakePointerMonitor pointerMonitor{manualMain};
    platform::fake::FakeGlobalMouseButtons mouseButtons{manualMain};
    platform::fake::FakeDesktopShortcuts desktopShortcuts;
    platform::fake::FakeUserNotifications notifications;
    // What the save dialog answers.
    std::optional<std::filesystem::path> saveAnswer;
    // The panels the desktop's settings have.
    std::vector<std::string_view> systemSettingsPanes{"universal-access", "privacy"};
    // Jumps run when a test runs this queue.
    platform::fake::ManualSerialQueue workers;
    // Every run goes to the jump's first candidate and ends as `nextJump` says.
    JumpProbe::Outcome nextJump = [] {
        JumpProbe::Outcome outcome;
        outcome.target = "同花顺";
        outcome.targetID = "ths";
        outcome.success = true;
        outcome.steps = {"已输入代码"};
        return outcome;
    }();
    // Both ways of opening a security end up here in the order they ran: "600519" for an
    // application and "browser 600519" for the browser.
    std::vector<std::string> jumpedCodes;
    // Ids of the market applications that count as running. Empty at first, so isRunning() says no
    // for any target until a test adds one.
    std::set<std::string> runningTargets;
    JumpDispatch::Dependencies jumps = [this] {
        JumpDispatch::Dependencies d;
        d.runJump = [this](const std::string& code, const JumpProbe::Target&,
                           const JumpProbe::LaunchDependencies&, double) {
            // Recorded before the outcome is chosen, so a jump that is set to fail is listed too.
            jumpedCodes.push_back(code);
            // Copied at each run, so a test can change nextJump between two jumps; the code is
            // then filled in from the call.
            JumpProbe::Outcome outcome = nextJump;
            outcome.code = code;
            return outcome;
        };
        d.openInBrowser = [this](const std::string& code, QuoteSite,
                                 const JumpProbe::BrowserDependencies&) {
            jumpedCodes.push_back("browser " + code);
            // Succeeds whatever `nextJump` says, so a failure set there affects application jumps
            // alone.
            JumpProbe::Outcome outcome;
            outcome.target = "浏览器 · 雪球";
            outcome.success = true;
            return outcome;
        };
        d.isRunning = [this](const JumpProbe::Target& target) {
            return runningTargets.count(target.id) > 0;
        };
        d.status = [this](const JumpProbe::Target& target) {
            const bool running = runningTargets.count(target.id) > 0;
            // One answer fills both flags, so the double can't play an application for which they
            // differ.
            return JumpProbe::AppStatus{target.title, target.bundleIdentifier, running, running};
        };
        return d;
    }();
    // Taken from the process first; the constructor then replaces the lexicon folders, so a
    // lexicon installed on the machine can't change a result.
    RecognitionService::Environment recognition = RecognitionService::Environment::ofProcess();
    // What lexiconLoaded was told, in order.
    std::vector<std::shared_ptr<const StockLexicon>> loadedLexicons;
    FakeWindows windows{journal, clock};
    platform::fake::FakeLoginItem loginItem;
    // None configured: a development build without an updater.
    UpdateService::Environment updates;
    UpdateService::UpdaterFactory makeUpdater;
    // None: no cross-device engine.
    std::function<std::shared_ptr<RemoteEngine>(RemoteIdentity, const std::string&)>
        makeRemoteEngine;
    std::function<RemoteIdentity(std::string_view)> remoteIdentity;
    // Does nothing by default but can be called, unlike the empty functions above it.
    std::function<void(std::string_view)> remoteTestLog = [](std::string_view) {};
    bool trayAvailable = true;
    // The toolkit's own in place of the doubles, for tests on a real desktop.
    platform::Alerts* realAlerts = nullptr;
    // Borrowed, not owned: the real screens must outlive the delegate that was given them.
    const platform::Screens* realScreens = nullptr;
    std::function<std::unique_ptr<platform::StatusItem>()> realStatusItem;
    // Runs in each of the lock's sleeps.
    std::function<void()> whileSleeping;

    // Pointers to queues the shell owns, so an entry must not be used once its owner has gone.
    std::map<std::string, platform::fake::ManualSerialQueue*> queues;
    // Null until the shell creates its item, and still null when realStatusItem supplies one
    // instead.
    platform::fake::FakeStatusItem* statusItem = nullptr;
    FakeCard* card = nullptr;
    // Declared last, so it would be destroyed before the doubles even without the destructor's
    // explicit reset.
    std::shared_ptr<AppDelegate> delegate;
};

} // namespace nerevo::test
