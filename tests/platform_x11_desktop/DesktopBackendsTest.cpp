// The X11 desktop backends on a desktop of their own: a real Qt text application, xdotool
// clicking and activating, xclip owning PRIMARY, a client that owns PRIMARY and never answers,
// the window manager (or none) and the accessibility bus.

#include "capture/SelectionReader.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/atspi/AtSpiClient.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Input.h"
#include "platform/linux/x11/X11Windows.h"
#include "support/ChildProcess.h"
#include "support/TextAppProcess.h"
#include "support/X11Client.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace nerevo;
using namespace std::chrono_literals;
using platform::AXElement;
using platform::AXError;
using test::ChildProcess;
using test::runProgram;
using test::TextApp;
namespace ax = platform::ax;
namespace x11 = platform::x11;
namespace fs = std::filesystem;

namespace {

// Another client that owns PRIMARY and answers requests for it with the content given for
// each target, refusing the others; a silent one never answers at all.
class PrimaryOwner {
public:
    // Each target name is interned into an atom and its content moved out of the by-value map, so
    // answer() can look a request up by atom. An empty map makes an owner that refuses every
    // target, which is not the same as a silent one.
    explicit PrimaryOwner(std::map<std::string, std::string> answers, bool silent = false)
        : connection_(x11::X11Connection::open()) {
        xcb_connection_t* c = connection_->get();
        for (auto& [target, content] : answers) {
            answers_[x11::internAtom(c, target)] = std::move(content);
        }
        // A 1x1 input-only window that is never mapped is enough here, since X needs a window only
        // as the identity of the selection's owner.
        window_ = xcb_generate_id(c);
        xcb_create_window(c, 0, window_, connection_->root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c, window_, XCB_ATOM_PRIMARY, XCB_CURRENT_TIME);
        // The reply to this request can come only after the server has handled the ones before it,
        // so PRIMARY has changed hands by the time the constructor returns. Without the round trip
        // a test could still read from the previous owner. xcb allocates the reply with malloc,
        // hence std::free.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        // A silent owner starts no event thread. Requests for its selection reach the connection
        // and stay there unread, so the requestor waits until its own timeout.
        if (!silent) {
            events_ = std::make_unique<x11::X11EventThread>(
                *connection_, [this](xcb_generic_event_t* event) { answer(event); });
        }
    }
    ~PrimaryOwner() {
        // The handler reaches connection_ and answers_ through this, so the event thread goes
        // before the window and the connection it works on.
        events_.reset();
        xcb_destroy_window(connection_->get(), window_);
    }

private:
    // Follows the selection protocol: the data is written into the property the requestor named,
    // then a SelectionNotify reports the outcome. One goes out for a refusal too, so the requestor
    // learns of it without waiting for a timeout.
    void answer(xcb_generic_event_t* event) {
        // The top bit of response_type only marks events that came through SendEvent, so it is
        // masked off before the type is compared.
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) {
            return;
        }
        const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
        xcb_connection_t* c = connection_->get();
        // Zero-initialised, so property starts as XCB_NONE. Left that way it tells the requestor
        // that the target was refused.
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.time = request->time;
        if (const auto it = answers_.find(request->target); it != answers_.end()) {
            // Must come before the notify event, because the requestor reads the property as soon
            // as it is told. The type is the target itself and the content goes in one piece, so
            // this owner suits short texts; the large-selection test uses xclip.
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                request->target, 8, std::uint32_t(it->second.size()),
                                it->second.data());
            notify.property = request->property;
        }
        xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        // xcb only buffers requests, and nothing else here would push them out, so without the
        // flush the requestor would wait for its timeout.
        xcb_flush(c);
    }

    std::unique_ptr<x11::X11Connection> connection_;
    // Keyed by target atom. Filled before the event thread starts and only read afterwards, so it
    // needs no lock.
    std::map<xcb_atom_t, std::string> answers_;
    xcb_window_t window_ = XCB_NONE;
    // Null for a silent owner. Declared last so that it is also the first member to be destroyed,
    // ahead of the connection and the map its handler uses.
    std::unique_ptr<x11::X11EventThread> events_;
};

