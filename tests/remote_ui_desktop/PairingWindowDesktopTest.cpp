// The pairing window on a real X display, driven with xdotool, with a real engine A behind it
// and a headless engine B beside it, both serving and pairing over 127.0.0.1. Review sheets of
// every face go to build/screenshots/pairing-<face>-{light,dark}.png.

#include "app/shell/RemoteFlow.h"
#include "platform/fake/FakePlatform.h"
#include "remote/RemoteEngineTestSupport.h"
#include "remote/ui/PairingWindowControls.h"
#include "remote/ui/RemotePairingWindowController.h"
#include "support/DesktopTest.h"
#include "support/ShownTexts.h"
#include "support/Tools.h"
#include "ui/PaperChoiceButton.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <csignal>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nerevo;
using namespace nerevo::testing;
using namespace std::chrono_literals;
using State = RemotePairingState;
using Peer = RemoteDiscovery::Peer;
using Controller = RemotePairingWindowController;

namespace {

// The engine's callbacks reach the window as the shell's do, through its main-queue entry
// points, for as long as the window exists.
struct WindowLink {
    // The lock is held for the whole of the forwarded call, so whoever clears the pointer waits
    // until a running call has returned. An entry that called forward again on the same thread
    // would deadlock, since std::mutex is not recursive.
    std::mutex mutex;
    // Null until makeWindow has finished building a window and again from TearDown on; calls that
    // arrive in between are dropped.
    Controller* controller = nullptr;
    // The entry is a pointer to a member function, so one function serves the refresh and the
    // notice of a lost pairing alike.
    void forward(void (Controller::*entry)()) {
        std::lock_guard lock(mutex);
        if (controller) {
            (controller->*entry)();
        }
    }
};

// The rigs are named from the tests' side: the window under test sits on a's engine, while b has
// no window here and is driven by direct calls on its engine. Waiting goes through pump, which
// moves the main queues of both and lets Qt handle events. The helpers use ASSERT macros, which
// leave only the helper on failure, so a test that must not go on has to check HasFatalFailure
// itself.
class PairingWindowDesktopTest : public test::DesktopTest {
protected:
    // When the base class skips the test, the rigs are never built, which is why TearDown has to
    // cope with null ones.
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // Two addresses of its own for the address list.
        a = std::make_unique<EngineRig>(EngineOptions{
            .realTime = true,
            .interfaces = {{"eth0", platform::InterfaceAddress::Family::ipv4, "192.168.1.7"},
                           {"wlan0", platform::InterfaceAddress::Family::ipv4, "10.20.30.40"},
                           {"lo", platform::InterfaceAddress::Family::ipv4, "127.0.0.1"}},
            .id = std::string(kLocalId)});
        // This name is the text of B's row in A's window, so rowNamed and the expected titles
        // depend on it.
        b = std::make_unique<EngineRig>(
            EngineOptions{.realTime = true, .id = std::string(kPeerId), .name = "书房的电脑"});
        // Both engines are given port 0 and the real port is read back from listenPort. Waiting
        // for it here is what allows addressOf to dereference the optional later on.
        for (auto* rig : {a.get(), b.get()}) {
            rig->engine->start(0);
            ASSERT_TRUE(eventually([&] { return rig->engine->listenPort().has_value(); }));
        }
        // The handlers capture a copy of the shared pointer and not the fixture, so the link they
        // use exists for as long as the engine keeps them, whether or not there is a window.
        a->engine->onPairingState = [link = link](const State&) {
            link->forward(&Controller::refreshOnMain);
        };
        a->engine->onPeersChange = [link = link](const std::vector<Peer>&) {
            link->forward(&Controller::refreshOnMain);
        };
        // A changed record needs only a refresh. When the record is gone, the window is also told
        // through pairedPeerDidChange, after the refresh.
        a->engine->onPairedPeerChange = [link = link](const std::optional<RemotePairRecord>& r) {
            link->forward(&Controller::refreshOnMain);
            if (!r) {
                link->forward(&Controller::pairedPeerDidChange);
            }
        };
    }
    // The order matters: first the callbacks lose the window, then the window goes while its
    // engine still exists, then the engines stop, and only then are the rigs freed.
    void TearDown() override {
        {
            // Taking the lock waits for a forward that is under way. The inner block releases it
            // before the window is destroyed, so a callback caused by that destruction cannot
            // block on it.
            std::lock_guard lock(link->mutex);
            link->controller = nullptr;
        }
        window.reset();
        // Either rig is null if SetUp skipped or failed before building it.
        for (auto* rig : {a.get(), b.get()}) {
            if (rig) {
                rig->engine->stop();
            }
        }
        a.reset();
        b.reset();
        DesktopTest::TearDown();
    }

    // The arguments are those after the program name. The default descriptor 0 is this process's
    // own standard input, and the clock is replaced only by the test that lets a code expire.
    void makeWindow(std::vector<std::string> arguments = {}, int standardInput = 0,
                    double scale = 1.0, const platform::Clock& clock = platform::systemClock()) {
        // The window is given a whole command line, so the program name has to take the first
        // place.
        arguments.insert(arguments.begin(), "nerevo");
        window = std::make_unique<Controller>(
            a->engine, scale,
            RemotePairingWindowServices{
                .main = a->main,
                .clock = clock,
                .arguments = std::move(arguments),
                .standardInput = standardInput,
                .log = windowLogs.sink(),
                .tellUser = [this](const std::string& line) { toldUser.push_back(line); }});
        // The pointer is published only after the constructor has returned, so no callback can
        // enter a window that is half built.
        std::lock_guard lock(link->mutex);
        link->controller = window.get();
    }
    // Dereferences the window, so it needs a makeWindow first and no reset since.
    const Controller::Views& v() const { return window->views(); }
    // Keys sent by xdotool go to the window that has the focus, so showing waits for activation
    // before anything is typed.
    void show() {
        window->showWindow();
        ASSERT_TRUE(pump([&] { return v().window->isActiveWindow(); }));
        settle();
    }

    // Both main queues in step with the real clock, and the window's events.
    bool pump(const std::function<bool()>& condition, int timeoutMs = 15000) {
        // The condition is checked after each turn of 10 ms on the queues and 5 ms of sleep.
        // Engine work queued on a rig's main queue moves on in this loop, so waiting for it with a
        // plain sleep would see nothing happen.
        return test::waitUntil(
            [&] {
                a->main.advance(10ms);
                // Skipping B's queue leaves A running alone, which keeps B in its present step for
                // as long as a test needs it there.
                if (!holdB) {
                    b->main.advance(10ms);
                }
                std::this_thread::sleep_for(5ms);
                return condition();
            },
            timeoutMs);
    }
    // The condition never holds, so the full time passes with queues and events running. It suits
    // checks that something does not happen, where there is no state to wait for.
    void settle(int ms = 150) {
        pump([] { return false; }, ms);
    }

    // Builds a peer as discovery would report it. Its pairing flag decides whether the row is
    // available or greyed, and its endpoint leads nowhere, so picking an available one makes the
    // attempt fail.
    static Peer fakePeer(std::string id, std::string name, bool pairing, std::string platform) {
        Peer peer;
        peer.id = std::move(id);
        peer.name = std::move(name);
        peer.platform = std::move(platform);
        peer.version = 1;
        peer.minVersion = 1;
        peer.pairing = pairing;
        peer.endpoint = {"127.0.0.1", 1}; // nothing listens there
        return peer;
    }
    // The engine must be listening, since the optional port is dereferenced unchecked; SetUp has
    // waited for that on both rigs.
    std::string addressOf(const EngineRig& rig) const {
        return "127.0.0.1:" + std::to_string(*rig.engine->listenPort());
    }
    // Gives a copy of the state's value if the engine is in state K, or nothing in any other
    // state. A copy is needed because the state is a local here and a pointer into it would
    // dangle.
    template <class K>
    static std::optional<K> as(const EngineRig& rig) {
        const State state = rig.engine->pairingState();
        if (const auto* kind = std::get_if<K>(&state.value)) {
            return *kind;
        }
        return std::nullopt;
    }
    // Asks for the state afresh on each call, which makes it fit for the conditions given to pump.
    template <class K>
    static bool is(const EngineRig& rig) {
        return rig.engine->pairingState().is<K>();
    }
    // Each engine keeps its own record and the two need not appear in the same turn, so the tests
    // wait for both before looking at the window.
    bool bothPaired() const {
        return a->engine->pairedPeer().has_value() && b->engine->pairedPeer().has_value();
    }

