// The X11 clipboard on a display of its own: clients that own CLIPBOARD with known targets
// (one of them silent, one that copies on Ctrl+C), a clipboard manager, and xclip.

#include "capture/ClipboardFallback.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/x11/SelectionConversion.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Input.h"
#include "platform/linux/x11/X11Windows.h"
#include "support/ChildProcess.h"
#include "support/Tools.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace nerevo;
using namespace std::chrono_literals;
using platform::PasteboardStatus;
namespace x11 = platform::x11;
namespace fs = std::filesystem;

namespace {

using Answers = std::vector<std::pair<std::string, std::string>>;

// Another client that owns CLIPBOARD and answers TARGETS and each of its targets; a silent one
// never answers. With a window of its own that has the focus, Ctrl+C makes it own CLIPBOARD
// with the copy's answers.
class TestClient {
public:
    // Owning and answering are separate choices: a silent client can own the selection, and one
    // that does not own it yet can take it later through onCopy or own().
    struct Options {
        bool silent = false;
        bool ownNow = true;
        std::optional<Answers> onCopy; // a focused window that copies on Ctrl+C
    };
    TestClient(Answers answers, Options options)
        : connection_(x11::X11Connection::open())
        , options_(std::move(options)) {
        xcb_connection_t* c = connection_->get();
        clipboard_ = x11::internAtom(c, "CLIPBOARD");
        targets_ = x11::internAtom(c, "TARGETS");
        window_ = xcb_generate_id(c);
        const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_->root(), 10, 10, 200, 100,
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        if (options_.onCopy) {
            xcb_map_window(c, window_);
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            // The focus can only go to a viewable window, and mapping may take a while, so the
            // state is asked for up to 100 times with 10 ms between, about a second.
            for (int i = 0; i < 100; ++i) {
                auto* attributes = xcb_get_window_attributes_reply(
                    c, xcb_get_window_attributes(c, window_), nullptr);
                const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
                std::free(attributes);
                if (viewable) {
                    break;
                }
                std::this_thread::sleep_for(10ms);
            }
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
        }
        // Ownership is taken before the event thread starts; requests that come in between wait on
        // the connection until the thread reads them.
        if (options_.ownNow) {
            own(std::move(answers), XCB_CURRENT_TIME);
        }
        // A silent client gets no event thread at all, so requests reach its connection and are
        // never answered.
        if (!options_.silent) {
            events_ = std::make_unique<x11::X11EventThread>(
                *connection_, [this](xcb_generic_event_t* event) { handle(event); });
        }
    }
    ~TestClient() {
        // The thread goes first, as its handler uses the window, the answers and the connection.
        // Destroying the window then also gives up the selection.
        events_.reset();
        xcb_destroy_window(connection_->get(), window_);
        xcb_flush(connection_->get());
    }
    // Owns CLIPBOARD again with these answers, as after another copy.
    void own(Answers answers, xcb_timestamp_t time) {
        {
            // The answers are replaced from the test's thread or the event thread and read by the
            // event thread. The lock ends before the round trip to the server, so that wait does
            // not hold up a reader.
            std::lock_guard lock(mutex_);
            answers_.clear();
            for (auto& [target, bytes] : answers) {
                answers_.emplace_back(x11::internAtom(connection_->get(), target),
                                      std::move(bytes));
            }
        }
        xcb_connection_t* c = connection_->get();
        xcb_set_selection_owner(c, window_, clipboard_, time);
        // Waiting for a reply makes the ownership take effect before the caller goes on; a request
        // made right after it finds the new owner.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    int requests() const { return requests_.load(); }

private:
    void handle(xcb_generic_event_t* event) {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS && options_.onCopy) {
            const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            if (connection_->keysymOf(key->detail) == XK_c && (key->state & XCB_MOD_MASK_CONTROL)) {
                // Uses the time of the key press, as a program does that copies on a key. No lock
                // may be held here, because own() takes the same mutex, which is not recursive.
                own(*options_.onCopy, key->time);
            }
            return;
        }
        if (type != XCB_SELECTION_REQUEST) {
            return;
        }
        ++requests_;
        const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
        xcb_connection_t* c = connection_->get();
        // The property starts as zero, which means a refusal. It is filled in only where a target
        // below matches, so an unknown target still gets an answer.
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.time = request->time;
        std::lock_guard lock(mutex_);
        if (request->target == targets_) {
            // The list names TARGETS itself and then each answer in the given order, which is the
            // order the reading side is expected to keep.
            std::vector<xcb_atom_t> list{targets_};
            for (const auto& [target, bytes] : answers_) {
                list.push_back(target);
            }
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                XCB_ATOM_ATOM, 32, std::uint32_t(list.size()), list.data());
            notify.property = request->property;
        }
        for (const auto& [target, bytes] : answers_) {
            if (target == request->target) {
                // The bytes are stored under the target's own type in units of 8 bits, so their
                // count is the byte count; the atom list above uses units of 32.
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                    target, 8, std::uint32_t(bytes.size()), bytes.data());
                notify.property = request->property;
            }
        }
        // Sent after the property is written, because the requestor reads the property as soon as
        // this event reaches it.
        xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(c);
    }

    std::unique_ptr<x11::X11Connection> connection_;
    Options options_;
    xcb_atom_t clipboard_, targets_;
    xcb_window_t window_;
    std::mutex mutex_;
    std::vector<std::pair<xcb_atom_t, std::string>> answers_;
    std::atomic<int> requests_{0};
    // Declared last so that it is destroyed first: the thread must be gone before the members its
    // handler uses.
    std::unique_ptr<x11::X11EventThread> events_;
};