// Gives each test a desktop entry for the text application and a main queue pumped by hand.
// Backends are locals of the test bodies, so they are gone before the queue they were given.
class DesktopBackends : public ::testing::Test {
protected:
    void SetUp() override {
        // These tests move the pointer, take the selection and write into XDG_DATA_HOME, so they
        // run only where this variable marks a desktop meant for them. Skipping in SetUp keeps the
        // test body from running at all.
        if (!std::getenv("NEREVO_TEST_DESKTOP")) {
            GTEST_SKIP() << "needs the desktop of scripts/with-test-service.sh desktop";
        }
        // The test application's desktop entry, as an installed application has one.
        const char* data = std::getenv("XDG_DATA_HOME");
        // A path cannot be built from a null pointer, and a fatal failure here also stops the test
        // body.
        ASSERT_TRUE(data);
        fs::create_directories(fs::path(data) / "applications");
        // The file name without its suffix becomes the application's id, and StartupWMClass ties
        // its windows to the entry. The tests compare against "nerevo-test-text" and the zh_CN
        // name, so those change together. The stream is a temporary, so the file is closed and
        // complete when the statement ends.
        std::ofstream(fs::path(data) / "applications" / "nerevo-test-text.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test Text\nName[zh_CN]=文本测试\n"
               "Exec=nerevo_test_textapp\nStartupWMClass=nerevo-test-textapp\n";
    }

    // Uses EXPECT because ASSERT cannot return from a function with a result. On failure the
    // pointer is null, so callers assert it before use.
    std::unique_ptr<TextApp> startApp(std::vector<std::string> arguments = {}) {
        auto app = TextApp::start(std::move(arguments));
        EXPECT_TRUE(app) << "the text application did not start";
        return app;
    }

    // Pumps the main queue and then tests the condition, about every 10 ms. Callbacks posted to
    // the queue run only inside this call, on the test's thread. A condition that never holds
    // turns it into a fixed wait that keeps delivering callbacks.
    template <typename Done>
    bool runUntil(Done done, std::chrono::milliseconds timeout = 5s) {
        const auto limit = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < limit) {
            main.runPending();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        // One last pump and check, so that something arriving during the final sleep still counts.
        main.runPending();
        return done();
    }

    // Builds the element for a process's X11 focus directly from its pid, without asking the
    // desktop, so the pid need not belong to a program with a window. The one-second timeout is
    // what the silent-owner test measures.
    static platform::AXElement focusOf(int pid) {
        AXElement element(pid, "x11:focus");
        element.setMessagingTimeout(1000ms);
        return element;
    }

    platform::fake::ManualMainQueue main;
};

} // namespace

TEST_F(DesktopBackends, DoubleClickedWordIsTheFocusedElementsSelectedText) {
    NEED_TEXT_APP();
    auto accessibility = x11::createAccessibility(main);
    auto screens = x11::createScreens();
    SelectionReader reader(*accessibility, *screens);
    ASSERT_TRUE(accessibility->isTrusted());
    auto app = startApp();
    ASSERT_TRUE(app);

    // Both are captured by reference and written when the main queue runs the callback, so they
    // change only while runUntil() pumps and need no lock.
    int notifications = 0;
    std::optional<AXElement> notified;
    auto observer = accessibility->createObserver(
        app->pid(), [&](const std::string& name, const AXElement& element) {
            EXPECT_EQ(name, ax::selectedTextChanged);
            EXPECT_TRUE(main.isCurrent());
            ++notifications;
            notified = element;
        });
    ASSERT_EQ(observer.code, AXError::success);
    ASSERT_EQ(observer.observer->addNotification(AXElement::application(app->pid()),
                                                 ax::selectedTextChanged),
              AXError::success);

    // The word's position goes to xdotool as whole pixels. Two clicks 80 ms apart are close enough
    // to count as a double click, which selects the word under the pointer.
    ASSERT_EQ(runProgram({"xdotool", "mousemove", std::to_string(int(app->word.x)),
                          std::to_string(int(app->word.y)), "click", "--repeat", "2", "--delay",
                          "80", "1"}),
              0);
    ASSERT_TRUE(runUntil([&] { return notifications > 0; }));
    // Keeps pumping for 600 ms after the first notification, so a late duplicate would be counted.
    // Checking straight away would pass even if a second one were still on its way.
    runUntil([] { return false; }, 600ms);
    EXPECT_EQ(notifications, 1);

    const auto focused = reader.focusedElement(app->pid());
    ASSERT_TRUE(focused.element);
    EXPECT_EQ(*notified, *focused.element);
    const auto selected = reader.plainSelectedText(*focused.element);
    EXPECT_EQ(selected.code, AXError::success);
    EXPECT_EQ(selected.text, "600519");

    // Once another program owns PRIMARY the application has no selection to give.
    ChildProcess xclip({"xclip", "-quiet", "-selection", "primary"}, true);
    xclip.write("其他程序的选区");
    // xclip reads its input to the end before it claims the selection, so PRIMARY stays with the
    // application until the pipe is closed.
    xclip.closeInput();
    // Ownership changes at some moment after the input closes, so the read is repeated. The
    // focused element is still the application's; only the owner of PRIMARY differs, and that
    // alone turns success into noValue.
    ASSERT_TRUE(runUntil(
        [&] { return reader.plainSelectedText(*focused.element).code == AXError::noValue; }));
    EXPECT_EQ(notifications, 1) << "another program's selection is not the application's";
}