    // The optional point is in the widget's own coordinates; without it the centre is clicked. It
    // is a real pointer click, so it lands on whatever the screen shows there.
    void click(const QWidget* widget, std::optional<QPoint> at = std::nullopt) {
        // A hidden widget still has a rectangle, and a click there would land on something else
        // without a word.
        ASSERT_TRUE(widget->isVisible()) << widget->metaObject()->className();
        // "mousemove --sync" waits for a motion, which a pointer already there never makes.
        ASSERT_EQ(xdotool({"mousemove", "0", "0"}), 0);
        ASSERT_EQ(pointAt(widget, at.value_or(widget->rect().center())), 0);
        ASSERT_EQ(xdotool({"click", "1"}), 0);
        // xdotool returns once the events are sent, not once they are handled, so the window gets
        // 100 ms to act on the click.
        settle(100);
    }
    // Clicks the lowest pixel row of the field, which takes the focus, and then types real keys.
    // The whole text is compared at the end, so a field that already holds text has to be cleared
    // by the caller first.
    void type(UnderlineTextField* field, const std::string& text) {
        click(field, QPoint(field->width() / 2, field->height() - 1));
        // Keys typed before the focus has arrived would go to another control.
        ASSERT_TRUE(pump([&] { return field->field()->hasFocus(); }));
        ASSERT_EQ(xdotool({"type", "--delay", "15", text}), 0);
        ASSERT_TRUE(pump([&] { return field->field()->text() == QString::fromStdString(text); }));
    }
    // Presses on the window's background and moves the pointer by (dx, dy) in steps, as a user
    // drags the window; after a click there, the press is the second of a double click to Qt.
    void dragWindow(int dx, int dy, bool afterAClick = false) {
        ASSERT_EQ(xdotool({"mousemove", "0", "0"}), 0);
        // The press lands 8 px below the top edge at half the width, where the window shows its
        // background.
        ASSERT_EQ(pointAt(v().window, QPoint(v().window->width() / 2, 8)), 0);
        // This click and the press below follow each other without a wait, so that Qt still counts
        // them as a double click.
        if (afterAClick) {
            ASSERT_EQ(xdotool({"click", "1"}), 0);
        }
        ASSERT_EQ(xdotool({"mousedown", "1"}), 0);
        settle(100);
        // Integer division drops the remainder: -120 by -90 is six moves of -20 by -15 and arrives
        // exactly, while 1070 is six moves of 178 and ends at 1068. Callers therefore compare
        // positions with some slack.
        constexpr int steps = 6;
        for (int step = 0; step < steps; ++step) {
            // The "--" ends the options, so that a negative distance is not read as one.
            ASSERT_EQ(xdotool({"mousemove_relative", "--sync", "--", std::to_string(dx / steps),
                               std::to_string(dy / steps)}),
                      0);
            settle(40);
        }
        ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
        settle(200);
    }
    // Rows can be rebuilt by a refresh, so tests look them up by name again instead of keeping the
    // pointer. Null means there is no such row, and with equal names the first one wins.
    PeerRowButton* rowNamed(const QString& name) const {
        for (PeerRowButton* row : window->peerRows()) {
            if (row->peerName() == name) {
                return row;
            }
        }
        return nullptr;
    }
    QString status() const { return v().status->text(); }

    // What another client reads from the clipboard, while this one keeps answering.
    std::string readClipboard(const std::string& target = "UTF8_STRING") {
        test::ChildProcess child(
            {"sh", "-c", "xclip -o -selection clipboard -t " + target + "; echo"}, true);
        child.closeInput();
        // When this process owns the selection, xclip gets its text from this process's event
        // loop. A blocking wait would leave both waiting for each other, so the child is polled
        // with a wait of 0 ms while events run.
        EXPECT_TRUE(pump([&] { return child.wait(0ms).has_value(); }, 5000));
        return child.readLine(1000ms).value_or("<none>");
    }

    // B asks A to pair, by click (no code) or with A's code typed.
    void requestFromB(bool withCode) {
        // A must have a code open, or there is nothing for B to answer; the state also supplies
        // the code that a user would have read from A's screen.
        const auto code = as<State::ResponderCode>(*a);
        ASSERT_TRUE(code);
        // An empty code stands for a request by click. The completion is ignored because the
        // outcome is read from the states of the engines.
        b->engine->startPairing(peerOf(*a), withCode ? code->code : "",
                                [](std::optional<RemoteReason>) {});
        ASSERT_TRUE(pump([&] { return is<State::ResponderPendingApproval>(*a); }));
        // The engine reaches the state first and the window follows through its queue, so the two
        // are waited for separately.
        ASSERT_TRUE(pump([&] { return v().confirm->isVisible(); }));
        settle();
    }
    // A pairs with B by clicking B's row; B approves.
    void pairByClick() {
        // B's open code is what makes its row available for the click.
        b->engine->openCodeWindow();
        // The peer list is handed to A's engine directly, so the row does not depend on a real
        // network announcing B.
        a->engine->peersDidChange({peerOf(*b)});
        ASSERT_TRUE(pump([&] { return rowNamed("书房的电脑") != nullptr; }));
        click(rowNamed("书房的电脑"));
        ASSERT_TRUE(pump([&] { return is<State::ResponderPendingApproval>(*b); }));
        // B has no window in this fixture, so its user's consent is a call on the engine.
        b->engine->approvePendingPairing();
        ASSERT_TRUE(pump([&] { return bothPaired() && v().pairedSection->isVisible(); }));
        settle();
    }

    // The window (or several side by side), light and dark, as a review sheet.
    void shoot(const std::string& face, std::vector<const Controller*> windows = {}) {
        // An empty list stands for the fixture's own window; the tests with several windows pass
        // theirs.
        if (windows.empty()) {
            windows = {window.get()};
        }
        // No text of the face names a key by a macOS mark.
        for (const Controller* shown : windows) {
            EXPECT_EQ(test::textsWithKeyMarks(test::shownTexts(*shown->views().window)),
                      QStringList())
                << face;
        }
        QDir().mkpath(screenshotFolder());
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            // The appearance belongs to the whole application, so the windows are given time to
            // repaint before they are grabbed.
            AppAppearance::shared().setApplicationAppearance(appearance);
            settle(80);
            std::vector<QImage> parts;
            QSize size(0, 0);
            for (const Controller* shown : windows) {
                parts.push_back(shown->views().window->grab().toImage());
                // The gap of 16 px is added only once something stands to the left: two windows of
                // 700 px give 700 and then 1416. The drawing below follows the same rule and puts
                // the second one at x = 716.
                size = QSize(size.width() + parts.back().width() + (size.width() ? 16 : 0),
                             std::max(size.height(), parts.back().height()));
            }
            QImage image(size, QImage::Format_ARGB32);
            image.fill(Qt::gray);
            QPainter painter(&image);
            int x = 0;
            for (const QImage& part : parts) {
                painter.drawImage(x, 0, part);
                x += part.width() + 16;
            }
            // The painter has to let go of the image before it is saved.
            painter.end();
            const QString file = screenshotFolder() +
                                 QString::fromStdString(
                                     "/pairing-" + face + "-" +
                                     (appearance == Appearance::dark ? "dark" : "light") + ".png");
            EXPECT_TRUE(image.save(file)) << file.toStdString();
        }
        // Later checks compare resolved colours, and the appearance is shared by the whole
        // process, so the sheet puts light back before it returns.
        AppAppearance::shared().setApplicationAppearance(Appearance::light);
        settle(50);
    }

    std::shared_ptr<WindowLink> link = std::make_shared<WindowLink>();
    // B's timers (its status poll) wait while this is set.
    bool holdB = false;
    // The rigs own the engines and main queues that the window is built on, so they are declared
    // before it and reset after it.
    std::unique_ptr<EngineRig> a;
    std::unique_ptr<EngineRig> b;
    // The log recorder and the list of told lines are declared before the window, so they still
    // exist while it is destroyed; its services write to both.
    LogRecorder windowLogs;
    std::vector<std::string> toldUser;
    std::unique_ptr<Controller> window;
    platform::fake::TemporaryDirectory temp;
};