// A clipboard manager: asked to save the clipboard, it reads the text and owns CLIPBOARD with
// it; a silent one never answers.
class TestManager {
public:
    explicit TestManager(bool silent)
        : connection_(x11::X11Connection::open())
        , conversions_(*connection_)
        , silent_(silent) {
        xcb_connection_t* c = connection_->get();
        clipboard_ = x11::internAtom(c, "CLIPBOARD");
        utf8_ = x11::internAtom(c, "UTF8_STRING");
        targets_ = x11::internAtom(c, "TARGETS");
        saveTargets_ = x11::internAtom(c, "SAVE_TARGETS");
        window_ = xcb_generate_id(c);
        // A window of one pixel that is never mapped is enough, as it only has to own selections
        // and receive their events.
        xcb_create_window(c, 0, window_, connection_->root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c, window_, x11::internAtom(c, "CLIPBOARD_MANAGER"),
                                XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        events_ = std::make_unique<x11::X11EventThread>(
            *connection_, [this](xcb_generic_event_t* event) { handle(event); });
    }
    ~TestManager() {
        // Once the event thread has ended no new worker can start. A conversion still under way
        // then gets no more events, and the join waits for it to reach its 500 ms deadline.
        events_.reset();
        if (worker_.joinable()) {
            worker_.join();
        }
        xcb_destroy_window(connection_->get(), window_);
        xcb_flush(connection_->get());
    }
    bool asked() const { return asked_.load(); }

private:
    void handle(xcb_generic_event_t* event) {
        // Every event goes to the conversions first: the worker's convert() waits for the very
        // events this thread reads.
        conversions_.handle(event);
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) {
            return;
        }
        // Copied, since the worker still needs the request after this handler has returned.
        const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
        xcb_connection_t* c = connection_->get();
        if (request.target == saveTargets_) {
            // Set before the silent way out, so a test can tell a manager that was asked and kept
            // quiet from one that was never asked.
            asked_ = true;
            if (silent_) {
                return;
            }
            // The conversion waits for events of this thread: it runs on another.
            worker_ = std::thread([this, request] {
                const auto answer = conversions_.convert(
                    clipboard_, utf8_, 1 << 20, x11::SelectionConversions::OverLimit::refuse,
                    std::chrono::steady_clock::now() + 500ms);
                {
                    // The text is stored before the selection is taken, so a request that follows
                    // the change of owner finds it.
                    std::lock_guard lock(mutex_);
                    kept_ = answer.bytes;
                }
                xcb_connection_t* c = connection_->get();
                xcb_set_selection_owner(c, window_, clipboard_, XCB_CURRENT_TIME);
                // The answer comes only after the ownership changed: whoever asked may end on
                // receiving it, and the text must have its new owner by then.
                reply(request, request.property);
            });
            return;
        }
        std::lock_guard lock(mutex_);
        if (request.selection == clipboard_ && request.target == utf8_) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                utf8_, 8, std::uint32_t(kept_.size()), kept_.data());
            reply(request, request.property);
        } else if (request.selection == clipboard_ && request.target == targets_) {
            // Text is the one kind of content kept here, so the list has a single atom.
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                XCB_ATOM_ATOM, 32, 1, &utf8_);
            reply(request, request.property);
        } else {
            // No property in the reply means a refusal; without a reply the requestor would wait
            // until its own time limit.
            reply(request, XCB_ATOM_NONE);
        }
    }
    // Called from the event thread and from the worker; xcb allows both to use one connection at a
    // time.
    void reply(const xcb_selection_request_event_t& request, xcb_atom_t property) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.time = request.time;
        notify.property = property;
        xcb_send_event(connection_->get(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(connection_->get());
    }

    std::unique_ptr<x11::X11Connection> connection_;
    x11::SelectionConversions conversions_;
    bool silent_;
    xcb_atom_t clipboard_, utf8_, targets_, saveTargets_;
    xcb_window_t window_;
    std::mutex mutex_;
    std::string kept_;
    std::atomic<bool> asked_{false};
    std::thread worker_;
    std::unique_ptr<x11::X11EventThread> events_;
};