TEST_F(DesktopBackends, LosingTheDisplayTakesTheTrustAwayAndSaysSo) {
    // A display of its own, to lose.
    ChildProcess xvfb({"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"},
                      true);
    // With -displayfd 1 the server picks a free display number and prints it on its standard
    // output once it is ready for clients. A line "7" thus becomes the DISPLAY value ":7", and
    // reading it doubles as the wait for startup.
    const auto display = xvfb.started() ? xvfb.readLine(10s) : std::nullopt;
    ASSERT_TRUE(display) << "Xvfb did not start";
    // Copied into a string because the pointer from getenv may not survive the setenv that
    // follows.
    const std::string kept = std::getenv("DISPLAY");
    ::setenv("DISPLAY", (":" + *display).c_str(), 1);
    // DISPLAY points at the private server only while this backend is created, then goes back so
    // that later tests in the same process find the shared desktop. The false leaves the
    // accessibility bus out, so trust here rests on the X connection alone.
    auto accessibility = x11::createAccessibility(main, false);
    ::setenv("DISPLAY", kept.c_str(), 1);
    ASSERT_TRUE(accessibility->isTrusted());
    int told = 0;
    const platform::CancelToken watch = accessibility->observeTrust([&] { ++told; });
    ::kill(xvfb.pid(), SIGTERM);
    // The loss is noticed after the server has gone and reported through the main queue, so it has
    // to be pumped for.
    ASSERT_TRUE(runUntil([&] { return told == 1; }));
    EXPECT_FALSE(accessibility->isTrusted());
}

TEST_F(DesktopBackends, SilentOwnerTimesOutWhileAnotherQueueReads) {
    auto accessibility = x11::createAccessibility(main, false);
    auto screens = x11::createScreens();
    SelectionReader reader(*accessibility, *screens);
    // The owner's window belongs to this very process, so reading for getpid() has to ask the
    // owner for its content and wait.
    PrimaryOwner owner({}, true);

    auto silentQueue = platform::SerialQueue::create("test.silent");
    auto otherQueue = platform::SerialQueue::create("test.other");
    std::promise<std::pair<SelectionReader::PlainText, std::chrono::steady_clock::time_point>>
        silent, other;
    const auto start = std::chrono::steady_clock::now();
    // The lambdas use the reader and the promises by reference; both futures are waited for below,
    // before any of those locals go away.
    silentQueue->async([&] {
        auto text = reader.plainSelectedText(focusOf(::getpid()));
        silent.set_value({text, std::chrono::steady_clock::now()});
    });
    // Gives the first read time to get stuck on the silent owner, so that the second really starts
    // while the first is waiting.
    std::this_thread::sleep_for(100ms);
    otherQueue->async([&] {
        // Any pid other than the owner's will do. The selection is not that process's, so the
        // answer is noValue and the silent owner need not be waited for.
        auto text = reader.plainSelectedText(focusOf(::getpid() + 1));
        other.set_value({text, std::chrono::steady_clock::now()});
    });
    // The order of the two get() calls does not affect the result, because each queue takes its
    // time stamp as its own read ends.
    const auto [otherText, otherDone] = other.get_future().get();
    const auto [silentText, silentDone] = silent.get_future().get();
    EXPECT_EQ(silentText.code, AXError::cannotComplete);
    EXPECT_EQ(SelectionReader::errorText(silentText.code), "cannotComplete");
    // The read must last for the timeout of 1000 ms set in focusOf(), with 50 ms of tolerance
    // below. The upper bound leaves room for a slow machine but would catch a timeout applied
    // three times over.
    EXPECT_GE(silentDone - start, 950ms);
    EXPECT_LT(silentDone - start, 2500ms);
    EXPECT_EQ(otherText.code, AXError::noValue);
    EXPECT_LT(otherDone, silentDone) << "one silent owner held up every read";
}