// The window in a process of its own (the remote harness with --window, its keys in a keyring
// session of its own), told what to do line by line and clicked from outside.
class WindowProcess {
public:
    // The options given here follow "--window" and so reach the window in the harness. The words
    // before the first "--" belong to the wrapper that sets up the keyring.
    explicit WindowProcess(std::vector<std::string> options) {
        std::vector<std::string> arguments{NEREVO_WITH_TEST_SERVICE,
                                           "keyring",
                                           "--",
                                           NEREVO_REMOTE_HARNESS,
                                           "--id",
                                           "c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3",
                                           "--name",
                                           "客厅的电脑",
                                           "--window"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        // A harness that died fails the test instead of ending it at the next command.
        std::signal(SIGPIPE, SIG_IGN);
        process = std::make_unique<test::ChildProcess>(arguments, true);
    }
    // A failed write means that the harness is gone already and there is nothing to wait for.
    // Otherwise it gets up to 10 s to quit by itself.
    ~WindowProcess() {
        if (process->write("quit\n")) {
            process->wait(10s);
        }
    }
    // Why it cannot run here, or nothing once it said its pid.
    std::optional<std::string> start() {
        // Any first line that does not begin with "pid " is taken as the reason and handed to the
        // caller, which skips the test with it. The generous 30 s cover the start of the keyring
        // session as well.
        const auto first = process->readLine(30s);
        if (!first || !first->starts_with("pid ")) {
            return first.value_or("the harness said nothing");
        }
        return std::nullopt;
    }
    // False means the line could not be written, for example because the harness has ended.
    bool command(const std::string& line) { return process->write(line + "\n"); }
    // What it printed so far, kept.
    const std::string& transcript() {
        // Reads until 20 ms pass without a line, so each call takes at least that long. The text
        // only grows, and the reference returned shows later additions too.
        while (auto line = process->readLine(20ms)) {
            transcript_ += *line + "\n";
        }
        return transcript_;
    }
    // Searches everything printed since the start, so it cannot tell a new line from an old one
    // with the same text.
    bool said(const std::string& text) { return transcript().find(text) != std::string::npos; }
    // Its answer to a command: the first line from then on with the prefix; all are kept.
    std::optional<std::string> ask(const std::string& line, const std::string& prefix) {
        // Lines already waiting are taken in first; otherwise an earlier answer with the same
        // prefix would pass for the answer to this command.
        transcript();
        if (!command(line)) {
            return std::nullopt;
        }
        // The 5 s count for each line, not for the whole answer. Lines without the prefix are log
        // output and go into the transcript.
        while (auto answer = process->readLine(5s)) {
            transcript_ += *answer + "\n";
            if (answer->starts_with(prefix)) {
                return answer;
            }
        }
        return std::nullopt;
    }
    // Where a control of the window is, in root pixels, while it is shown.
    std::optional<QRect> where(const std::string& name) {
        // The answer has the form "view confirm shown=1 300 400 80 30": the first two words are
        // skipped, and the four numbers become the rectangle at (300, 400), 80 wide and 30 high.
        // No answer leaves the third word empty and gives nothing, just as a hidden control does.
        const auto line = ask("view " + name, "view " + name + " ");
        std::istringstream in(line.value_or(""));
        std::string skip, shown;
        int x = 0, y = 0, w = 0, h = 0;
        in >> skip >> skip >> shown >> x >> y >> w >> h;
        if (shown != "shown=1") {
            return std::nullopt;
        }
        return QRect(x, y, w, h);
    }
    std::unique_ptr<test::ChildProcess> process;

private:
    // Lines read by any of the methods end up here, so the order in which they are called loses
    // none of them.
    std::string transcript_;
};

} // namespace

TEST_F(PairingWindowDesktopTest, PairsByClickingThePeerAfterItApproves) {
    makeWindow();
    show();
    EXPECT_EQ(v().autoStatus->text(), "正在搜寻附近的电脑…");
    EXPECT_FALSE(v().actionRow->isVisible());
    shoot("automatic-empty");

    b->engine->openCodeWindow();
    a->engine->peersDidChange({fakePeer("c0ffee00-1", "客厅 Mac 2", false, "mac"), peerOf(*b),
                               fakePeer("c0ffee00-2", "办公室 PC 10", true, "WIN")});
    // The list holds three peers: B and the PC with an open entry and the Mac with a closed one.
    // The status line below counts them as two and one.
    ASSERT_TRUE(pump([&] { return window->peerRows().size() == 3; }));
    const auto rows = window->peerRows();
    // Ready first; the closed one last, greyed.
    EXPECT_TRUE(rows[0]->isAvailable() && rows[1]->isAvailable());
    // The closed peer came first in the list given to the engine, so its last place shows that the
    // window sorts them.
    EXPECT_EQ(rows[2]->peerName(), "客厅 Mac 2");
    EXPECT_FALSE(rows[2]->isAvailable());
    // The platform was given as "WIN", so the icon does not depend on lower case.
    EXPECT_EQ(rowNamed("办公室 PC 10")->peerIcon(), PairingWindowModel::PeerIcon::windowPanes);
    EXPECT_EQ(rows[2]->peerIcon(), PairingWindowModel::PeerIcon::laptop);
    EXPECT_EQ(v().autoStatus->text(), "已发现 2 台可配对电脑（1 台未打开配对入口）");
    // An unchanged list builds nothing new.
    window->refresh();
    // Compares the pointers, not the contents: the very same widgets have to survive a refresh, or
    // a row could vanish under the pointer in the middle of a click.
    EXPECT_EQ(window->peerRows(), rows);
    // A click on the closed row does nothing.
    click(rows[2]);
    EXPECT_FALSE(window->selectedPeerID());
    shoot("automatic-peers");

    // A peer that cannot be reached: the pick is drawn chosen and the failure shown.
    click(rowNamed("办公室 PC 10"));
    // Nothing listens at this peer's endpoint, so the pick is kept while the attempt itself fails.
    EXPECT_EQ(window->selectedPeerID(), "c0ffee00-2");
    ASSERT_TRUE(pump([&] { return is<State::Failed>(*a); }));
    ASSERT_TRUE(pump([&] { return rowNamed("办公室 PC 10")->isChosen(); }));
    // From here on the pointers in rows are stale and good for comparing only; the rows are looked
    // up by name again.
    EXPECT_NE(window->peerRows(), rows); // the pick rebuilt the rows
    // A hovered row is drawn differently, so the pointer is moved to an empty corner before the
    // ink of the chosen row is checked.
    ASSERT_EQ(pointAt(v().window, QPoint(10, v().window->height() - 10)), 0);
    ASSERT_TRUE(pump([&] { return !rowNamed("办公室 PC 10")->isHovering(); }));
    EXPECT_EQ(rowNamed("办公室 PC 10")->style().ink, PairingWindowModel::Ink::paperAccent);
    EXPECT_EQ(v().autoStatus->color().resolved(), SettingsTheme::danger().resolved());
    shoot("automatic-chosen-failed");

    click(rowNamed("书房的电脑"));
    ASSERT_TRUE(pump([&] { return is<State::ResponderPendingApproval>(*b); }));
    ASSERT_TRUE(pump([&] { return v().requestTitle->text() == "等待 书房的电脑 同意"; }));
    EXPECT_TRUE(v().requestCode->isVisible());
    EXPECT_FALSE(v().confirm->isVisible());
    EXPECT_EQ(v().cancel->text(), "取消");
    EXPECT_TRUE(v().actionRow->isVisible());
    // The expected code is taken from B's state and compared with the text in A's window, which
    // proves that both users would read the same digits.
    const auto waiting = as<State::ResponderPendingApproval>(*b);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(v().requestCode->text().toStdString(),
              PairingWindowModel::groupedCode(waiting->fingerprint));
    shoot("initiator-waiting");

    b->engine->approvePendingPairing();
    ASSERT_TRUE(pump([&] { return bothPaired() && v().pairedSection->isVisible(); }));
    EXPECT_EQ(v().subtitle->text(), "已与 书房的电脑 配对。");
    EXPECT_FALSE(v().modeChoice->isVisible());
    EXPECT_EQ(v().addressField->text().toStdString(), addressOf(*b));
    // With no peer discovered the pairing itself stays, so the status line has to tell a missing
    // peer from a missing record. B is then put back for the other answer.
    a->engine->peersDidChange({});
    click(v().connectionStatus);
    EXPECT_EQ(status().toStdString(),
              "连接状态：配对记录正常；当前没发现 书房的电脑，请确认两台在同一网络。");
    a->engine->peersDidChange({peerOf(*b)});
    click(v().connectionStatus);
    EXPECT_EQ(status().toStdString(), "连接状态：已发现 书房的电脑（" + addressOf(*b) + "）。");
    EXPECT_EQ(v().status->color().resolved(), SettingsTheme::success().resolved());
    shoot("paired");

    // Closing while paired keeps the pairing.
    click(v().footerClose);
    ASSERT_TRUE(pump([&] { return !window->isVisible(); }));
    // Gives a cancel or unpair that closing might set off the time to show, before the record is
    // checked.
    settle();
    EXPECT_TRUE(a->engine->pairedPeer());
    const auto closed = windowLogs.named("nv.pair.window.close");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(field(closed[0], "paired"), "1");
}