std::string xclip(const std::string& target) {
    const auto run = test::runTool({"xclip", "-selection", "clipboard", "-o", "-t", target});
    // A failure comes back as text that no expected value equals, so the comparison fails and
    // prints what xclip said.
    return run.status == 0 ? run.output : "<xclip failed: " + run.output + ">";
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    // Sorted so that tests can compare the set of targets without depending on the order in which
    // an owner lists them.
    std::sort(out.begin(), out.end());
    return out;
}

// Waits until the count has moved by `by` from `from`.
bool countReaches(platform::Pasteboard& pasteboard, std::int64_t target) {
    // Waits up to 200 times 10 ms, about 2 s. A count past the target gives false, not true: with
    // a target of 5, a jump to 6 means that one copy was counted twice.
    for (int i = 0; i < 200; ++i) {
        if (pasteboard.changeCount() >= target) {
            return pasteboard.changeCount() == target;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("NEREVO_TEST_DESKTOP")) {
            GTEST_SKIP() << "runs on a display of its own (scripts/with-test-service.sh)";
        }
    }
    platform::fake::TemporaryDirectory folder;
};

const std::string kPng = "\x89PNG\r\n\x1a\n" + std::string(300 * 1024, 'p'); // served incrementally

} // namespace

TEST_F(Clipboard, TypesAndReadsOfAnotherClientsClipboard) {
    auto pasteboard = x11::createPasteboard();
    const TestClient owner({{"UTF8_STRING", "今天买了贵州茅台"},
                            {"image/png", kPng},
                            {"text/html", std::string("\xFF\xFE<\0b\0>\0", 8)},
                            {"STRING", "caf\xe9"},
                            {"application/x-other", "?"}},
                           {});
    const auto types = pasteboard->types();
    ASSERT_TRUE(types);
    // Known targets get their general names and an unknown one keeps its own, in the owner's
    // order. TARGETS was in the owner's list but is no content, so it does not appear.
    EXPECT_EQ(*types,
              (std::vector<std::string>{"public.utf8-plain-text", "public.png", "public.html",
                                        "public.plain-text", "application/x-other"}));
    EXPECT_EQ(pasteboard->string("public.utf8-plain-text", 1 << 20), "今天买了贵州茅台");
    // The limit is in bytes and the cut keeps characters whole: each of these takes three, so two
    // fit into 7 and the third would need 9.
    EXPECT_EQ(pasteboard->string("public.utf8-plain-text", 7), "今天");
    // STRING is Latin-1, where the single byte e9 is é; the result is UTF-8.
    EXPECT_EQ(pasteboard->string("public.plain-text", 100), "café");
    // The owner's 8 bytes are a byte order mark, ff fe, and three characters of two bytes each.
    // They come back as three characters without the mark.
    EXPECT_EQ(pasteboard->string("public.html", 100), "<b>");
    const auto png = pasteboard->data("public.png", 32 << 20);
    EXPECT_EQ(png.status, PasteboardStatus::ok);
    EXPECT_EQ(png.bytes, kPng);
    // One byte below the full size is refused as a whole: data() does not shorten, unlike string()
    // above.
    EXPECT_EQ(pasteboard->data("public.png", kPng.size() - 1).status, PasteboardStatus::tooLarge);
    EXPECT_EQ(pasteboard->data("public.tiff", 100).status, PasteboardStatus::missing);
    // Not only is this target not offered, no client is likely to have made an atom of that name,
    // and the answer is still the plain missing.
    EXPECT_EQ(pasteboard->data("never-an-atom-here", 100).status, PasteboardStatus::missing);
}