TEST_F(DesktopBackends, TheOwnersAnswerDecidesTheCode) {
    auto accessibility = x11::createAccessibility(main, false);
    auto screens = x11::createScreens();
    SelectionReader reader(*accessibility, *screens);
    struct Case {
        const char* name;
        std::map<std::string, std::string> answers;
        AXError code;
        // No value means that no text was obtained; an empty string is a selection that was read
        // and holds nothing.
        std::optional<std::string> text;
    };
    // The owner offers exactly the listed targets. In Latin-1 the byte 0xe9 is "é", which comes
    // back as two bytes of UTF-8. 0xff can never occur in UTF-8, so it is replaced by U+FFFD and
    // the rest is kept. That literal is split because "\xff600519" would take the digits into the
    // hex escape.
    const Case cases[] = {
        {"UTF-8 first",
         {{"UTF8_STRING", "贵州茅台"}, {"STRING", "other"}},
         AXError::success,
         "贵州茅台"},
        {"Latin-1 when UTF-8 is refused",
         {{"STRING", "caf\xe9 600519"}},
         AXError::success,
         "café 600519"},
        {"ill-formed UTF-8",
         {{"UTF8_STRING", "\xff"
                          "600519"}},
         AXError::success,
         "\uFFFD"
         "600519"},
        {"an empty selection", {{"UTF8_STRING", ""}}, AXError::success, ""},
        {"every target refused", {}, AXError::attributeUnsupported, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh owner takes PRIMARY for each case and goes at the end of the round, so no case
        // is answered with the content of the one before.
        PrimaryOwner owner(c.answers);
        const auto read = reader.plainSelectedText(focusOf(::getpid()));
        EXPECT_EQ(read.code, c.code);
        EXPECT_EQ(read.text, c.text);
    }
}

TEST_F(DesktopBackends, LargeSelectionReadsAsOneMebibyteCutAtACharacter) {
    auto accessibility = x11::createAccessibility(main, false);
    auto screens = x11::createScreens();
    SelectionReader reader(*accessibility, *screens);
    constexpr std::size_t kMiB = 1024 * 1024;
    // "股" straddles the 1 MiB mark, so the cut comes before it.
    const std::string content = std::string(kMiB - 1, 'a') + "股" + std::string(2 * kMiB, 'b');
    ChildProcess xclip({"xclip", "-quiet", "-selection", "primary"}, true);
    ASSERT_TRUE(xclip.started());
    ASSERT_TRUE(xclip.write(content));
    xclip.closeInput();

    SelectionReader::PlainText read;
    // Until xclip owns PRIMARY its pid does not match and the read gives noValue. Any other code
    // ends the wait, so a real failure shows in the next check and not as a timeout.
    ASSERT_TRUE(runUntil([&] {
        read = reader.plainSelectedText(focusOf(xclip.pid()));
        return read.code != AXError::noValue;
    }));
    EXPECT_EQ(read.code, AXError::success);
    ASSERT_TRUE(read.text);
    // The character takes three bytes, at offsets 1048575 to 1048577. A cut at 1048576 would keep
    // only its first byte, so the text ends before it and is 1048575 bytes long.
    EXPECT_EQ(read.text->size(), kMiB - 1);
    EXPECT_EQ(*read.text, content.substr(0, kMiB - 1));
}

TEST_F(DesktopBackends, FrontmostApplicationIsNamedByItsDesktopEntry) {
    NEED_TEXT_APP();
    auto workspace = x11::createWorkspace(main);
    EXPECT_EQ(workspace->currentApplication().processId, ::getpid());
    auto app = startApp();
    ASSERT_TRUE(app);
    // The window comes to the front some time after the process has started, and there may be no
    // frontmost application until then, hence the check of the optional.
    ASSERT_TRUE(runUntil([&] {
        const auto front = workspace->frontmostApplication();
        return front && front->processId == app->pid();
    }));
    const auto front = *workspace->frontmostApplication();
    EXPECT_EQ(front.appId, "nerevo-test-text");
    // This is the Name[zh_CN] line of the entry SetUp wrote, chosen over the plain "Test Text".
    EXPECT_EQ(front.localizedName, "文本测试");
    EXPECT_FALSE(front.isTerminated);
    const auto running = workspace->runningApplications();
    // Counted by equality with the frontmost entry, so this catches both a missing application and
    // one listed twice.
    EXPECT_EQ(std::count(running.begin(), running.end(), front), 1);
}

TEST_F(DesktopBackends, ActivationIsToldOnceAndActivateBringsAWindowBack) {
    NEED_TEXT_APP();
    auto workspace = x11::createWorkspace(main);
    auto first = startApp({"--title", "first"});
    auto second = startApp({"--title", "second", "--at", "600,400"});
    ASSERT_TRUE(first && second);
    // Waits for the second window to settle in front before observing, so that its start is not
    // taken for an activation and the list below begins empty.
    ASSERT_TRUE(runUntil([&] {
        const auto front = workspace->frontmostApplication();
        return front && front->processId == second->pid();
    }));
    std::vector<int> activated;
    auto token = workspace->observeActivation([&](const platform::RunningApplication& app) {
        EXPECT_TRUE(main.isCurrent());
        activated.push_back(app.processId);
    });

    ASSERT_EQ(runProgram({"xdotool", "windowactivate", "--sync", first->window}), 0);
    ASSERT_TRUE(runUntil([&] { return !activated.empty(); }));
    // Leaves time for a repeated report of the same activation, which would make the list longer
    // than the one pid expected.
    runUntil([] { return false; }, 600ms);
    EXPECT_EQ(activated, std::vector<int>{first->pid()});

    EXPECT_TRUE(workspace->activate(second->pid()));
    ASSERT_TRUE(runUntil([&] { return activated.size() == 2; }));
    EXPECT_EQ(activated.back(), second->pid());
    EXPECT_EQ(workspace->frontmostApplication()->processId, second->pid());
    EXPECT_FALSE(workspace->activate(::getpid())) << "this test has no window";

    // The window still comes to the front after the cancel, which shows that a change did happen.
    // The 300 ms of pumping then gives a wrongly delivered callback its chance before the count is
    // checked.
    token.cancel();
    EXPECT_TRUE(workspace->activate(first->pid()));
    ASSERT_TRUE(
        runUntil([&] { return workspace->frontmostApplication()->processId == first->pid(); }));
    runUntil([] { return false; }, 300ms);
    EXPECT_EQ(activated.size(), 2u);
}

// Top-level windows of this test's own, as a program off the accessibility bus shows them.
class OwnWindows {
public:
    OwnWindows()
        : connection_(x11::X11Connection::open()) {}
    ~OwnWindows() {
        for (const xcb_window_t window : windows_) {
            xcb_destroy_window(connection_->get(), window);
        }
        xcb_flush(connection_->get());
    }

    struct Window {
        std::string instance;
        std::string windowClass;
        std::string wmName;    // WM_NAME, as STRING
        std::string netName{}; // _NET_WM_NAME; none when empty
        // With null the property is not set at all, and such a window is expected to count as a
        // normal one.
        const char* type = nullptr;
        bool mapped = true;
    };
    // Sets the properties before mapping, so that a window manager handling the new window already
    // finds its class, names and type. The call returns once the requests are sent, not once the
    // window is managed, so tests poll for the effect.
    xcb_window_t make(const Window& w, std::uint16_t width, std::uint16_t height) {
        xcb_connection_t* c = connection_->get();
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection_->root(), 40, 40, width,
                          height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        // WM_CLASS holds two strings back to back, each ended by a zero byte: "quotes" and
        // "Quotes" make 14 bytes. The zeros are appended as characters so that size() counts them.
        const std::string classes = w.instance + '\0' + w.windowClass + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            std::uint32_t(classes.size()), classes.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(w.wmName.size()), w.wmName.data());
        if (!w.netName.empty()) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window,
                                x11::internAtom(c, "_NET_WM_NAME"),
                                x11::internAtom(c, "UTF8_STRING"), 8,
                                std::uint32_t(w.netName.size()), w.netName.data());
        }
        if (w.type) {
            const xcb_atom_t type = x11::internAtom(c, w.type);
            // Format 32 with a length of 1 means one atom; the length counts items, not bytes.
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window,
                                x11::internAtom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                                &type);
        }
        if (w.mapped) {
            xcb_map_window(c, window);
        }
        xcb_flush(c);
        windows_.push_back(window);
        return window;
    }

