/*
 * Turns snapshots of peers, pairing state, typed text and screen geometry into ready-to-apply
 * strings, inks, sizes and frames, keeping nothing between calls. The central path is present(),
 * which picks a face, fills the fields that face needs and draws on codeInPlay(), remainingText()
 * and discoverySummary() for the rest. What must survive from one run to the next, such as the
 * status text, its unpair-notice flag and the face shown, comes back in through PresentationInput.
 * fit() lays the window out at the width fitWidth() gives, so header and body heights have to be
 * measured at that width first.
 */
#include "remote/ui/PairingWindowModel.h"

#include "core/Utf8Text.h"
#include "remote/RemotePairingCode.h"
#include "remote/ui/PairingTexts.h"
#include "ui/base/SettingsLayoutMetrics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <type_traits>

namespace nerevo::PairingWindowModel {

namespace Texts = PairingTexts;
namespace Metrics = SettingsLayoutMetrics;

namespace {

double font(double nominal, double s) {
    return Metrics::snap(nominal, s);
}
// Each length is rounded by itself, so parts need not add up to a scaled whole: at 1.1, 8 and 6
// become 9 and 7, while 14 becomes 15.
double length(double nominal, double s) {
    return roundHalfAway(nominal * s);
}

// The pieces are views and need to live only for the call; the returned string owns its bytes.
std::string join(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (std::string_view piece : pieces) {
        text += piece;
    }
    return text;
}

// The pointers lead into the caller's vector and hold only while it is alive and unchanged. Input
// order is kept, which the stable sort in listPeers() relies on.
std::vector<const Peer*> othersThan(const std::vector<Peer>& peers, std::string_view ownId) {
    std::vector<const Peer*> others;
    for (const Peer& peer : peers) {
        if (peer.id != ownId) {
            others.push_back(&peer);
        }
    }
    return others;
}

// n whole seconds from now to the expiry, truncated and never below 0, as "mm:ss".
std::string minutesAndSeconds(TimePoint now, TimePoint expiresAt) {
    const double seconds = std::chrono::duration<double>(expiresAt - now).count();
    // The range test comes before the cast because converting a non-finite double to an integer is
    // undefined. A past expiry gives 0; 125.9 seconds gives 125, shown as "02:05".
    const long n = seconds < 1 || !std::isfinite(seconds) ? 0 : static_cast<long>(seconds);
    char text[32];
    // Minutes do not roll over into hours: 3700 seconds reads "61:40".
    std::snprintf(text, sizeof text, "%02ld:%02ld", n / 60, n % 60);
    return text;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so valid UTF-8 is assumed. A
// dash stored as three bytes counts once.
std::size_t codePoints(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

// The finite test is needed because std::max would pass a NaN or positive infinity through. Zero
// and negative requests become 0.5; there is no upper limit.
double windowScale(double requested) {
    return std::isfinite(requested) ? std::max(requested, 0.5) : 1.0;
}

Sizes sizes(double s) {
    Sizes z;
    z.scale = s;
    z.titleFont = font(17, s);
    z.subtitleFont = font(12, s);
    z.linkFont = font(11, s);
    z.modeChoiceFont = font(11.5, s);
    z.sectionIndexFont = font(10, s);
    z.sectionTitleFont = font(12, s);
    z.sectionDetailFont = font(11, s);
    z.sectionHeaderHeight = length(36, s);
    z.autoStatusFont = font(12, s);
    z.hintFont = font(11, s);
    z.hintWidth = length(620, s);
    z.localCodeFont = font(22, s);
    z.countdownFont = font(11, s);
    z.countdownWidth = length(84, s);
    z.manualFieldWidth = length(180, s);
    z.codeFieldWidth = length(96, s);
    z.addressButtonFont = font(12, s);
    z.requestTitleFont = font(18, s);
    z.requestCodeFont = font(34, s);
    z.fingerprintFont = font(11, s);
    z.fingerprintWidth = length(640, s);
    z.confirmFont = font(13, s);
    z.pairedFont = font(12, s);
    z.addressFieldFont = font(13, s);
    z.addressFieldWidth = length(220, s);
    z.statusFont = font(11, s);
    z.spacer8 = length(8, s);
    z.spacer6 = length(6, s);
    z.inset = Metrics::space28(s);
    z.bottomInset = Metrics::dialogInset(s);
    z.actionSpacing = Metrics::space20(s);
    z.actionInset = Metrics::space8(s);
    return z;
}

UISize initialSize(double s) {
    return Metrics::Pairing::defaultSize(0, false, s);
}

UISize initialMinimum(double s) {
    return Metrics::Pairing::windowSize(0, 0, s);
}

double fitWidth(std::optional<UIRect> visible, double s) {
    const UIRect r = visible.value_or(UIRect{0, 0, 1920, 1080});
    // The flag is true even without a visible frame, since the fallback rectangle above already
    // supplies a width.
    return Metrics::Pairing::contentWidth(r.width, true, s);
}

// Keeps the window's left and top edges where they are while its size changes, then moves it as
// far as needed to lie within the visible frame.
Fit fit(std::optional<UIRect> visible, double s, double header, double body,
        const UIRect& current) {
    const UIRect r = visible.value_or(UIRect{0, 0, 1920, 1080});
    Fit result;
    const double w = fitWidth(r, s);
    const double h = Metrics::Pairing::fittedHeight(r.height, true, s, header, body);
    // One inset comes off each side; the floor of 1 keeps the width positive when the insets use
    // up the content.
    result.labelWidth = std::max(1.0, w - 2 * Metrics::space28(s));
    result.minimum = Metrics::Pairing::windowSize(r.width, r.height, s);
    const double x0 = current.x;
    // With y measured upwards, the top edge is maxY(), so the new bottom is that less the new
    // height. A window at y 100, 500 high, growing to 700 gets -100 here, which the clamp below
    // raises to 0 on a screen starting at 0.
    const double y0 = current.maxY() - h;
    // The inner max covers a window larger than the screen, where the upper bound would fall below
    // the lower one: the window then sits at the left edge, and likewise at the bottom edge for y.
    const double x = std::min(std::max(x0, r.minX()), std::max(r.minX(), r.maxX() - w));
    const double y = std::min(std::max(y0, r.minY()), std::max(r.minY(), r.maxY() - h));
    result.frame = {x, y, w, h};
    return result;
}

PeerListing listPeers(const std::vector<Peer>& peers, std::string_view ownId,
                      std::optional<std::string> selected, const NameLess& nameLess) {
    PeerListing listing;
    for (const Peer* peer : othersThan(peers, ownId)) {
        listing.peers.push_back(*peer);
    }
    // Peers of equal readiness and name keep their incoming order, so the list does not shuffle
    // between runs. nameLess must be a strict weak ordering, as the sort requires.
    std::stable_sort(listing.peers.begin(), listing.peers.end(), [&](const Peer& a, const Peer& b) {
        if (a.pairing != b.pairing) {
            return a.pairing;
        }
        return nameLess(a.name, b.name);
    });
    // This has to precede the signature, which ends with the selected id; otherwise it would name
    // a selection the listing no longer has.
    if (selected && std::none_of(listing.peers.begin(), listing.peers.end(),
                                 [&](const Peer& p) { return p.id == *selected && p.pairing; })) {
        selected.reset();
    }
    for (const Peer& peer : listing.peers) {
        listing.ids.push_back(peer.id);
        if (!listing.signature.empty()) {
            listing.signature += "~";
        }
        listing.signature += join(
            {peer.id, "|", peer.name, "|", peer.platform, "|", peer.pairing ? "true" : "false"});
    }
    // Two peers with the first selected give "a|Ann|mac|true~b|Bob|win|false#a"; with no selection
    // the text ends in "#". The order of the peers is part of it too.
    listing.signature += "#" + selected.value_or("");
    listing.selected = std::move(selected);
    return listing;
}

// Only the exact name "win", in any case, gets the window icon; "windows" or an empty platform
// gets the laptop. The unsigned char parameter keeps bytes above 127 from reaching tolower as
// negative values.
PeerIcon peerIcon(std::string_view platform) {
    std::string lower(platform);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "win" ? PeerIcon::windowPanes : PeerIcon::laptop;
}

std::string peerTooltip(const Peer& peer) {
    if (peer.pairing) {
        return join({"点击与「", peer.name, "」配对"});
    }
    return join({"「", peer.name, "」还没打开配对入口，先让对方打开配对窗口"});
}

// The order of the tests is the precedence: a closed peer ignores hovering and choice, and
// hovering hides the chosen ink until the pointer leaves.
PeerRowStyle peerRowStyle(std::string_view name, bool available, bool hovering, bool chosen) {
    if (!available) {
        return {join({name, Texts::peerClosedSuffix}), Ink::textFaint, false, Ink::clear};
    }
    if (hovering) {
        return {std::string(name), Ink::primaryHover, true, Ink::primaryHover};
    }
    if (chosen) {
        return {std::string(name), Ink::paperAccent, true, Ink::paperAccent};
    }
    return {std::string(name), Ink::textBody, true, Ink::textSecondary};
}

// Pieces are separated by two spaces, so a single space stays inside its piece. "a  b    c" gives
// a, b and c: the four spaces produce an empty piece, which is dropped.
std::vector<std::string> addressPieces(std::string_view text) {
    std::vector<std::string> pieces;
    while (!text.empty()) {
        const std::size_t at = text.find("  ");
        const std::string_view piece = text.substr(0, at);
        if (!piece.empty() && piece != Texts::noCode) {
            pieces.emplace_back(piece);
        }
        if (at == std::string_view::npos) {
            break;
        }
        text.remove_prefix(at + 2);
    }
    return pieces;
}

// The separator depends on the signature being non-empty, which works because addressPieces()
// returns no empty pieces. An empty list gives an empty signature.
std::string addressSignature(const std::vector<std::string>& pieces) {
    std::string signature;
    for (const std::string& piece : pieces) {
        signature += (signature.empty() ? "" : "|") + piece;
    }
    return signature;
}

InkText discoverySummary(const std::vector<Peer>& peers, std::string_view ownId,
                         const std::optional<std::string>& problem) {
    const auto others = othersThan(peers, ownId);
    const std::size_t n = others.size();
    const auto k = static_cast<std::size_t>(
        std::count_if(others.begin(), others.end(), [](const Peer* p) { return p->pairing; }));
    // Tested first because with no other peers k equals n as well, and the next case would report
    // zero computers found. Once a peer is listed, the problem is not mentioned.
    if (n == 0) {
        // Not "searching" when no search can run.
        return problem ? InkText{*problem, Ink::danger} : InkText{std::string(Texts::searching)};
    }
    if (k == n) {
        return {"已发现 " + std::to_string(k) + " 台可配对电脑"};
    }
    // With three others and one of them open, this says 1 ready and 2 not open.
    if (k > 0) {
        return {"已发现 " + std::to_string(k) + " 台可配对电脑（" + std::to_string(n - k) +
                " 台未打开配对入口）"};
    }
    return {"已发现 " + std::to_string(n) + " 台电脑，但都未打开配对入口"};
}

std::string remainingText(TimePoint now, TimePoint expiresAt) {
    return join(
        {Texts::remainingPrefix, minutesAndSeconds(now, expiresAt), Texts::remainingSuffix});
}

std::string countdownText(TimePoint now, TimePoint expiresAt) {
    return minutesAndSeconds(now, expiresAt) + std::string(Texts::renewsSuffix);
}

std::optional<RemotePairingState::ResponderCode>
codeInPlay(const RemotePairingState& state,
           const std::optional<RemotePairingState::ResponderCode>& openCode) {
    using S = RemotePairingState;
    if (const auto* code = std::get_if<S::ResponderCode>(&state.value)) {
        return *code;
    }
    // Only these two states fall back to the open window; in the others a check code or a paired
    // state takes its place, so no code is returned.
    if (state.is<S::Failed>() || state.is<S::Idle>()) {
        return openCode;
    }
    return std::nullopt;
}

Presentation present(const PresentationInput& in) {
    using S = RemotePairingState;
    Presentation out;
    // The previous status carries over unless it was an unpair notice or belonged to the paired
    // face. Dropping the old notice here leaves the line empty, so the current one can fill it
    // further down.
    out.status = in.statusShowsUnpairNotice || in.shownFace == Face::paired ? InkText{} : in.status;
    // A stored pair record outranks the live state: the function returns from this block, and the
    // request, code and discovery fields stay absent.
    if (in.paired) {
        out.subtitle = {
            join({Texts::subtitlePairedPrefix, in.paired->peerName, Texts::subtitlePairedSuffix}),
            Ink::success};
        out.pairedLabel =
            join({Texts::pairedLabelPrefix, in.paired->peerName, Texts::pairedLabelSuffix});
        // An unknown endpoint becomes an empty string rather than an absent value, so the field is
        // emptied instead of keeping its old text.
        out.addressField = in.paired->lastEndpoint.value_or("");
        out.face = Face::paired;
        out.modeChoiceVisible = false;
        out.clearsUnpairNotice = true;
        out.status = {in.pairedStatusText,
                      in.pairedStatusIsSuccess ? Ink::success : Ink::textSecondary};
        return out;
    }
    out.subtitle = {std::string(Texts::subtitleUnpaired), Ink::textSecondary};
    out.modeChoiceVisible = true;
    const Face byMode = in.mode == 1 ? Face::manual : Face::automatic;
    out.face = byMode;
    // The branches are chosen at compile time because the state types have different members. A
    // state without a branch, such as Idle, keeps the face chosen by mode and leaves the request
    // fields absent.
    std::visit(
        [&](const auto& s) {
            using K = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<K, S::ResponderCode>) {
                // Shown below with a code window that outlives a failed attempt.
            } else if constexpr (std::is_same_v<K, S::ResponderPendingApproval>) {
                out.face = Face::checkCode;
                out.requestTitle = s.peerName + std::string(Texts::requestsPairingSuffix);
                // The check code shows on both screens whichever way the request came; a typed
                // code is proved only by the finish, so nothing is called verified here.
                out.requestCode = s.fingerprint;
                out.requestCodeVisible = true;
                out.fingerprintText =
                    std::string(s.autoMode ? Texts::compareAutomatic : Texts::compareManual);
                out.confirmVisible = true;
                out.cancelVisible = true;
                out.cancelTitle = std::string(Texts::reject);
            } else if constexpr (std::is_same_v<K, S::ResponderAwaitingFinish>) {
                // Approval is already given, so both buttons are hidden, and with them the action
                // row computed below.
                out.face = Face::checkCode;
                out.requestTitle = join({Texts::approvedPrefix, s.peerName, Texts::approvedSuffix});
                out.requestCodeVisible = false;
                out.fingerprintText = std::string(Texts::approvedWaiting);
                out.confirmVisible = false;
                out.cancelVisible = false;
            } else if constexpr (std::is_same_v<K, S::InitiatorAwaitingFingerprint>) {
                out.face = Face::checkCode;
                out.requestTitle = join({Texts::waitingPrefix, s.peerName, Texts::waitingSuffix});
                out.requestCode = s.fingerprint;
                out.requestCodeVisible = true;
                out.fingerprintText =
                    join({Texts::generatedPrefix, s.peerName, Texts::generatedSuffix});
                out.confirmVisible = false;
                out.cancelVisible = true;
                out.cancelTitle = std::string(Texts::cancel);
            } else if constexpr (std::is_same_v<K, S::Paired>) {
                // Reached only when no pair record was passed in: the subtitle reports the pairing
                // while the face still follows the mode.
                out.subtitle = {
                    join({Texts::subtitlePairedPrefix, s.peerName, Texts::subtitlePairedSuffix}),
                    Ink::success};
            } else if constexpr (std::is_same_v<K, S::Failed>) {
                // In automatic mode the message is left to autoStatus, set below, so that it does
                // not appear twice.
                out.status = in.mode == 1 ? InkText{s.message, Ink::danger} : InkText{};
            }
        },
        in.state.value);
    if (const auto code = codeInPlay(in.state, in.openCode)) {
        out.localCode = code->code;
        out.countdown = remainingText(in.now, code->expiresAt);
    }
    // Runs after the visit so that the engine's notice replaces a status carried over from the
    // previous run.
    if ((in.state.is<S::Idle>() || in.state.is<S::ResponderPendingApproval>()) && in.notice &&
        !in.notice->empty()) {
        out.status = {*in.notice, Ink::textSecondary};
    }
    // Comes last among the writers of the status and fills only an empty line, so a failure or an
    // engine notice wins. The flag returns with the next input, which lets that run discard the
    // text.
    if (!in.unpairNotice.empty() && out.status.text.empty()) {
        out.status = {in.unpairNotice, Ink::textSecondary};
        out.statusShowsUnpairNotice = true;
    }
    // An absent button counts as hidden here, although for the view it means no change.
    out.actionRowVisible = out.face == Face::checkCode && (out.confirmVisible.value_or(false) ||
                                                           out.cancelVisible.value_or(false));
    if (const auto* failed = std::get_if<S::Failed>(&in.state.value)) {
        out.autoStatus = InkText{failed->message, Ink::danger};
    } else if (in.state.is<S::InitiatorAwaitingFingerprint>()) {
        out.autoStatus = InkText{std::string(Texts::comparingWhileWaiting)};
    } else {
        out.autoStatus = discoverySummary(in.peers, in.ownId, in.discoveryProblem);
    }
    // The discovery problem told to the status line stands once, in the summary above it.
    if (out.face == Face::automatic && out.autoStatus->text == out.status.text) {
        out.status = {};
    }
    return out;
}

// The address is checked first, so when both inputs are empty the message asks for the address.
// Its form is not examined here, only that something remains after trimming.
std::variant<ManualInput, std::string> checkManualInput(std::string_view address,
                                                        std::string_view code) {
    std::string trimmedAddress = Utf8Text::trimWhiteSpace(address);
    if (trimmedAddress.empty()) {
        return std::string(Texts::enterAddress);
    }
    auto typed = RemotePairingCode::fromTyped(code);
    if (!typed) {
        return std::string(Texts::enterCode);
    }
    return ManualInput{std::move(trimmedAddress), std::move(*typed)};
}

// Anything but ASCII digits is skipped, so "123 456" gives "123456", while a label holding a
// placeholder or too many digits gives nothing.
std::optional<std::string> copyableCode(std::string_view label) {
    std::string digits;
    for (char c : label) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    if (digits.size() != RemotePairingCode::length) {
        return std::nullopt;
    }
    return digits;
}

// Returns nullopt, not the text, when the count is not six, leaving the caller to keep its own
// string. The characters need not be digits.
std::optional<std::string> groupedCode(std::string_view text) {
    std::string compact;
    for (char c : text) {
        if (c != ' ') {
            compact += c;
        }
    }
    // Counting bytes would take two Chinese characters, three bytes each, for a six-character
    // code.
    if (codePoints(compact) != 6) {
        return std::nullopt;
    }
    return compact;
}

std::string unpairNoticeText(RemoteEngine::RemoteUnpairResult result) {
    switch (result) {
    case RemoteEngine::RemoteUnpairResult::delivered:
        return std::string(Texts::unpairDelivered);
    case RemoteEngine::RemoteUnpairResult::unconfirmed:
        return std::string(Texts::unpairUnconfirmed);
    // Leaves the switch for the return below, which also answers for a value outside the
    // enumerators.
    case RemoteEngine::RemoteUnpairResult::unreachable:
        break;
    }
    return std::string(Texts::unpairUnreachable);
}

// A failed store is reported whatever emptyAddress says.
std::string addressUpdateText(bool stored, bool emptyAddress) {
    if (!stored) {
        return std::string(Texts::addressMalformed);
    }
    return std::string(emptyAddress ? Texts::addressAutomatic : Texts::addressUpdated);
}

// Being discovered is enough for the success text; whether the peer's pairing entry is open plays
// no part.
InkText connectionStatusText(const RemotePairRecord& record, const std::vector<Peer>& peers) {
    const bool found = std::any_of(peers.begin(), peers.end(),
                                   [&](const Peer& p) { return p.id == record.peerId; });
    // A missing endpoint and an empty one are treated alike; the text is used only when the peer
    // was found.
    const std::string endpoint = record.lastEndpoint && !record.lastEndpoint->empty()
                                     ? *record.lastEndpoint
                                     : std::string(Texts::automaticEndpoint);
    if (found) {
        return {join({"连接状态：已发现 ", record.peerName, "（", endpoint, "）。"}), Ink::success};
    }
    return {
        join({"连接状态：配对记录正常；当前没发现 ", record.peerName, "，请确认两台在同一网络。"}),
        Ink::textSecondary};
}

std::string idPrefix(const std::optional<std::string>& id) {
    if (!id || id->empty()) {
        return "-";
    }
    // substr stops at the end of a shorter id, so "abc" comes back whole. The eight are bytes,
    // which equal characters only for ASCII ids.
    return id->substr(0, 8);
}

} // namespace nerevo::PairingWindowModel