TEST_F(PairingWindowDesktopTest, PairsByTypedAddressAndCode) {
    makeWindow({"--remote-pairing-manual"});
    show();
    EXPECT_EQ(window->mode(), 1);
    EXPECT_EQ(v().modeChoice->selectedIndex(), 1);
    EXPECT_TRUE(v().manualSection->isVisible());
    EXPECT_TRUE(v().manualField->field()->hasFocus());
    // B's code is read from its engine, as A's user would read it from B's screen.
    const auto code = b->engine->openCodeWindow().value();

    // A wrong code first: B refuses and the window says why in red.
    type(v().manualField, addressOf(*b));
    // The wrong code must differ from B's in every run, so the one case in which zeros are right
    // takes ones instead.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    type(v().codeField, wrong);
    click(v().manualPair);
    ASSERT_TRUE(pump([&] { return is<State::Failed>(*a); }));
    // The engine fails first and the window colours its line after that, so the colour gets a wait
    // of its own.
    ASSERT_TRUE(
        pump([&] { return v().status->color().resolved() == SettingsTheme::danger().resolved(); }));
    shoot("failed");

    // B still holds the handshake of the wrong code, which only its finish would have refused.
    b->engine->cancelPairing();
    const auto fresh = b->engine->openCodeWindow().value();
    // type compares the whole text of the field, so the wrong code has to go before the new one is
    // typed.
    v().codeField->field()->clear();
    type(v().codeField, fresh);
    click(v().manualPair);
    ASSERT_TRUE(pump([&] { return is<State::ResponderPendingApproval>(*b); }));
    const auto waiting = as<State::ResponderPendingApproval>(*b);
    ASSERT_TRUE(waiting);
    // This flag separates a request with a typed code from one made by clicking a row.
    EXPECT_FALSE(waiting->autoMode);
    ASSERT_TRUE(pump([&] { return v().requestCode->isVisible(); }));
    b->engine->approvePendingPairing();
    ASSERT_TRUE(pump([&] { return bothPaired() && v().pairedSection->isVisible(); }));

    // The connection address: malformed, then back to discovery.
    v().addressField->setText("abc");
    click(v().updateAddress);
    ASSERT_TRUE(pump([&] { return status() == "地址格式不对，示例：192.168.1.8:52101"; }));
    // The space before and the tab after the address are trimmed, since lastEndpoint below equals
    // the bare address.
    v().addressField->setText(QString::fromStdString(" " + addressOf(*b) + "\t"));
    click(v().updateAddress);
    ASSERT_TRUE(pump([&] { return status() == "地址已更新，配对关系不变。"; }));
    EXPECT_EQ(a->engine->pairedPeer()->lastEndpoint, addressOf(*b));
    // An empty field is a valid answer and not a malformed one: it removes the stored endpoint and
    // leaves finding the peer to discovery.
    v().addressField->clear();
    click(v().updateAddress);
    ASSERT_TRUE(pump([&] { return status() == "已改为自动发现。"; }));
    EXPECT_FALSE(a->engine->pairedPeer()->lastEndpoint);
}

TEST_F(PairingWindowDesktopTest, ApprovesAndRejectsByClicking) {
    makeWindow();
    show();
    // A request after a typed code, refused: the code stays for another try.
    const auto before = std::get<State::ResponderCode>(a->engine->pairingState().value).code;
    // The text for a request with a typed code says that consent will still check the code; the
    // request by click further down has nothing to check and gets other words.
    requestFromB(true);
    EXPECT_EQ(v().requestTitle->text(), "书房的电脑 请求配对");
    EXPECT_EQ(v().fingerprint->text(),
              "核对下方核对码是否与对方屏幕一致；同意后将验证对方输入的配对码。");
    EXPECT_TRUE(v().requestCode->isVisible());
    shoot("request-manual");
    // The same button that cancels for the side that asks refuses for the side that is asked, and
    // it is logged as "reject".
    click(v().cancel);
    ASSERT_TRUE(pump([&] { return is<State::ResponderCode>(*a); }));
    ASSERT_TRUE(pump([&] { return is<State::Failed>(*b); }));
    // The refusal ends the request but not the code, so B's user could try again with what is on
    // the screen.
    EXPECT_EQ(std::get<State::ResponderCode>(a->engine->pairingState().value).code, before);
    EXPECT_FALSE(a->engine->pairedPeer());
    const auto reject = windowLogs.named("nv.pair.ui.action");
    ASSERT_EQ(reject.size(), 1u);
    EXPECT_EQ(field(reject[0], "action"), "reject");

    // A request by click, approved.
    requestFromB(false);
    EXPECT_EQ(v().fingerprint->text(), "对方请求配对，核对下方核对码是否与对方屏幕一致。");
    shoot("request-automatic");
    holdB = true; // B's next status query waits, so the finish does too
    click(v().confirm);
    // Either state is accepted, because the pairing may be complete by the time the condition is
    // looked at. The face in between is checked only if A is still in it.
    ASSERT_TRUE(pump([&] {
        return is<State::ResponderAwaitingFinish>(*a) || a->engine->pairedPeer().has_value();
    }));
    if (is<State::ResponderAwaitingFinish>(*a)) {
        ASSERT_TRUE(pump([&] { return v().requestTitle->text() == "已同意 书房的电脑 配对"; }));
        EXPECT_FALSE(v().actionRow->isVisible());
        shoot("awaiting-finish");
    }
    // B's queue moves again, its next status query goes out, and the pairing can finish.
    holdB = false;
    ASSERT_TRUE(pump([&] { return bothPaired() && v().pairedSection->isVisible(); }));
    const auto approve = windowLogs.named("nv.pair.ui.action");
    ASSERT_EQ(approve.size(), 2u);
    EXPECT_EQ(field(approve[1], "action"), "approve");
    // The state logged is the one in which the button was clicked, not the one that the click led
    // to.
    EXPECT_EQ(field(approve[1], "state"), "responder_pending_approval");

    // Unpair through the sheet while B is away.
    b->engine->stop();
    click(v().unpair);
    // The sheet does not exist before the button is clicked, so the pointer is tested before it is
    // used.
    ASSERT_TRUE(pump([&] { return window->unpairSheet() && window->unpairSheet()->isVisible(); }));
    QPushButton* confirm = nullptr;
    // The button is found by its text, since the order of a message box's buttons depends on the
    // style.
    for (QAbstractButton* button : window->unpairSheet()->buttons()) {
        if (button->text() == "解除配对") {
            confirm = static_cast<QPushButton*>(button);
        }
    }
    ASSERT_TRUE(confirm);
    EXPECT_EQ(window->unpairSheet()->informativeText(),
              "解除后两台电脑需要重新配对才能跨设备打开。");
    // The question as the screen shows it, the window manager's frame and title included.
    QDir().mkpath(screenshotFolder());
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        AppAppearance::shared().setApplicationAppearance(appearance);
        settle(150);
        // frameGeometry includes the frame of the window manager, and 8 px more on each side leave
        // some of the surroundings in the picture. The rectangle is in screen coordinates, as
        // grabWindow with window 0 expects.
        const QRect frame = window->unpairSheet()->frameGeometry().adjusted(-8, -8, 8, 8);
        const QString file =
            screenshotFolder() + QStringLiteral("/pairing-unpair-question-%1.png")
                                     .arg(appearance == Appearance::dark ? "dark" : "light");
        EXPECT_TRUE(QGuiApplication::primaryScreen()
                        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                        .save(file));
    }
    AppAppearance::shared().setApplicationAppearance(Appearance::light);
    click(confirm);
    // B's engine is stopped, so it cannot be told. The window has to say that the pairing ended on
    // this side only, and A drops its record all the same.
    ASSERT_TRUE(pump(
        [&] { return status() == "已在本机解除；暂时联系不到对方。对方下次上线后会自动同步。"; }));
    EXPECT_FALSE(a->engine->pairedPeer());
    EXPECT_TRUE(v().autoSection->isVisible());
    EXPECT_TRUE(is<State::ResponderCode>(*a)); // a fresh code, ready to pair again
}