private:
    std::unique_ptr<x11::X11Connection> connection_;
    std::vector<xcb_window_t> windows_;
};

TEST_F(DesktopBackends, AnApplicationsWindowsAreItsShownNormalOnesByProcessOrByClass) {
    // An entry without StartupWMClass: its windows are known by its program's name.
    std::ofstream(fs::path(std::getenv("XDG_DATA_HOME")) / "applications" /
                  "org.example.quotes.desktop")
        << "[Desktop Entry]\nType=Application\nName=Quotes\nExec=/opt/quotes/quotes --x\n";
    auto workspace = x11::createWorkspace(main);
    OwnWindows own;
    // Exec=/opt/quotes/quotes --x yields the program name "quotes", and the instances "quotes" and
    // "QUOTES" must both match it. The dialog and the unmapped window share the class but must be
    // left out. The last window has another class, so it belongs only to the process: two windows
    // by class, three by process.
    const xcb_window_t plain = own.make({"quotes", "Quotes", "Quotes Main"}, 400, 300);
    const xcb_window_t named = own.make({"QUOTES", "Quotes", "x", "行情"}, 800, 500);
    own.make({"quotes", "Quotes", "登录", "", "_NET_WM_WINDOW_TYPE_DIALOG"}, 300, 200);
    own.make({"quotes", "Quotes", "hidden", "", nullptr, false}, 300, 200);
    const xcb_window_t other = own.make({"other", "Other", "Other"}, 200, 100);

    std::vector<platform::AppWindow> byClass;
    ASSERT_TRUE(runUntil([&] {
        // Pid 0 stands for no process here, so only the class can match.
        byClass = workspace->windowsOf(0, "org.example.quotes");
        return byClass.size() == 2;
    })) << byClass.size();
    // The windows are expected in the order in which they were made.
    EXPECT_EQ(byClass[0].id, plain);
    EXPECT_EQ(byClass[0].title, "Quotes Main");
    // make() sets no _NET_WM_PID, yet the owning process is still expected to be known.
    EXPECT_EQ(byClass[0].processId, ::getpid());
    EXPECT_EQ(byClass[0].frame.width, 400);
    EXPECT_EQ(byClass[0].frame.height, 300);
    EXPECT_EQ(byClass[1].id, named);
    EXPECT_EQ(byClass[1].title, "行情") << "_NET_WM_NAME before WM_NAME";
    EXPECT_FALSE(byClass[1].fullScreen);

    std::vector<xcb_window_t> byProcess;
    runUntil([&] {
        byProcess.clear();
        // No desktop entry has this id, so only the process can match, and the window of class
        // "Other" now counts too.
        for (const auto& window : workspace->windowsOf(::getpid(), "org.example.none")) {
            byProcess.push_back(window.id);
        }
        return byProcess.size() == 3;
    });
    EXPECT_EQ(byProcess, (std::vector<xcb_window_t>{plain, named, other}));

    // The earlier window comes second, so its step is a real change from the one just activated.
    // activateWindow() may return before the window is active, hence the polling.
    for (const xcb_window_t window : {named, plain}) {
        EXPECT_TRUE(workspace->activateWindow(window));
        EXPECT_TRUE(runUntil([&] { return workspace->activeWindow() == window; })) << window;
    }
}

