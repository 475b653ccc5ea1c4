// What the pairing window shows for each engine state, its lists, sizes, fitting, countdown and
// input checks, decided without a window.

#include "remote/ui/PairingWindowModel.h"

#include "remote/ui/PairingTexts.h"
#include "remote/ui/PairingWindowControls.h"
#include "support/QtTestApp.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::PairingWindowModel;
using namespace std::chrono_literals;
namespace Texts = nerevo::PairingTexts;
using State = RemotePairingState;

namespace {

// The flag `pairing` says whether that computer's pairing entrance is open. It decides whether the
// peer counts as pairable, may stay selected, and which tooltip it gets.
Peer peer(std::string id, std::string name, bool pairing, std::string platform = "mac") {
    Peer p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.pairing = pairing;
    p.platform = std::move(platform);
    return p;
}

// Deadlines in these tests are offsets from this fixed instant, and it is also handed in as the
// current time, so the countdown texts come out exact however slowly a test runs.
const TimePoint now = TimePoint{} + 1000h;

// A baseline with no peers, record, notice or open code; each test adds what it is about. Mode 0
// leads to the automatic face and mode 1 to the manual one. The own id matches the "self" entry
// that tests put among the peers.
PresentationInput input(State state, int mode = 0) {
    PresentationInput in;
    in.state = std::move(state);
    in.mode = mode;
    in.ownId = "self";
    in.now = now;
    return in;
}

} // namespace

TEST(PairingPresentation, DiscoverySummaryCountsOthersAndOpenEntrances) {
    // This computer has its entrance open on purpose: counting it by mistake would turn
    // "searching" into one pairable computer.
    const Peer self = peer("self", "本机", true);
    struct Row {
        std::vector<Peer> peers;
        std::string text;
    };
    // The third row holds four entries, but self is left out, which leaves two open and one
    // closed. The closed count appears only beside open ones; when all three are closed the
    // sentence changes altogether.
    const std::vector<Row> rows{
        {{}, "正在搜寻附近的电脑…"},
        {{self}, "正在搜寻附近的电脑…"},
        {{self, peer("a", "A", true), peer("b", "B", true), peer("c", "C", false)},
         "已发现 2 台可配对电脑（1 台未打开配对入口）"},
        {{peer("a", "A", true), peer("b", "B", true), peer("c", "C", true)},
         "已发现 3 台可配对电脑"},
        {{peer("a", "A", false), peer("b", "B", false), peer("c", "C", false)},
         "已发现 3 台电脑，但都未打开配对入口"},
    };
    for (const Row& row : rows) {
        auto in = input(State::Idle{});
        in.peers = row.peers;
        const Presentation out = present(in);
        EXPECT_EQ(out.autoStatus, (InkText{row.text, Ink::textSecondary})) << row.text;
        EXPECT_EQ(out.face, Face::automatic);
        EXPECT_EQ(out.subtitle,
                  (InkText{std::string(Texts::subtitleUnpaired), Ink::textSecondary}));
        EXPECT_TRUE(out.modeChoiceVisible);
        EXPECT_FALSE(out.actionRowVisible);
    }

    // When no search can run, the summary says why instead of "searching", once: the same text
    // in the status line below it goes.
    const std::string problem = "本机没有运行局域网发现服务（avahi-daemon）…";
    auto in = input(State::Idle{});
    in.discoveryProblem = problem;
    in.status = {problem, Ink::textSecondary};
    auto out = present(in);
    EXPECT_EQ(out.autoStatus, (InkText{problem, Ink::danger}));
    // The status input carries the very text the summary now shows, and it is dropped so that the
    // window doesn't say it twice.
    EXPECT_EQ(out.status, InkText{});
    in.mode = 1; // the summary is hidden there: the status line keeps it
    EXPECT_EQ(present(in).status, (InkText{problem, Ink::textSecondary}));
    in.mode = 0;
    // The problem is still set at this point. A peer in the list outranks it, and the summary
    // returns to its neutral colour.
    in.peers = {peer("a", "A", true)}; // a peer known from before still counts
    EXPECT_EQ(present(in).autoStatus, (InkText{"已发现 1 台可配对电脑", Ink::textSecondary}));
}