TEST_F(Clipboard, EachNewOwnerIsOneChangeAndLargeTargetsStopAtTheLimit) {
    auto pasteboard = x11::createPasteboard();
    const std::int64_t start = pasteboard->changeCount();
    // Each change is told as it comes, with the count that has it.
    std::atomic<int> told{0};
    // Both are atomic because the callback is given no queue to run on and may come on another
    // thread than the test's.
    std::atomic<std::int64_t> countWhenTold{0};
    platform::CancelToken observing = pasteboard->observeChanges([&] {
        countWhenTold = pasteboard->changeCountSoFar();
        ++told;
    });
    ASSERT_FALSE(observing.isEmpty());
    for (int i = 1; i <= 2; ++i) { // the same text twice: two copies
        const fs::path text = folder.path() / "text";
        std::ofstream(text) << "600519";
        // xclip stays in the background to serve it: only its own exit is waited for.
        ASSERT_EQ(test::runProgram({"xclip", "-selection", "clipboard", "-i", text.string()}), 0);
        EXPECT_TRUE(countReaches(*pasteboard, start + i));
        EXPECT_EQ(told, i);
        EXPECT_EQ(countWhenTold, start + i);
    }
    EXPECT_EQ(pasteboard->string("public.utf8-plain-text", 100), "600519");
    observing.cancel();

    // 40 MiB from xclip comes incrementally; it is refused at the 32 MiB limit.
    const fs::path big = folder.path() / "big.png";
    std::ofstream(big) << std::string(40 << 20, 'b');
    ASSERT_EQ(test::runProgram(
                  {"xclip", "-selection", "clipboard", "-t", "image/png", "-i", big.string()}),
              0);
    EXPECT_TRUE(countReaches(*pasteboard, start + 3));
    // The count above still moved on to start + 3, so cancelling ends the notices but not the
    // counting.
    EXPECT_EQ(told, 2); // not after the cancel
    const auto began = std::chrono::steady_clock::now();
    // The time limit of 5 s is longer than the 3 s allowed below, so an answer within them comes
    // from the size and not from running out of time.
    EXPECT_EQ(pasteboard->data("public.png", 32 << 20, 5s).status, PasteboardStatus::tooLarge);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
}

TEST_F(Clipboard, ASilentOwnerTimesOutInBound) {
    auto pasteboard = x11::createPasteboard();
    TestClient silent({{"UTF8_STRING", "never"}},
                      {.silent = true, .ownNow = true, .onCopy = std::nullopt});
    auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(pasteboard->types());
    const auto first = std::chrono::steady_clock::now() - began;
    // Both ends matter: an answer before 290 ms would mean that the owner was hardly given a
    // chance, and one after 800 ms that the wait is not bounded.
    EXPECT_GE(first, 290ms);
    EXPECT_LT(first, 800ms);
    // Until the content changes, the owner is not asked again.
    began = std::chrono::steady_clock::now();
    EXPECT_EQ(pasteboard->data("public.utf8-plain-text", 100).status, PasteboardStatus::timedOut);
    // The time is measured over this call and the one above together, so neither may wait for the
    // silent owner again.
    EXPECT_FALSE(pasteboard->snapshot(platform::systemClock()).complete);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 100ms);
}