// The card notes the program in front as it shows, on a queue of its own; by the time the note
// is taken the card may be in front itself.
TEST_F(DesktopBackends, ForwardedKeysReachTheNotedProgramOnceAnotherIsInFront) {
    NEED_TEXT_APP();
    auto source = startApp({"--keys"});
    auto other = startApp({"--title", "other", "--at", "600,400"});
    ASSERT_TRUE(source && other);
    // With --sync xdotool waits for the activation, so the source is already behind the other
    // window when it is noted.
    ASSERT_EQ(runProgram({"xdotool", "windowactivate", "--sync", other->window}), 0);

    const auto forwarder = x11::createKeyForwarder();
    forwarder->noteSource(source->pid());
    test::OtherClient keyboard;
    // Refused (nothing sent) until the forwarder's queue has found the window.
    ASSERT_TRUE(runUntil([&] { return forwarder->forward(keyboard.keycode(XK_x), 0); }));
    // The loop above stops at the first accepted key, so one key was sent. It must show up in the
    // output of the noted program although the other one has the focus.
    EXPECT_EQ(source->process->waitForLine("key ", 5s), "key X");
}

TEST_F(DesktopBackends, WithoutWindowManagerTheFocusedWindowIsFrontmost) {
    NEED_TEXT_APP();
    auto workspace = x11::createWorkspace(main);
    auto first = startApp({"--title", "first"});
    auto second = startApp({"--title", "second", "--at", "600,400"});
    ASSERT_TRUE(first && second);
    for (const TextApp* app : {first.get(), second.get()}) {
        // windowfocus sets the input focus directly, whereas windowactivate relies on a window
        // manager, and this test runs without one. Focusing both in turn shows that the answer
        // follows the focus and not the order of starting.
        ASSERT_EQ(runProgram({"xdotool", "windowfocus", "--sync", app->window}), 0);
        ASSERT_TRUE(runUntil([&] {
            const auto front = workspace->frontmostApplication();
            return front && front->processId == app->pid();
        })) << app->window;
    }
    EXPECT_EQ(workspace->frontmostApplication()->appId, "nerevo-test-text");
    // Both processes share one application id but are listed separately.
    EXPECT_EQ(workspace->runningApplications().size(), 2u);

    std::vector<int> activated;
    auto token = workspace->observeActivation(
        [&](const platform::RunningApplication& app) { activated.push_back(app.processId); });
    // The second application has the focus after the loop, so activating the first is a change
    // that must be reported.
    EXPECT_TRUE(workspace->activate(first->pid()));
    ASSERT_TRUE(runUntil([&] { return activated == std::vector<int>{first->pid()}; }));
    EXPECT_EQ(workspace->frontmostApplication()->processId, first->pid());
}