TEST(PairingPresentation, HandshakeStatesShowTheCheckCodeSection) {
    // A missing `code` means that the check code is hidden, and a missing `cancelTitle` that there
    // is no cancel button to name.
    struct Row {
        State state;
        std::string title;
        std::optional<std::string> code;
        std::string text;
        bool confirm, cancel;
        std::optional<std::string> cancelTitle;
    };
    const std::vector<Row> rows{
        {State::ResponderPendingApproval{"书房", "123 456", true}, "书房 请求配对", "123 456",
         "对方请求配对，核对下方核对码是否与对方屏幕一致。", true, true, "拒绝"},
        // A typed code is only proved by the finish: nothing claims it verified, and the check
        // code shows as in automatic mode.
        {State::ResponderPendingApproval{"书房", "123 456", false}, "书房 请求配对", "123 456",
         "核对下方核对码是否与对方屏幕一致；同意后将验证对方输入的配对码。", true, true, "拒绝"},
        {State::ResponderAwaitingFinish{"书房", "123 456"}, "已同意 书房 配对", std::nullopt,
         "已同意，等待对方完成配对…", false, false, std::nullopt},
        {State::InitiatorAwaitingFingerprint{"书房", "654 321", true}, "等待 书房 同意", "654 321",
         "与 书房 的核对码已生成，请与对方屏幕核对。", false, true, "取消"},
        {State::InitiatorAwaitingFingerprint{"书房", "654 321", false}, "等待 书房 同意", "654 321",
         "与 书房 的核对码已生成，请与对方屏幕核对。", false, true, "取消"},
    };
    for (const Row& row : rows) {
        // A handshake takes over the window in either mode, so the mode must not change any of
        // these fields.
        for (int mode : {0, 1}) {
            const Presentation out = present(input(row.state, mode));
            SCOPED_TRACE(row.title);
            EXPECT_EQ(out.face, Face::checkCode);
            EXPECT_EQ(out.requestTitle, row.title);
            EXPECT_EQ(out.requestCode, row.code);
            EXPECT_EQ(out.requestCodeVisible, row.code.has_value());
            EXPECT_EQ(out.fingerprintText, row.text);
            EXPECT_EQ(out.confirmVisible, row.confirm);
            EXPECT_EQ(out.cancelVisible, row.cancel);
            EXPECT_EQ(out.cancelTitle, row.cancelTitle);
            // The action row is there exactly when it has a button to hold; after approval both
            // are gone and so is the row.
            EXPECT_EQ(out.actionRowVisible, row.confirm || row.cancel);
        }
    }
    // The summary is filled in as well, although the check code face is the one being shown.
    EXPECT_EQ(present(input(State::InitiatorAwaitingFingerprint{"书房", "1", true})).autoStatus,
              (InkText{"与对方屏幕核对核对码，等待对方同意…", Ink::textSecondary}));
}