TEST_F(PairingWindowDesktopTest, CancelAndCloseEndWhatWaits) {
    makeWindow();
    show();
    // Cancel while this side waits as initiator.
    b->engine->openCodeWindow();
    a->engine->peersDidChange({peerOf(*b)});
    ASSERT_TRUE(pump([&] { return rowNamed("书房的电脑") != nullptr; }));
    click(rowNamed("书房的电脑"));
    ASSERT_TRUE(pump([&] { return is<State::InitiatorAwaitingFingerprint>(*a); }));
    ASSERT_TRUE(pump([&] { return v().cancel->isVisible(); }));
    // The code open before the cancel is kept to show that the window offers another one
    // afterwards.
    const auto before = a->engine->openCode();
    click(v().cancel);
    // The attempt ends, and the window shows a code of this computer's again.
    ASSERT_TRUE(pump([&] { return is<State::ResponderCode>(*a); }));
    EXPECT_NE(a->engine->openCode(), before);
    ASSERT_TRUE(pump([&] { return v().autoSection->isVisible(); }));
    // There is no event to wait for when nothing should happen, so 700 ms pass in which a leftover
    // poll could still pair the two.
    settle(700); // no poll goes on to pair
    EXPECT_FALSE(a->engine->pairedPeer());
    // What the user did is what the log says.
    const auto cancelled = windowLogs.named("nv.pair.ui.action").back();
    // A cancel by the user is logged at info level, as an ordinary event. The state in the entry
    // is again the one at the click.
    EXPECT_EQ(cancelled.level, LogLevel::info);
    EXPECT_EQ(field(cancelled, "action"), "cancel");
    EXPECT_EQ(field(cancelled, "state"), "initiator_awaiting_fingerprint");
    // Ends what B may still hold of the cancelled attempt, since B is the side that asks next.
    b->engine->cancelPairing();

    // Closing while a request waits cancels it.
    ASSERT_TRUE(is<State::ResponderCode>(*a));
    requestFromB(false);
    // Escape is sent to the window by its id and closes it like the close button.
    ASSERT_EQ(xdotool({"key", "--window", id(v().window), "Escape"}), 0);
    ASSERT_TRUE(pump([&] { return !window->isVisible(); }));
    // With the window closed no code stays open, so A ends idle instead of going back to showing
    // one.
    ASSERT_TRUE(pump([&] { return is<State::Idle>(*a); }));
    const auto closed = windowLogs.named("nv.pair.window.close");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(field(closed[0], "paired"), "0");
    // The entry names the request that was waiting when the window closed, not the idle state
    // after it.
    EXPECT_EQ(field(closed[0], "state"), "responder_pending_approval");
}

TEST_F(PairingWindowDesktopTest, RepairEndsOnTheManualFaceWithAFreshCode) {
    makeWindow();
    show();
    pairByClick();
    // The window starts on the automatic face, so mode 1 further down comes from the repair and
    // not from the arguments.
    EXPECT_EQ(window->mode(), 0);
    click(v().repair);
    ASSERT_TRUE(pump([&] { return !a->engine->pairedPeer() && v().manualSection->isVisible(); }));
    // The line about telling the peer is only a step on the way, so both an empty status and that
    // one are passed over until the outcome appears.
    ASSERT_TRUE(pump([&] { return !status().isEmpty() && status() != "正在通知对方解除配对…"; }));
    EXPECT_EQ(window->mode(), 1);
    EXPECT_EQ(v().modeChoice->selectedIndex(), 1);
    const auto code = as<State::ResponderCode>(*a);
    ASSERT_TRUE(code);
    // The code on screen has to be the one the engine has open now, or the peer would type one
    // that is refused.
    EXPECT_EQ(v().localCode->text().toStdString(), code->code);
    // Whichever way the peer answered, the outcome is said.
    EXPECT_TRUE(status().startsWith("已解除配对。") || status().startsWith("已在本机解除"))
        << status().toStdString();
}

TEST_F(PairingWindowDesktopTest, CopyPasteAndTheCountdown) {
    makeWindow({"--remote-pairing-manual"});
    show();
    const auto code = as<State::ResponderCode>(*a);
    ASSERT_TRUE(code);
    const std::string shown = code->code;
    EXPECT_EQ(v().localCode->text().toStdString(), shown);
    // The countdown gets its text from a tick of the window, so it may take a moment to appear.
    ASSERT_TRUE(pump([&] { return v().countdown->text().endsWith(" 后换新"); }, 3000));
    shoot("manual");

    // The code, marked secret for clipboard managers.
    click(v().localCode);
    ASSERT_TRUE(pump([&] { return QGuiApplication::clipboard()->text().toStdString() == shown; }));
    // Reads the clipboard from another process, which shows that the code is really offered to
    // other programs and not just kept inside Qt.
    EXPECT_EQ(readClipboard(), shown);
    // The hint is a second format beside the text; clipboard managers that know it leave the entry
    // out of their history.
    EXPECT_EQ(readClipboard("x-kde-passwordManagerHint"), "secret");
    const auto copies = windowLogs.named("nv.pair.code.copy");
    ASSERT_EQ(copies.size(), 1u);
    // The log records how long the code was, never the code itself.
    EXPECT_EQ(field(copies[0], "len"), "6");

    // An address copies itself, and once more while it reads "已复制".
    const auto buttons = window->addressButtons();
    ASSERT_EQ(buttons.size(), 2u) << a->engine->localEndpointText();
    EXPECT_EQ(buttons[0]->text().toStdString(),
              "10.20.30.40:" + std::to_string(*a->engine->listenPort()));
    EXPECT_TRUE(buttons[1]->isVisible());
    const QString address = buttons[0]->text();
    click(buttons[0]);
    EXPECT_EQ(buttons[0]->text(), "已复制");
    // The second click falls while the label reads "已复制". What is copied must be the address kept
    // behind the label, not the label.
    click(buttons[0]);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    ASSERT_TRUE(pump([&] { return buttons[0]->text() == address; }, 3000));

    // Pasting trims the address.
    ASSERT_EQ(test::runTool(
                  {"sh", "-c",
                   "printf ' 192.168.1.8:52845 \\n' | xclip -selection clipboard >/dev/null 2>&1"})
                  .status,
              0);
    // Qt learns of the new owner of the selection through events, so the paste waits until the
    // text with its leading space can be seen.
    ASSERT_TRUE(pump([&] { return QGuiApplication::clipboard()->text().startsWith(" 192"); }));
    click(v().paste);
    EXPECT_EQ(v().manualField->field()->text(), "192.168.1.8:52845");

    // The copied code leaves the clipboard with the window only while it is still there.
    click(v().localCode);
    ASSERT_TRUE(pump([&] { return QGuiApplication::clipboard()->text().toStdString() == shown; }));
    window->closeWindow();
    ASSERT_TRUE(pump([&] { return QGuiApplication::clipboard()->text().isEmpty(); }));
    // Opening the window again is what gives A an open code again, so the code is read afresh
    // instead of being compared with the first one.
    show();
    const auto again = as<State::ResponderCode>(*a);
    ASSERT_TRUE(again);
    click(v().localCode);
    ASSERT_TRUE(
        pump([&] { return QGuiApplication::clipboard()->text().toStdString() == again->code; }));
    // xclip stays in the background to serve the selection. Its output goes to /dev/null, since an
    // inherited pipe would keep the caller waiting for its end.
    ASSERT_EQ(test::runTool({"sh", "-c",
                             "printf 'another text' | xclip -selection clipboard >/dev/null 2>&1"})
                  .status,
              0);
    ASSERT_TRUE(pump([&] { return QGuiApplication::clipboard()->text() == "another text"; }));
    window->closeWindow();
    // Nothing should change here, so the window simply gets time in which a wrong clearing of the
    // clipboard would show.
    settle(300);
    EXPECT_EQ(readClipboard(), "another text");
}