TEST_F(DesktopBackends, AccessibilityBusGivesRolesRangesAndBounds) {
    NEED_TEXT_APP();
    auto probe = platform::atspi::AtSpiClient::create();
    // The probe serves only to find out whether a bus answers; the backend under test makes its
    // own connection. Without a bus the test is skipped, not failed.
    if (!probe->waitUntilConnected(5s)) {
        GTEST_SKIP() << "no accessibility bus answers here (at-spi2-core)";
    }
    auto accessibility = x11::createAccessibility(main);
    auto screens = x11::createScreens();
    SelectionReader reader(*accessibility, *screens);
    auto app = startApp();
    ASSERT_TRUE(app);

    std::optional<AXElement> line;
    // The application may be running before its accessible objects can be reached. The path prefix
    // tells an element from the bus apart from one such as "x11:focus", which has no place in the
    // checks below.
    ASSERT_TRUE(runUntil([&] {
        line = reader.focusedElementOnly(app->pid());
        return line && line->path().starts_with("atspi:");
    })) << "the application's accessible objects never appeared";
    auto roleOf = [&](const AXElement& element) {
        const auto role = accessibility->copyAttributeValue(element, ax::role);
        return role.get<std::string>() ? *role.get<std::string>() : std::string("(none)");
    };
    EXPECT_EQ(roleOf(*line), "AXTextField");
    EXPECT_TRUE(reader.isTextInput(*line));
    EXPECT_EQ(*accessibility->copyAttributeValue(*line, ax::value).get<std::string>(),
              "今天买了 贵州茅台 600519 和 AAPL 看看");

    // Start and length count characters, not bytes: four characters, a space, four more and
    // another space put "600519" at 10 to 15.
    ASSERT_TRUE(app->command("select 10 6"));
    const auto range = accessibility->copyAttributeValue(*line, ax::selectedTextRange);
    ASSERT_TRUE(range.get<platform::AXTextRange>());
    EXPECT_EQ(*range.get<platform::AXTextRange>(), (platform::AXTextRange{10, 6}));
    EXPECT_EQ(*accessibility
                   ->copyParameterizedAttributeValue(*line, ax::stringForRange,
                                                     platform::AXTextRange{10, 6})
                   .get<std::string>(),
              "600519");
    const auto bounds = reader.selectionBounds(*line);
    ASSERT_TRUE(bounds);
    // The application reports its field with y running down, while bounds use global coordinates
    // with y running up, so the field is converted before the two are compared.
    const platform::Rect field = screens->layout().toGlobal(app->line);
    EXPECT_GT(bounds->width, 0);
    EXPECT_GE(bounds->minX(), field.minX());
    EXPECT_LE(bounds->maxX(), field.maxX());
    EXPECT_GE(bounds->minY(), field.minY()) << "y up: the field's bottom is its smallest y";
    EXPECT_LE(bounds->maxY(), field.maxY());

    // Focus changes arrive as notifications with the newly focused element.
    std::vector<std::string> roles;
    auto observer = accessibility->createObserver(
        app->pid(), [&](const std::string& name, const AXElement& element) {
            EXPECT_EQ(name, ax::focusedUIElementChanged);
            roles.push_back(roleOf(element));
        });
    ASSERT_EQ(observer.observer->addNotification(AXElement::application(app->pid()),
                                                 ax::focusedUIElementChanged),
              AXError::success);
    ASSERT_TRUE(app->command("focus password"));
    ASSERT_TRUE(runUntil([&] { return !roles.empty(); }));
    // A password field with the keyboard is secure input; only the bus can tell.
    EXPECT_TRUE(accessibility->isSecureInputEnabled(1000ms));
    // A second backend without the bus sees the same desktop at the same moment and still cannot
    // tell that the field is secret.
    EXPECT_FALSE(x11::createAccessibility(main, false)->isSecureInputEnabled(1000ms));
    ASSERT_TRUE(app->command("focus area"));
    // Waits for at least two, so that a surplus notification fails the comparison of the whole
    // list and does not end in a timeout.
    ASSERT_TRUE(runUntil([&] { return roles.size() >= 2; }));
    EXPECT_EQ(roles, (std::vector<std::string>{"AXSecureTextField", "AXTextArea"}));
    EXPECT_FALSE(accessibility->isSecureInputEnabled(1000ms));
    const AXElement area = *reader.focusedElementOnly(app->pid());
    EXPECT_EQ(roleOf(area), "AXTextArea");

    // A text too large to fetch whole is not given as the value; a range of it still is.
    ASSERT_TRUE(app->command("fill 300000"));
    EXPECT_EQ(accessibility->copyAttributeValue(area, ax::value).code,
              AXError::attributeUnsupported);
    // The range 299990 to 299993 lies just inside the 300000 characters, so a read near the end
    // works without fetching what comes before it.
    EXPECT_EQ(*accessibility
                   ->copyParameterizedAttributeValue(area, ax::stringForRange,
                                                     platform::AXTextRange{299990, 4})
                   .get<std::string>(),
              "xxxx");

    // Hit-testing finds the field under a point; its parents lead through the window to the
    // application.
    const auto hit = accessibility->elementAtPosition(AXElement::systemWide(),
                                                      {app->line.midX(), app->line.midY()});
    ASSERT_TRUE(hit.get<AXElement>());
    EXPECT_EQ(*hit.get<AXElement>(), *line);
    const auto window = accessibility->copyAttributeValue(*line, ax::parent);
    ASSERT_TRUE(window.get<AXElement>());
    const auto top = accessibility->copyAttributeValue(*window.get<AXElement>(), ax::parent);
    ASSERT_TRUE(top.get<AXElement>());
    EXPECT_EQ(*top.get<AXElement>(), AXElement::application(app->pid()));
}