TEST(PairingPresentation, CodeFailureAndPairedFaces) {
    // 599.7 seconds are cut to 599, which is 9 minutes and 59 seconds. Rounding would show 10:00.
    auto code = present(input(State::ResponderCode{"042917", now + 599700ms}, 1));
    EXPECT_EQ(code.face, Face::manual);
    EXPECT_EQ(code.localCode, "042917");
    EXPECT_EQ(code.countdown, "剩余 09:59 秒");

    // This side's own attempt failed or gave way while its code window runs: the code stays and
    // counts down; in a handshake, or without a window, nothing is shown for it.
    const State::ResponderCode open{"042917", now + 300s};
    struct Row {
        State state;
        bool shown;
    };
    // Each state is combined with the same open code window. The failed and the idle state still
    // show the code; the two handshake states hide it even though the window has 300 seconds left.
    for (const Row& row : {Row{State::Failed{"配对码不对或已失效，请在对方电脑上重新获取。"}, true},
                           Row{State::Idle{}, true},
                           Row{State::InitiatorAwaitingFingerprint{"书房", "1", false}, false},
                           Row{State::ResponderAwaitingFinish{"书房", "1"}, false}}) {
        SCOPED_TRACE(std::string(row.state.logName()));
        auto in = input(row.state, 1);
        in.openCode = open;
        // The helper and the full presentation are checked against the same row, so the two can't
        // come to disagree on whether a code is in play.
        EXPECT_EQ(codeInPlay(row.state, open), row.shown ? std::optional(open) : std::nullopt);
        const auto out = present(in);
        EXPECT_EQ(out.localCode, row.shown ? std::optional<std::string>("042917") : std::nullopt);
        EXPECT_EQ(out.countdown,
                  row.shown ? std::optional<std::string>("剩余 05:00 秒") : std::nullopt);
        EXPECT_EQ(codeInPlay(row.state, std::nullopt), std::nullopt);
    }
    // The state's own code wins over a window read a moment apart.
    EXPECT_EQ(codeInPlay(State::ResponderCode{"111111", now + 1s}, open)->code, "111111");

    // A failure is red in the summary, and in the status line only on the manual face.
    for (int mode : {0, 1}) {
        auto in = input(State::Failed{"对方拒绝了配对"}, mode);
        in.status = {"正在连接 书房…", Ink::textSecondary};
        const auto out = present(in);
        EXPECT_EQ(out.autoStatus, (InkText{"对方拒绝了配对", Ink::danger}));
        // The older progress line disappears in both modes. The manual face puts the failure in
        // its place, while the automatic one leaves the line empty because the summary already
        // carries the failure.
        EXPECT_EQ(out.status, (mode == 1 ? InkText{"对方拒绝了配对", Ink::danger} : InkText{}));
    }

    // The paired face, whatever the pairing state says.
    auto in = input(State::ResponderPendingApproval{"别人", "1", true});
    RemotePairRecord record;
    record.peerName = "书房";
    record.lastEndpoint = "192.168.1.20:25181";
    in.paired = record;
    in.pairedStatusText = "连接状态：已发现 书房（192.168.1.20:25181）。";
    in.pairedStatusIsSuccess = true;
    in.unpairNotice = "已解除配对。";
    const auto paired = present(in);
    EXPECT_EQ(paired.face, Face::paired);
    EXPECT_FALSE(paired.modeChoiceVisible);
    EXPECT_FALSE(paired.actionRowVisible);
    EXPECT_EQ(paired.subtitle, (InkText{"已与 书房 配对。", Ink::success}));
    EXPECT_EQ(paired.pairedLabel, "已配对：书房。");
    EXPECT_EQ(paired.addressField, "192.168.1.20:25181");
    EXPECT_TRUE(paired.clearsUnpairNotice);
    EXPECT_EQ(paired.status, (InkText{in.pairedStatusText, Ink::success}));
    // There is no discovery summary at all on the paired face, rather than an empty one.
    EXPECT_FALSE(paired.autoStatus);
    record.lastEndpoint.reset();
    // The input holds its own copy of the record, so the change has to be assigned again. A record
    // without an endpoint gives an empty address text.
    in.paired = record;
    EXPECT_EQ(present(in).addressField, "");

    // `paired` without a record yet: the face of the mode with the subtitle naming the peer.
    const auto justPaired = present(input(State::Paired{"书房"}, 1));
    EXPECT_EQ(justPaired.face, Face::manual);
    EXPECT_EQ(justPaired.subtitle, (InkText{"已与 书房 配对。", Ink::success}));
}