TEST_F(PairingWindowDesktopTest, AnExpiredCodeIsRenewedWhileTheWindowIsOpen) {
    // This clock goes to the window alone, so moving it makes the code look expired to the window
    // while the engines go on undisturbed.
    platform::fake::ManualClock clock(std::chrono::system_clock::now());
    makeWindow({"--remote-pairing-manual"}, 0, 1.0, clock);
    show();
    const auto first = as<State::ResponderCode>(*a);
    ASSERT_TRUE(first);
    ASSERT_EQ(v().localCode->text().toStdString(), first->code);
    ASSERT_TRUE(pump([&] { return v().countdown->text().endsWith(" 后换新"); }, 3000));

    // The window's clock passes the code's expiry: the next tick opens a fresh one and shows it.
    clock.setNow(first->expiresAt);
    ASSERT_TRUE(pump(
        [&] {
            // The expiry is compared and not the code, because a new random code could happen to
            // equal the old one.
            const auto now = as<State::ResponderCode>(*a);
            return now && now->expiresAt > first->expiresAt;
        },
        3000));
    // The window returns to the present before its countdown is read; measured from the old
    // expiry, the time left would come out far too short.
    clock.setNow(std::chrono::system_clock::now());
    const auto renewed = as<State::ResponderCode>(*a);
    ASSERT_TRUE(renewed);
    ASSERT_TRUE(pump([&] { return v().localCode->text().toStdString() == renewed->code; }, 3000));
    // The prefix takes any reading from 09:50 to 09:59, so the seconds spent in the waits above do
    // not matter.
    ASSERT_TRUE(pump([&] { return v().countdown->text().startsWith("09:5"); }, 3000))
        << v().countdown->text().toStdString();
}

TEST_F(PairingWindowDesktopTest, ManualFaceAtAnotherScale) {
    // The theme's scale is set before the window is built, and the same factor is passed to the
    // window itself.
    SettingsTheme::setUiScale(1.25);
    makeWindow({"--remote-pairing-manual"}, 0, 1.25);
    show();
    // The width is 700 at scale 1, and 700 x 1.25 = 875. The least width follows in the same way:
    // 640 x 1.25 = 800.
    EXPECT_EQ(v().window->width(), 875);
    EXPECT_GE(v().window->height(), 590);
    EXPECT_EQ(v().window->minimumSize(), QSize(800, 475));
    const auto opened = windowLogs.named("nv.pair.window.open");
    ASSERT_EQ(opened.size(), 1u);
    // The scale is logged in whole percent, 1.25 as 125, and the comparison covers the complete
    // set of fields.
    EXPECT_EQ(opened[0].fields, (LogFields{{"mode", "manual"}, {"paired", "0"}, {"scale", "125"}}));
    shoot("manual-1.25");
}

// The review sheets at the largest interface scale: the automatic and the manual face.
TEST_F(PairingWindowDesktopTest, FacesAtTheLargestScale) {
    SettingsTheme::setUiScale(2);
    for (const bool manual : {false, true}) {
        makeWindow(manual ? std::vector<std::string>{"--remote-pairing-manual"}
                          : std::vector<std::string>{},
                   0, 2);
        show();
        shoot(manual ? "manual-2.0" : "automatic-empty-2.0");
        // Each round has a window of its own; the old one goes before the next is built on the
        // same engine.
        window.reset();
    }
    // The scale lives in the theme and outlasts this test, so it is put back for the tests that
    // follow.
    SettingsTheme::setUiScale(1);
}

TEST_F(PairingWindowDesktopTest, CommandLineHookPairsFromAPrivateFileOrStandardInput) {
    const auto code = b->engine->openCodeWindow().value();
    const auto file = temp.path() / "code";
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before its mode is changed and the window reads it.
    std::ofstream(file) << code << "\n";
    ::chmod(file.c_str(), 0600);
    makeWindow({"--remote-pair-manual", addressOf(*b), file.string()});
    show();
    EXPECT_EQ(window->mode(), 1);
    EXPECT_EQ(v().manualField->field()->text().toStdString(), addressOf(*b));
    // Nothing has been clicked: the request comes from the command line hook alone, with the
    // address and the code from the file.
    ASSERT_TRUE(pump([&] { return is<State::ResponderPendingApproval>(*b); }));
    b->engine->approvePendingPairing();
    ASSERT_TRUE(pump([&] { return bothPaired(); }));
    EXPECT_TRUE(toldUser.empty());

    // Again from standard input, after both forget the pairing.
    window.reset();
    {
        // Unpairing makes the engine call its handlers while there is no window, so the link has
        // to be empty until makeWindow fills it again.
        std::lock_guard lock(link->mutex);
        link->controller = nullptr;
    }
    a->engine->unpair();
    ASSERT_TRUE(pump([&] { return !bothPaired() && !b->engine->pairedPeer(); }));
    const auto again = b->engine->openCodeWindow().value();
    // A pipe takes the place of standard input. The short line fits into its buffer, so it can be
    // written before anyone reads, and closing the write end lets the reader see the end of the
    // input.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string line = again + "\n";
    ASSERT_EQ(::write(fds[1], line.data(), line.size()), ssize_t(line.size()));
    ::close(fds[1]);
    // The read end is closed as soon as the window is built, so the code has to be taken from it
    // during construction and not at the later show.
    makeWindow({"--remote-pair-manual", addressOf(*b), "-"}, fds[0]);
    ::close(fds[0]);
    show();
    ASSERT_TRUE(pump([&] { return is<State::ResponderPendingApproval>(*b); }));
    b->engine->approvePendingPairing();
    ASSERT_TRUE(pump([&] { return bothPaired(); }));
}

TEST_F(PairingWindowDesktopTest, CommandLineHookRefusesALiteralCodeOrAnOpenFile) {
    const auto code = b->engine->openCodeWindow().value();
    const auto open = temp.path() / "open";
    std::ofstream(open) << code << "\n";
    ::chmod(open.c_str(), 0644);
    // Two sources are refused: the code itself as an argument, which other users could see in the
    // process list, and a file that its mode 0644 lets others read.
    for (const std::string& source : {code, open.string()}) {
        toldUser.clear();
        window.reset();
        makeWindow({"--remote-pair-manual", addressOf(*b), source});
        // The refusal is told while the window is being built, so it is checked before show. The
        // message must not repeat the code.
        ASSERT_EQ(toldUser.size(), 1u) << source;
        EXPECT_EQ(toldUser[0].find(code), std::string::npos);
        // The told lines are cleared in each round but the log is not, so the count is 1 after the
        // literal code and 2 after the open file.
        EXPECT_EQ(windowLogs.named("nv.pair.cli.refuse").size(), source == code ? 1u : 2u);
        show();
        // Waits long enough for a request sent by mistake to reach B, whose state would then no
        // longer be the open code.
        settle(1200);
        EXPECT_TRUE(is<State::ResponderCode>(*b)) << "nothing was sent";
        EXPECT_FALSE(is<State::InitiatorAwaitingFingerprint>(*a));
        // A refused hook leaves no trace on the face; not even the address is filled in.
        EXPECT_TRUE(v().manualField->field()->text().isEmpty());
        EXPECT_TRUE(status().isEmpty());
    }
}