TEST_F(Clipboard, ASyntheticCopyGivesTheTextAndTheEarlierClipboardIsServedBack) {
    auto pasteboard = x11::createPasteboard();
    auto keys = x11::createKeyPoster();
    platform::fake::ManualMainQueue main;
    platform::fake::FakeWorkspace workspace(main);
    // The front program exists only in the fake workspace; the window that really gets the keys is
    // the editor's, which has the display's focus.
    workspace.bringToFront({4321, "org.example.Editor", "Editor", false, false});
    ClipboardFallback fallback(*pasteboard, *keys, workspace);

    const Answers earlier = {
        {"UTF8_STRING", "earlier text"}, {"image/png", kPng}, {"text/html", "<i>earlier</i>"}};
    auto earlierOwner = std::make_unique<TestClient>(earlier, TestClient::Options{});
    // Made after the earlier owner and with ownNow off, so the clipboard keeps the earlier content
    // until Ctrl+C reaches this window.
    TestClient editor({}, {.ownNow = false, .onCopy = Answers{{"UTF8_STRING", "选中的文字"}}});

    // The result is the editor's text, but by the time the call returns the clipboard has to hold
    // the earlier content again, which the rest of the case reads with xclip.
    const auto result = fallback.copySelection(false, 1s);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "选中的文字");
    earlierOwner.reset(); // the earlier owner is gone: what xclip reads now is served here

    // The three earlier targets are joined by MULTIPLE, TARGETS and TIMESTAMP, which the serving
    // side adds itself. The test clients list only TARGETS, which is how the later check tells the
    // two owners apart.
    EXPECT_EQ(lines(xclip("TARGETS")),
              (std::vector<std::string>{"MULTIPLE", "TARGETS", "TIMESTAMP", "UTF8_STRING",
                                        "image/png", "text/html"}));
    EXPECT_EQ(xclip("UTF8_STRING"), "earlier text");
    EXPECT_EQ(xclip("image/png"), kPng);
    EXPECT_EQ(xclip("text/html"), "<i>earlier</i>");
    const auto snapshot = pasteboard->snapshot(platform::systemClock());
    ASSERT_TRUE(snapshot.complete);
    ASSERT_EQ(snapshot.items.size(), 1u);
    // The three kinds of content belong to one item, as they are forms of the same copy.
    EXPECT_EQ(snapshot.items[0].data.size(), 3u);

    // The editor copies again: it owns the clipboard, and nothing is served from here.
    editor.own({{"UTF8_STRING", "again"}}, XCB_CURRENT_TIME);
    EXPECT_EQ(lines(xclip("TARGETS")), (std::vector<std::string>{"TARGETS", "UTF8_STRING"}));
    EXPECT_EQ(xclip("UTF8_STRING"), "again");
}

TEST_F(Clipboard, ClearAndWriteAndTheHandOverAtExit) {
    // Destroying the pasteboard is what hands its content over, so the time of the reset is the
    // time a program would need to end.
    const auto timedExit = [](std::unique_ptr<platform::Pasteboard>& pasteboard) {
        const auto began = std::chrono::steady_clock::now();
        pasteboard.reset();
        return std::chrono::steady_clock::now() - began;
    };
    {
        auto pasteboard = x11::createPasteboard();
        ASSERT_TRUE(pasteboard->write({{{{"public.utf8-plain-text", "mine"}}}}));
        EXPECT_EQ(xclip("UTF8_STRING"), "mine");
        EXPECT_TRUE(pasteboard->clear());
        // An empty list is a successful answer, unlike the missing value that a silent owner
        // leaves.
        EXPECT_EQ(pasteboard->types(), std::vector<std::string>{});
        // Without a clipboard manager the content ends with the process, at once.
        ASSERT_TRUE(pasteboard->write({{{{"public.utf8-plain-text", "gone"}}}}));
        // With no manager to ask there is nothing to wait for, hence the tight limit of 200 ms.
        EXPECT_LT(timedExit(pasteboard), 200ms);
        EXPECT_NE(test::runTool({"xclip", "-selection", "clipboard", "-o"}).status, 0);
    }
    {
        TestManager manager(false);
        auto pasteboard = x11::createPasteboard();
        ASSERT_TRUE(pasteboard->write({{{{"public.utf8-plain-text", "kept"}}}}));
        EXPECT_LT(timedExit(pasteboard), 1s);
        EXPECT_TRUE(manager.asked());
        // The pasteboard no longer exists here, so this text can only come from the manager, which
        // read it while the pasteboard was still being destroyed.
        EXPECT_EQ(xclip("UTF8_STRING"), "kept");
    }
    {
        TestManager silent(true);
        auto pasteboard = x11::createPasteboard();
        ASSERT_TRUE(pasteboard->write({{{{"public.utf8-plain-text", "waits"}}}}));
        const auto took = timedExit(pasteboard);
        EXPECT_TRUE(silent.asked());
        // The exit waits for the manager's answer but not without end: it gives up between 900 and
        // 1200 ms, so a manager that hangs cannot keep the program from ending.
        EXPECT_GE(took, 900ms);
        EXPECT_LT(took, 1200ms);
    }
}