TEST(PairingPresentation, NoticesFillOnlyWhatIsFree) {
    auto in = input(State::Idle{});
    // A notice goes into the status line while the state is idle. Once a code is being offered,
    // the same notice stays out and the line is empty.
    in.notice = std::string(RemoteEngine::yieldNotice);
    EXPECT_EQ(present(in).status.text, RemoteEngine::yieldNotice);
    in.state = State::ResponderCode{"042917", now + 10s};
    EXPECT_EQ(present(in).status.text, "");

    in = input(State::Idle{});
    in.unpairNotice = "已解除配对。";
    EXPECT_EQ(present(in).status, (InkText{"已解除配对。", Ink::textSecondary}));
    in.status = {"正在连接 书房…", Ink::textSecondary};
    // An unpair notice doesn't push out a line that is already there; the cases below are the two
    // exceptions.
    EXPECT_EQ(present(in).status.text, "正在连接 书房…");

    // The progress notice of an unpair gives way to its outcome.
    in = input(State::ResponderCode{"042917", now + 10s});
    in.unpairNotice = "正在通知对方解除配对…";
    const auto progress = present(in);
    EXPECT_TRUE(progress.statusShowsUnpairNotice);
    // The output is fed back as the next input, as a window does when it refreshes. The flag
    // records that the line came from an unpair notice; without it, "正在通知…" would count as an
    // ordinary line and block the outcome.
    in.status = progress.status;
    in.statusShowsUnpairNotice = true;
    in.unpairNotice = "已解除配对。";
    EXPECT_EQ(present(in).status.text, "已解除配对。");

    // The paired face's last line does not stay once the pairing is gone: the unpair notice
    // takes its place.
    in = input(State::ResponderCode{"042917", now + 10s}, 1);
    in.status = {"已改为自动发现。", Ink::textSecondary};
    // The face shown before this refresh decides. A line written on the paired face is stale once
    // the manual face replaces it, whereas the same line written on the manual face is kept.
    in.shownFace = Face::paired;
    in.unpairNotice = "已在本机解除；暂时联系不到对方。对方下次上线后会自动同步。";
    EXPECT_EQ(present(in).status, (InkText{in.unpairNotice, Ink::textSecondary}));
    in.shownFace = Face::manual; // a line of this face stays
    EXPECT_EQ(present(in).status, in.status);
}

TEST(PairingPeerList, OrderSelectionAndSignature) {
    nerevo::test::qtApp<QApplication>();
    const auto order = localizedNameOrder();
    // The input order differs from the expected one on purpose. Alpha would come first by name but
    // is closed, so it goes last. The twins differ only in case, so they count as equal and keep
    // the order in which they arrive.
    const std::vector<Peer> peers{peer("p10", "Mac 10", true), peer("alpha", "Alpha", false),
                                  peer("self", "本机", true),  peer("p2", "mac 2", true),
                                  peer("zeta", "Zeta", true),  peer("twin1", "Twin", true),
                                  peer("twin2", "twin", true)};
    const auto listing = listPeers(peers, "self", std::string("alpha"), order);
    // Ready first, "…2" before "…10" whatever the case, equal names in the engine's order; this
    // computer is never listed; a closed peer cannot stay selected.
    EXPECT_EQ(listing.ids,
              (std::vector<std::string>{"p2", "p10", "twin1", "twin2", "zeta", "alpha"}));
    EXPECT_FALSE(listing.selected);
    // With nothing selected the signature ends at its "#". Selecting zeta changes it although the
    // rows are the same, so comparing signatures also catches a changed selection.
    EXPECT_TRUE(listing.signature.ends_with("#"));

    const auto picked = listPeers(peers, "self", std::string("zeta"), order);
    EXPECT_EQ(picked.selected, "zeta");
    EXPECT_NE(picked.signature, listing.signature);
    // Equal input gives an equal signature, which is what makes an unchanged list recognisable.
    EXPECT_EQ(listPeers(peers, "self", std::string("zeta"), order).signature, picked.signature);
    auto closed = peers;
    // Index 4 is zeta, which was accepted as the selection just above. Closing its entrance is
    // enough to lose it.
    closed[4].pairing = false;
    EXPECT_FALSE(listPeers(closed, "self", std::string("zeta"), order).selected);
    EXPECT_EQ(listPeers({}, "self", std::nullopt, order).signature, "#");

    // The platform is compared without regard to case but as a whole word: "WIN" matches and
    // "win10" falls back to the laptop, as an empty platform does.
    EXPECT_EQ(peerIcon("WIN"), PeerIcon::windowPanes);
    for (const char* other : {"win10", "mac", "", "linux"}) {
        EXPECT_EQ(peerIcon(other), PeerIcon::laptop) << other;
    }
    EXPECT_EQ(peerTooltip(peer("a", "书房", true)), "点击与「书房」配对");
    EXPECT_EQ(peerTooltip(peer("a", "书房", false)),
              "「书房」还没打开配对入口，先让对方打开配对窗口");
}