TEST_F(PairingWindowDesktopTest, RefitsAfterADragAndOnAnotherScreen) {
    // A wide monitor and a narrow one beside it.
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // A desktop 1920 px wide is split at 1320: the wide monitor covers 0 to 1319 and the narrow
    // one the 600 px from 1320 on.
    const int leftWidth = desktop.width() - 600;
    const std::string tall = std::to_string(desktop.height());
    // xrandr takes a monitor as width/millimetres x height/millimetres + x + y, so both reach over
    // the full height of the desktop.
    ASSERT_EQ(test::runProgram({"xrandr", "--setmonitor", "NV-WIDE",
                                std::to_string(leftWidth) + "/300x" + tall + "/200+0+0", "screen"}),
              0);
    ASSERT_EQ(
        test::runProgram({"xrandr", "--setmonitor", "NV-NARROW",
                          "600/150x" + tall + "/200+" + std::to_string(leftWidth) + "+0", "none"}),
        0);
    // A failed ASSERT leaves the test early. The destructor takes the monitors away even then, so
    // the following tests do not run on a split screen.
    struct Monitors {
        ~Monitors() {
            test::runProgram({"xrandr", "--delmonitor", "NV-NARROW"});
            test::runProgram({"xrandr", "--delmonitor", "NV-WIDE"});
        }
    } monitors;
    ASSERT_TRUE(pump([&] { return QGuiApplication::screens().size() == 2; })) << "two monitors";
    makeWindow();
    show();
    const QRect wide = v().window->screen()->availableGeometry();
    // Shows that the window opened on the wide monitor, which the drags below count on.
    ASSERT_EQ(wide.width(), leftWidth);
    EXPECT_EQ(v().window->width(), 700);
    const int height = v().window->height();

    // Dropped where it fits, it stays there at the next fitting.
    const QPoint shown = v().window->pos();
    dragWindow(-120, -90, /*afterAClick=*/true);
    const QPoint dropped = v().window->pos();
    // The window manager may keep a threshold.
    ASSERT_LT(dropped.x(), shown.x() - 60);
    // The drag asks for 120 and 90 px; at least 60 and 40 are demanded.
    ASSERT_LT(dropped.y(), shown.y() - 40);
    // A new peer list, here an empty one, makes the window refresh and fit itself again.
    a->engine->peersDidChange({});
    settle(300);
    EXPECT_EQ(v().window->pos(), dropped);

    // Dropped over the bottom edge, it comes back up at the next fitting, its left edge kept.
    dragWindow(0, wide.bottom() - v().window->y() - height / 3);
    // The drag aims the top edge at a third of the window's height above the lower border: with a
    // height of 600 the top is at 200 px above it, and about 400 px hang over.
    ASSERT_GT(v().window->geometry().bottom(), wide.bottom()) << "not dropped over the edge";
    const int left = v().window->x();
    a->engine->peersDidChange({});
    // Both values are the bottom of a QRect, which is its last row of pixels, so equal values mean
    // that the window just touches the border from inside.
    ASSERT_TRUE(pump([&] { return v().window->geometry().bottom() == wide.bottom(); }, 3000))
        << v().window->geometry().bottom();
    EXPECT_EQ(v().window->x(), left);
    EXPECT_EQ(v().window->height(), height);

    // On the narrow monitor it takes that monitor's width and lies inside it.
    dragWindow(leftWidth + 300 - (v().window->x() + 350), 0);
    // The drag brings the middle of the 700 px window, 350 from its left edge, to the middle of
    // the 600 px monitor, 300 from its border. There 700 px do not fit, and the window takes 552,
    // which is 48 less than the monitor.
    ASSERT_TRUE(pump([&] { return v().window->width() == 552; }, 5000))
        << "width " << v().window->width() << " on " << v().window->screen()->name().toStdString();
    const QRect narrow = v().window->screen()->availableGeometry();
    EXPECT_EQ(narrow.x(), leftWidth);
    EXPECT_TRUE(narrow.contains(v().window->geometry()))
        << v().window->x() << "," << v().window->y();
    // The usual least width of 640 would be more than this monitor holds, so it has to shrink
    // along with the window.
    EXPECT_EQ(v().window->minimumWidth(), 552);
    shoot("narrow-screen");

    // And back on the wide one, its own width again.
    dragWindow(-(v().window->x() - 200), 0);
    // The drag aims the left edge at about x = 200. The width must grow back to 700, so the narrow
    // fitting may not replace the window's own size for good.
    ASSERT_TRUE(pump([&] { return v().window->width() == 700; }, 5000)) << v().window->width();
    EXPECT_EQ(v().window->minimumWidth(), 640);
    EXPECT_TRUE(wide.contains(v().window->geometry()));
}

TEST_F(PairingWindowDesktopTest, TheHarnessWindowPairsAsAUserDrivesIt) {
    // This local hides the fixture's window, which stays null here; v() and show() cannot be used
    // in this test, and the controls are found through where.
    WindowProcess window({"--remote-pairing-manual"});
    if (const auto why = window.start()) {
        GTEST_SKIP() << *why;
    }
    ASSERT_TRUE(window.ask("start 0", "running 1"));
    std::smatch listening;
    const std::regex port(R"(nv\.remote\.listen\.ok.*port=(\d+))");
    std::string said;
    ASSERT_TRUE(pump([&] {
        // The match holds iterators into the searched text, so the transcript is first copied into
        // said, which lives as long as the match does.
        return std::regex_search(said = window.transcript(), listening, port);
    })) << said;
    const std::string address = "127.0.0.1:" + listening[1].str();
    ASSERT_TRUE(window.ask("show", "shown "));
    // Asks the harness where the control is until it is shown, then clicks at that place on the
    // screen. For a text field the bottom row is used, the same spot that type clicks in this
    // process.
    const auto clickAt = [&](const std::string& name, bool underline = false) {
        std::optional<QRect> at;
        ASSERT_TRUE(pump([&] { return (at = window.where(name)).has_value(); }, 5000)) << name;
        const QPoint point(at->center().x(), underline ? at->bottom() : at->center().y());
        ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(point.x()),
                           std::to_string(point.y()), "click", "1"}),
                  0);
        settle(150);
    };

    // Typed address and code, B approves.
    const auto code = b->engine->openCodeWindow().value();
    clickAt("manualField", true);
    ASSERT_EQ(xdotool({"type", "--delay", "15", addressOf(*b)}), 0);
    clickAt("codeField", true);
    ASSERT_EQ(xdotool({"type", "--delay", "15", code}), 0);
    clickAt("manualPair");
    // The fields of another process cannot be read from here; B receiving the request is what
    // shows that address and code arrived as typed.
    ASSERT_TRUE(pump([&] { return is<State::ResponderPendingApproval>(*b); }))
        << window.transcript();
    b->engine->approvePendingPairing();
    ASSERT_TRUE(pump([&] { return window.said("pairing paired peer=书房的电脑"); }))
        << window.transcript();
    ASSERT_TRUE(pump([&] { return b->engine->pairedPeer().has_value(); }));
    ASSERT_TRUE(pump([&] { return window.where("pairedSection").has_value(); }, 5000));

    // Unpaired from here, B asks to pair again and the window's "同意" is clicked.
    clickAt("repair");
    // The unpairing reaches B over the connection, so B is asked and not the window.
    ASSERT_TRUE(pump([&] { return !b->engine->pairedPeer(); })) << window.transcript();
    std::optional<Peer> found;
    // The harness is in no list of peers here, so B probes its address to get the peer that
    // startPairing needs.
    b->engine->probeManualEndpoint(address, [&](RemoteEngine::ManualProbeResult result) {
        if (const auto* peer = std::get_if<Peer>(&result)) {
            found = *peer;
        }
    });
    ASSERT_TRUE(pump([&] { return found.has_value(); }));
    EXPECT_TRUE(found->pairing) << "the window keeps a code open";
    b->engine->startPairing(*found, "", [](std::optional<RemoteReason>) {});
    // clickAt waits up to 5 s for the button, which appears once the request has arrived, so no
    // separate wait is needed.
    clickAt("confirm");
    ASSERT_TRUE(pump([&] { return b->engine->pairedPeer().has_value(); })) << window.transcript();
    ASSERT_TRUE(pump([&] { return window.where("pairedSection").has_value(); }, 5000));

    // The close button hides it and keeps the pairing.
    clickAt("footerClose");
    ASSERT_TRUE(pump([&] { return window.said("nv.pair.window.close  paired=1"); }))
        << window.transcript();
    // A hidden window is reported as not shown and gives nothing, while the process behind it
    // still answers.
    EXPECT_FALSE(window.where("window"));
}

TEST_F(PairingWindowDesktopTest, TheHarnessWindowReadsTheHookCodeFromItsStandardInput) {
    const auto code = b->engine->openCodeWindow().value();
    WindowProcess window({"--remote-pair-manual", addressOf(*b), "-"});
    // The first line of its input is the code; commands follow.
    ASSERT_TRUE(window.command(code));
    // The code was written before the harness was heard from; it waits in the pipe until the
    // window reads it, ahead of the commands below.
    if (const auto why = window.start()) {
        GTEST_SKIP() << *why;
    }
    ASSERT_TRUE(window.ask("start 0", "running 1"));
    ASSERT_TRUE(window.ask("show", "shown "));
    ASSERT_TRUE(pump([&] { return is<State::ResponderPendingApproval>(*b); }))
        << window.transcript();
    b->engine->approvePendingPairing();
    ASSERT_TRUE(pump([&] { return window.said("pairing paired peer=书房的电脑"); }))
        << window.transcript();
    EXPECT_EQ(window.transcript().find(code), std::string::npos) << "the code is never printed";
    EXPECT_FALSE(window.said("told "));
}