TEST_F(DesktopBackends, TheAccessibilityBusGivesTheFocusAndPressesButtons) {
    NEED_TEXT_APP();
    auto probe = platform::atspi::AtSpiClient::create();
    if (!probe->waitUntilConnected(5s)) {
        GTEST_SKIP() << "no accessibility bus answers here (at-spi2-core)";
    }
    auto accessibility = x11::createAccessibility(main);
    SelectionReader reader(*accessibility, *x11::createScreens());
    // The focus starts in the text area, so that moving it to the line edit below is a visible
    // change.
    auto app = startApp({"--focus", "area", "--button", "确定"});
    ASSERT_TRUE(app);
    // Finds the element at the centre of a rectangle, searching within this application only, and
    // gives nothing when the hit test has no element.
    auto at = [&](const platform::Rect& r) -> std::optional<AXElement> {
        const auto hit = accessibility->elementAtPosition(AXElement::application(app->pid()),
                                                          {r.midX(), r.midY()});
        return hit.get<AXElement>() ? std::optional(*hit.get<AXElement>()) : std::nullopt;
    };
    std::optional<AXElement> line;
    ASSERT_TRUE(runUntil([&] {
        line = at(app->line);
        return line && line->path().starts_with("atspi:");
    })) << "the application's accessible objects never appeared";
    const auto button = at(app->button);
    ASSERT_TRUE(button);

    EXPECT_EQ(accessibility->setAttributeValue(*line, ax::focused, true), AXError::success);
    // The call reports success before the focus need have moved, so the result is awaited through
    // the reader.
    EXPECT_TRUE(runUntil([&] { return reader.focusedElementOnly(app->pid()) == line; }));
    // Focus can be given to an element but not taken from it: false is a bad argument, while
    // writing the value is not supported at all.
    EXPECT_EQ(accessibility->setAttributeValue(*line, ax::focused, false),
              AXError::illegalArgument);
    EXPECT_EQ(accessibility->setAttributeValue(*line, ax::value, std::string("x")),
              AXError::attributeUnsupported);

    EXPECT_EQ(accessibility->performAction(*button, ax::pressAction), AXError::success);
    // The line printed by the application proves that the button was really pressed, beyond the
    // success code.
    EXPECT_TRUE(app->process->waitForLine("clicked", 5s));
    EXPECT_EQ(accessibility->performAction(*line, ax::pressAction), AXError::actionUnsupported)
        << "a line edit has no press";
}

TEST_F(DesktopBackends, ScreensFollowTheMonitorsAndThePointer) {
    auto screens = x11::createScreens();
    const platform::ScreenLayout layout = screens->layout();
    ASSERT_EQ(layout.screens().size(), 1u);
    EXPECT_EQ(layout.primary()->frame, (platform::Rect{0, 0, 1280, 800}));
    EXPECT_EQ(layout.primary()->scale, 1);

    ASSERT_EQ(runProgram({"xdotool", "mousemove", "100", "200"}), 0);
    // X counts y from the top and the layout from the bottom: on a screen 800 high, 200 becomes
    // 800 - 200 = 600.
    EXPECT_EQ(screens->pointerLocation(), (platform::Point{100, 600}));

    // Each definition gives pixels and millimetres per side, then the offset. The first takes over
    // the output "screen" and so replaces the monitor made for it automatically; the second has no
    // output. That makes two monitors of 640x800 side by side, not three.
    ASSERT_EQ(runProgram({"xrandr", "--setmonitor", "NV-LEFT", "640/160x800/200+0+0", "screen"}),
              0);
    ASSERT_EQ(runProgram({"xrandr", "--setmonitor", "NV-RIGHT", "640/160x800/200+640+0", "none"}),
              0);
    ASSERT_TRUE(runUntil([&] { return screens->layout().screens().size() == 2; }));
    // A copy of the list, which the iterators below point into. The monitors are looked up by name
    // because their order is not relied on.
    const auto two = screens->layout().screens();
    const auto left =
        std::find_if(two.begin(), two.end(), [](auto& s) { return s.name == "NV-LEFT"; });
    const auto right =
        std::find_if(two.begin(), two.end(), [](auto& s) { return s.name == "NV-RIGHT"; });
    ASSERT_TRUE(left != two.end() && right != two.end());
    EXPECT_EQ(right->frame.x - left->frame.x, 640);
    EXPECT_EQ(left->frame.y, right->frame.y);
    EXPECT_EQ(left->frame.height, 800);

    // Restores the single screen for the tests that follow. The exit codes are not checked; the
    // wait below checks the effect.
    runProgram({"xrandr", "--delmonitor", "NV-RIGHT"});
    runProgram({"xrandr", "--delmonitor", "NV-LEFT"});
    EXPECT_TRUE(runUntil([&] { return screens->layout().screens().size() == 1; }));
}

TEST_F(DesktopBackends, WithoutADisplayNothingIsTrusted) {
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::setenv("DISPLAY", ":65000", 1);
    // All three are created while no server answers and must still be usable objects. DISPLAY is
    // restored before the checks, and they are expected to stay without a display even so.
    auto accessibility = x11::createAccessibility(main, false);
    auto workspace = x11::createWorkspace(main);
    auto screens = x11::createScreens();
    ::setenv("DISPLAY", display.c_str(), 1);

    EXPECT_FALSE(accessibility->isTrusted());
    EXPECT_EQ(accessibility->copyAttributeValue(focusOf(1), ax::selectedText).code,
              AXError::apiDisabled);
    // The null callback does no harm because the request is refused before there is anything to
    // report.
    EXPECT_EQ(accessibility->createObserver(1, nullptr).code, AXError::apiDisabled);
    EXPECT_EQ(workspace->frontmostApplication(), std::nullopt);
    EXPECT_FALSE(workspace->activate(1));
    EXPECT_TRUE(screens->layout().empty());
    EXPECT_EQ(screens->pointerLocation(), std::nullopt);
}