TEST(PairingPeerList, RowStyleIsAFunctionOfThreeFlags) {
    struct Row {
        bool available, hovering, chosen;
        PeerRowStyle style;
    };
    // The flags rank in the order they are declared. An unavailable row ignores the other two,
    // hovering wins over chosen, and chosen matters only for an open row at rest.
    const std::vector<Row> rows{
        {false, false, false, {"书房（未打开配对入口）", Ink::textFaint, false, Ink::clear}},
        {false, true, true, {"书房（未打开配对入口）", Ink::textFaint, false, Ink::clear}},
        {true, true, false, {"书房", Ink::primaryHover, true, Ink::primaryHover}},
        {true, true, true, {"书房", Ink::primaryHover, true, Ink::primaryHover}},
        {true, false, true, {"书房", Ink::paperAccent, true, Ink::paperAccent}},
        {true, false, false, {"书房", Ink::textBody, true, Ink::textSecondary}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(peerRowStyle("书房", row.available, row.hovering, row.chosen), row.style)
            << row.available << row.hovering << row.chosen;
    }
}

TEST(PairingAddressList, PiecesAndSignature) {
    // The two addresses are separated by two spaces, and no empty piece may come out between them.
    EXPECT_EQ(addressPieces("192.168.1.7:25181  10.0.0.2:25181"),
              (std::vector<std::string>{"192.168.1.7:25181", "10.0.0.2:25181"}));
    EXPECT_EQ(addressSignature(addressPieces("192.168.1.7:25181  10.0.0.2:25181")),
              "192.168.1.7:25181|10.0.0.2:25181");
    // A dash standing in for the port keeps its address in the list; a dash on its own is no
    // address and gives an empty list.
    EXPECT_EQ(addressPieces("192.168.1.7:—"), (std::vector<std::string>{"192.168.1.7:—"}));
    EXPECT_TRUE(addressPieces("—").empty());
    EXPECT_TRUE(addressPieces("").empty());
}

TEST(PairingSizes, FontsAndLengthsFollowTheScale) {
    // Scales below a half are raised to 0.5, and 1.25 passes through unchanged. The last two
    // checks rely on this limit as well.
    EXPECT_EQ(windowScale(0.3), 0.5);
    EXPECT_EQ(windowScale(1.25), 1.25);
    EXPECT_EQ(sizes(1.15).linkFont, 12.5);
    EXPECT_EQ(sizes(1.3).sectionHeaderHeight, 47);
    const Sizes z = sizes(1.25);
    // Font sizes come out on half points, such as 21.5 and 42.5, so the text doesn't take
    // arbitrary fractional sizes at odd scales.
    EXPECT_EQ(z.titleFont, 21.5);
    EXPECT_EQ(z.requestCodeFont, 42.5);
    EXPECT_EQ(z.linkFont, 14);
    EXPECT_EQ(z.hintWidth, 775);
    EXPECT_EQ(z.modeChoiceFont, 14.5);
    // The requested 0.3 becomes 0.5, and half of 700 x 472 is 350 x 236. The minimum shrinks in
    // the same way, from 640 x 380 to 320 x 190.
    EXPECT_EQ(initialSize(windowScale(0.3)), (UISize{350, 236}));
    EXPECT_EQ(initialMinimum(windowScale(0.3)), (UISize{320, 190}));
}

TEST(PairingFitting, WidthHeightMinimumAndPlace) {
    // The frame being fitted has the default size at scale 1, so any other width or height in a
    // row comes from its screen, scale or content.
    const UIRect frame{100, 100, 700, 472};
    struct Row {
        UIRect screen;
        double scale, content;
        double width, height;
        UISize minimum;
    };
    // A screen 600 wide leaves 552 for the window, and the minimum width drops with it from 640 to
    // 552, since a minimum wider than the window couldn't be kept. At scale 1.25 the default 700 x
    // 472 grows to 875 x 590, and content of 100 doesn't make it any smaller.
    const std::vector<Row> rows{
        {{0, 0, 1440, 900}, 1, 300, 700, 472, {640, 380}},
        {{0, 0, 600, 900}, 1, 300, 552, 472, {552, 380}},
        {{0, 0, 1440, 400}, 1, 1000, 700, 380, {640, 380}},
        {{0, 0, 2560, 1600}, 1.25, 100, 875, 590, {800, 475}},
        // 600 + 52 x 1.25 = 665, on the 5-point grid.
        {{0, 0, 2560, 1600}, 1.25, 600, 875, 665, {800, 475}},
    };
    for (const Row& row : rows) {
        // The content height is handed over in two halves; the expected heights depend on their
        // sum.
        const Fit f = fit(row.screen, row.scale, row.content / 2, row.content / 2, frame);
        EXPECT_EQ(f.frame.width, row.width) << row.screen.width;
        EXPECT_EQ(f.frame.height, row.height) << row.screen.height;
        EXPECT_EQ(f.minimum, row.minimum);
        // The label gets the window's width less 56 scaled points: 700 - 56 = 644 at scale 1, and
        // 875 - 70 = 805 at 1.25.
        EXPECT_EQ(f.labelWidth, row.width - 56 * row.scale);
    }
    // The top edge stays where it fits; a window off the screen comes back inside it.
    const Fit kept = fit(UIRect{0, 0, 1440, 900}, 1, 200, 200, {100, 300, 700, 472});
    // The y coordinate is the bottom edge and grows upwards, so the top is at 300 + 472 = 772.
    // Keeping that top with an unchanged height leaves the frame where it was.
    EXPECT_EQ(kept.frame, (UIRect{100, 772 - 472, 700, 472}));
    const Fit back = fit(UIRect{0, 0, 1440, 900}, 1, 200, 200, {-300, 1200, 700, 472});
    // The top would be at 1672 on a screen 900 high, so it comes down to 900 and y becomes 428.
    // The left edge moves from -300 to 0.
    EXPECT_EQ(back.frame, (UIRect{0, 900 - 472, 700, 472}));
    const Fit right = fit(UIRect{0, 0, 1440, 900}, 1, 200, 200, {1300, -400, 700, 472});
    // The right edge would reach 2000; holding it at 1440 puts x at 740. The bottom edge rises
    // from -400 to 0.
    EXPECT_EQ(right.frame, (UIRect{740, 0, 700, 472}));
    // No screen: 1920 x 1080 at the origin.
    EXPECT_EQ(fit(std::nullopt, 1, 0, 0, frame).frame.width, 700);
}

TEST(PairingCountdown, TruncatedSecondsNeverBelowZero) {
    EXPECT_EQ(countdownText(now, now + 599500ms), "09:59 后换新");
    EXPECT_EQ(countdownText(now, now + 600s), "10:00 后换新");
    // Less than a whole second already reads as zero, and a deadline in the past stays at zero
    // instead of turning negative.
    EXPECT_EQ(countdownText(now, now + 900ms), "00:00 后换新");
    EXPECT_EQ(countdownText(now, now - 5s), "00:00 后换新");
    // The manual face words its countdown differently but cuts fractions in the same way.
    EXPECT_EQ(remainingText(now, now + 599700ms), "剩余 09:59 秒");
}

// The result is either the cleaned input or the sentence to show the user, and the expected value
// uses the same two alternatives.
TEST(PairingInput, ManualAddressAndCode) {
    struct Row {
        std::string address, code;
        std::variant<ManualInput, std::string> expected;
    };
    const auto ok = [](std::string code) { return ManualInput{"192.168.1.8:52845", code}; };
    // Full-width digits are turned into ASCII and outer blanks are trimmed. A space inside the
    // code is refused, and so are Arabic-Indic digits, which a general Unicode digit test would
    // let through. An address of blanks alone counts as missing even when the code is good.
    const std::vector<Row> rows{
        {"192.168.1.8:52845", "１２３４５６", ok("123456")},
        {" 192.168.1.8:52845\n", " 123456 ", ok("123456")},
        {"192.168.1.8:52845", "123 456", std::string(Texts::enterCode)},
        {"192.168.1.8:52845", "12345", std::string(Texts::enterCode)},
        {"192.168.1.8:52845", "١٢٣٤٥٦", std::string(Texts::enterCode)},
        {"192.168.1.8:52845", "12345a", std::string(Texts::enterCode)},
        {"  ", "123456", std::string(Texts::enterAddress)},
    };
    for (const Row& row : rows) {
        const auto checked = checkManualInput(row.address, row.code);
        // Comparing the alternatives first, with an assertion that ends the test, keeps the
        // std::get calls below from throwing on a mismatch.
        ASSERT_EQ(checked.index(), row.expected.index()) << row.code;
        if (const auto* input = std::get_if<ManualInput>(&checked)) {
            EXPECT_EQ(input->address, std::get<ManualInput>(row.expected).address);
            EXPECT_EQ(input->code, std::get<ManualInput>(row.expected).code);
        } else {
            EXPECT_EQ(std::get<std::string>(checked), std::get<std::string>(row.expected));
        }
    }
    EXPECT_EQ(copyableCode("042917"), "042917");
    // The dash is what the window shows when there is no code, so it must not reach the clipboard.
    EXPECT_EQ(copyableCode("—"), std::nullopt);
    EXPECT_EQ(copyableCode("١٢٣٤٥٦"), std::nullopt);
    // Grouping accepts a code that already has a space and gives back the bare six digits, unlike
    // the manual input check, which refuses it.
    EXPECT_EQ(groupedCode("123 456"), "123456");
    EXPECT_EQ(groupedCode("—"), std::nullopt);
}

TEST(PairingActions, OutcomeTexts) {
    using R = RemoteEngine::RemoteUnpairResult;
    EXPECT_EQ(unpairNoticeText(R::delivered), "已解除配对。");
    EXPECT_EQ(unpairNoticeText(R::unreachable),
              "已在本机解除；暂时联系不到对方。对方下次上线后会自动同步。");
    // The first flag says whether the address was taken, and its failure text shows the expected
    // form. The second matters after success and picks between automatic discovery and a fixed
    // address.
    EXPECT_EQ(addressUpdateText(true, true), "已改为自动发现。");
    EXPECT_EQ(addressUpdateText(true, false), "地址已更新，配对关系不变。");
    EXPECT_EQ(addressUpdateText(false, false), "地址格式不对，示例：192.168.1.8:52101");
    RemotePairRecord record;
    record.peerId = "peer";
    record.peerName = "书房";
    // The peer is matched by its id, and its closed entrance doesn't matter: for a computer that
    // is already paired, being discovered is enough.
    EXPECT_EQ(connectionStatusText(record, {peer("peer", "书房", false)}),
              (InkText{"连接状态：已发现 书房（自动发现）。", Ink::success}));
    // A peer that is not found is reported in the neutral colour, because the pairing itself is
    // still intact.
    EXPECT_EQ(connectionStatusText(record, {}),
              (InkText{"连接状态：配对记录正常；当前没发现 书房，请确认两台在同一网络。",
                       Ink::textSecondary}));
    // The id is cut to its first eight characters, and a missing id gives a dash instead of an
    // empty text.
    EXPECT_EQ(idPrefix(std::string("0123456789")), "01234567");
    EXPECT_EQ(idPrefix(std::nullopt), "-");
}