namespace {

// One computer as the shell puts it together: its engine's handlers installed by the shell's
// cross-device flow, whose window hooks reach this computer's pairing window while it exists.
struct ShellSide {
    // Takes the engine that the rig already has: the factory handed to the flow ignores its
    // arguments and returns that one, and the identity comes from the same rig, so flow and rig
    // act on one engine.
    ShellSide(EngineRig& rig, const std::filesystem::path& folder)
        : log(folder / "log.txt") {
        // Opening across devices is switched on before the flow sets the engine up from these
        // settings.
        settings.update([](AppSettings& s) { s.remoteOpenEnabled = true; });
        // Wraps a method of the window as a hook that looks up the window at each call and does
        // nothing while there is none. That lets the flow be built before the window, but the hook
        // keeps this object's address, so a ShellSide must stay where it was built.
        const auto forward = [this](auto call) {
            return [this, call](auto&&... arguments) {
                if (window) {
                    (window.get()->*call)(arguments...);
                }
            };
        };
        flow = RemoteFlow::create(
            {settings, nullptr, rig.main, platform::systemClock(), log, "",
             [engine = rig.engine](RemoteIdentity, const std::string&) { return engine; },
             [identity = rig.engine->identity()](std::string_view) { return identity; },
             [](std::string_view) {}},
            RemoteFlow::Hooks([](const AppSettingsStore::Change&, bool) {},
                              forward(&Controller::showStatus), forward(&Controller::refreshOnMain),
                              forward(&Controller::pairedPeerDidChange), [] {}));
        flow->setUpRemoteEngine();
    }
    // The window goes first. The pointer is already null while it is destroyed, so hooks called
    // then or during the flow's teardown find nothing to call.
    ~ShellSide() {
        window.reset();
        flow->tearDown();
    }
    // The order of the members counts: the settings are built from the preferences and the log,
    // and the flow uses settings and log, so these come first and are destroyed last.
    platform::fake::MemoryPreferences defaults;
    LogFile log;
    AppSettingsStore settings{defaults, log};
    std::shared_ptr<RemoteFlow> flow;
    std::unique_ptr<Controller> window;
};

} // namespace

TEST_F(PairingWindowDesktopTest, TwoWindowsPairByAddressAndCodeThroughTheShellsWiring) {
    ShellSide sideA(*a, temp.path() / "a");
    ShellSide sideB(*b, temp.path() / "b");
    // The sides are locals of the test, so their windows and flows are gone before TearDown stops
    // the engines.
    for (ShellSide* side : {&sideA, &sideB}) {
        EngineRig& rig = side == &sideA ? *a : *b;
        side->window = std::make_unique<Controller>(
            rig.engine, 1.0,
            RemotePairingWindowServices{.main = rig.main,
                                        .arguments = {"nerevo", "--remote-pairing-manual"},
                                        .log = windowLogs.sink()});
    }
    const auto& va = sideA.window->views();
    const auto& vb = sideB.window->views();
    for (ShellSide* side : {&sideA, &sideB}) {
        side->window->showWindow();
        ASSERT_TRUE(pump([&] { return side->window->views().window->isActiveWindow(); }));
        // At 700 px wide the first window ends at x = 719 and the second begins at 940, so neither
        // covers a control of the other that is clicked later.
        side->window->views().window->move(side == &sideA ? 20 : 940, 40);
        settle();
    }
    const auto codeA = as<State::ResponderCode>(*a);
    ASSERT_TRUE(codeA);
    ASSERT_TRUE(pump([&] { return va.localCode->text().toStdString() == codeA->code; }));
    // Both fields are cleared first, since this runs twice and type compares the whole text.
    const auto typeInB = [&](const std::string& code) {
        vb.manualField->field()->clear();
        vb.codeField->field()->clear();
        type(vb.manualField, addressOf(*a));
        type(vb.codeField, code);
        click(vb.manualPair);
    };
    // The request shows on A's window within a second of its arrival, with nothing clicked.
    const auto requestShowsWithinASecond = [&] {
        ASSERT_TRUE(pump([&] { return is<State::ResponderPendingApproval>(*a); }));
        // The second is measured from the moment at which the request is seen in A's engine, so
        // the time B needs to send it does not count.
        const auto arrived = std::chrono::steady_clock::now();
        ASSERT_TRUE(pump([&] { return va.confirm->isVisible(); }, 1000));
        EXPECT_LT(std::chrono::steady_clock::now() - arrived, 1s);
        EXPECT_EQ(va.requestTitle->text(), "书房的电脑 请求配对");
        ASSERT_TRUE(pump([&] { return vb.requestTitle->text() == "等待 客厅的电脑 同意"; }, 1000));
    };

    // B types A's address and code; nobody on A answers, and the request runs out: B says so
    // in red, in the words for an expiry, and A shows its code again, still counting.
    typeInB(codeA->code);
    requestShowsWithinASecond();
    // An ASSERT inside the lambda leaves only the lambda; without this check the test would go on
    // with no request on the screen.
    ASSERT_FALSE(HasFatalFailure());
    shoot("two-windows-request", {sideA.window.get(), sideB.window.get()});
    holdB = true;
    // A's queue alone moves on by 61 s, which is enough for the unanswered request to run out. B
    // learns of it from A once both queues run again.
    a->main.advance(61s);
    holdB = false;
    ASSERT_TRUE(
        pump([&] { return vb.status->text() == "配对码已过期，请在另一台电脑上重新生成。"; }));
    EXPECT_EQ(vb.status->color().resolved(), SettingsTheme::danger().resolved());
    ASSERT_TRUE(pump([&] { return va.manualSection->isVisible(); }, 1000));
    // The request ran out, not the code: A still shows the same one, and the second attempt below
    // uses it again.
    EXPECT_EQ(va.localCode->text().toStdString(), codeA->code);
    // The text of the countdown is compared with a later one, so a change within 3 s shows that it
    // still ticks.
    const QString before = vb.countdown->text();
    ASSERT_TRUE(pump([&] { return vb.countdown->text() != before; }, 3000))
        << "B's own code counts on after its failed attempt";
    shoot("two-windows-expired", {sideA.window.get(), sideB.window.get()});

    // Again, and A's user clicks "同意": both windows show the paired face on their own.
    typeInB(codeA->code);
    requestShowsWithinASecond();
    ASSERT_FALSE(HasFatalFailure());
    click(va.confirm);
    ASSERT_TRUE(pump([&] {
        // B's window changes without a click on it, so both faces are waited for together with
        // both records.
        return bothPaired() && va.pairedSection->isVisible() && vb.pairedSection->isVisible();
    }));
    EXPECT_EQ(va.subtitle->text(), "已与 书房的电脑 配对。");
    EXPECT_EQ(vb.subtitle->text(), "已与 客厅的电脑 配对。");
    EXPECT_FALSE(va.fingerprintSection->isVisible());
    EXPECT_FALSE(vb.fingerprintSection->isVisible());
    EXPECT_TRUE(vb.status->text().isEmpty()) << "no old line beside the paired face";
    // A paired computer takes no further requests, so each side must announce "pairing" as 0 to
    // the others on the network.
    for (const auto* rig : {a.get(), b.get()}) {
        EXPECT_EQ(
            RemoteDiscovery::parseTXT(rig->dnssd.advertisements().at(0).service.txt).at("pairing"),
            "0");
    }
    shoot("two-windows-paired", {sideA.window.get(), sideB.window.get()});

    // A typed connection address stays while the views refresh.
    click(vb.addressField);
    // The field already holds the peer's address, so it is emptied with real keys before the new
    // one is typed.
    ASSERT_EQ(xdotool({"key", "ctrl+a", "BackSpace"}), 0);
    ASSERT_EQ(xdotool({"type", "--delay", "15", "10.0.0.5:4"}), 0);
    ASSERT_TRUE(pump([&] { return vb.addressField->text() == "10.0.0.5:4"; }));
    // An empty peer list makes the views refresh while the address is typed but not yet saved; a
    // refresh that wrote the stored address back would wipe out what the user entered.
    b->engine->peersDidChange({});
    settle(300);
    EXPECT_EQ(vb.addressField->text(), "10.0.0.5:4");
}
