#pragma once

// What the pairing window shows, decided without a toolkit: the faces and texts for the engine's
// state, the peer and address lists with their signatures, the peer rows' style, the sizes at an
// interface scale, the fitting of the window to its screen (y-up, as the screen's visible frame
// is measured upwards from its bottom edge), the countdown and the checks of typed input. The
// window's views only apply what these functions return.

#include "remote/RemoteDiscovery.h"
#include "remote/RemoteEngine.h"
#include "remote/RemotePairStore.h"
#include "remote/RemotePairingState.h"
#include "ui/base/UIGeometry.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nerevo::PairingWindowModel {

using Peer = RemoteDiscovery::Peer;
using TimePoint = std::chrono::system_clock::time_point;

// The theme tokens a text or a line is drawn in.
enum class Ink {
    textStrong,
    textBody,
    textSecondary,
    textFaint,
    paperAccent,
    primaryHover,
    success,
    danger,
    clear,
};

struct InkText {
    std::string text{};
    Ink ink = Ink::textSecondary;
    bool operator==(const InkText&) const = default;
};

// Lengths and font sizes at an interface scale: fonts to half points, lengths to whole points.
struct Sizes {
    double scale = 1;
    double titleFont = 0;
    double subtitleFont = 0;
    double linkFont = 0;
    double modeChoiceFont = 0;
    double sectionIndexFont = 0;
    double sectionTitleFont = 0;
    double sectionDetailFont = 0;
    double sectionHeaderHeight = 0;
    double autoStatusFont = 0;
    double hintFont = 0;
    double hintWidth = 0;
    double localCodeFont = 0;
    double countdownFont = 0;
    double countdownWidth = 0;
    double manualFieldWidth = 0;
    double codeFieldWidth = 0;
    double addressButtonFont = 0;
    double requestTitleFont = 0;
    double requestCodeFont = 0;
    double fingerprintFont = 0;
    double fingerprintWidth = 0;
    double confirmFont = 0;
    double pairedFont = 0;
    double addressFieldFont = 0;
    double addressFieldWidth = 0;
    double statusFont = 0;
    double spacer8 = 0;
    double spacer6 = 0;
    double inset = 0;       // 28 x s: the sides and the top
    double bottomInset = 0; // 24 x s
    double actionSpacing = 0;
    double actionInset = 0;
};
// The scale the window is built at: never below 0.5.
double windowScale(double requested);
Sizes sizes(double scale);

// The window's frame for its content on a screen. Rectangles are y-up; no visible frame counts
// as a 1920 x 1080 screen at the origin.
struct Fit {
    UIRect frame{};
    UISize minimum{};
    // The preferred width of the wrapping labels.
    double labelWidth = 0;
    bool operator==(const Fit&) const = default;
};
// The width the content is laid out at before its height is measured.
double fitWidth(std::optional<UIRect> visible, double scale);
Fit fit(std::optional<UIRect> visible, double scale, double header, double body,
        const UIRect& current);
// The content rectangle and minimum size before any screen is known.
UISize initialSize(double scale);
UISize initialMinimum(double scale);

// The peer list.
using NameLess = std::function<bool(const std::string&, const std::string&)>;
struct PeerListing {
    std::vector<Peer> peers{};
    std::vector<std::string> ids{};
    std::string signature{};
    std::optional<std::string> selected{};
};
// Without this computer, ready peers first, then by name (stable); the selection cleared when
// its peer is gone or closed.
PeerListing listPeers(const std::vector<Peer>& peers, std::string_view ownId,
                      std::optional<std::string> selected, const NameLess& nameLess);
enum class PeerIcon { windowPanes, laptop };
PeerIcon peerIcon(std::string_view platform);
std::string peerTooltip(const Peer& peer);

struct PeerRowStyle {
    std::string title{};
    Ink ink = Ink::textBody;
    bool underline = true;
    Ink underlineInk = Ink::textSecondary;
    bool operator==(const PeerRowStyle&) const = default;
};
PeerRowStyle peerRowStyle(std::string_view name, bool available, bool hovering, bool chosen);

// This computer's addresses as the engine writes them, "—" pieces dropped.
std::vector<std::string> addressPieces(std::string_view endpointText);
std::string addressSignature(const std::vector<std::string>& pieces);

// The summary of what discovery found; its problem in place of "searching" when it cannot run.
InkText discoverySummary(const std::vector<Peer>& peers, std::string_view ownId,
                         const std::optional<std::string>& problem = std::nullopt);

// The code this computer shows: the state's while it shows one, else the open code window's
// while nothing else is shown in its place (after a failed or yielded attempt of this side's
// own, whose window keeps running).
std::optional<RemotePairingState::ResponderCode>
codeInPlay(const RemotePairingState& state,
           const std::optional<RemotePairingState::ResponderCode>& openCode);

// The two forms of the code's remaining lifetime: the state presentation's and the tick's.
std::string remainingText(TimePoint now, TimePoint expiresAt);
std::string countdownText(TimePoint now, TimePoint expiresAt);

enum class Face { automatic, manual, checkCode, paired };

struct PresentationInput {
    std::optional<RemotePairRecord> paired{};
    RemotePairingState state{};
    // The engine's open code window.
    std::optional<RemotePairingState::ResponderCode> openCode{};
    std::optional<std::string> notice{};
    std::vector<Peer> peers{};
    std::string ownId{};
    // Why discovery cannot run, when it cannot.
    std::optional<std::string> discoveryProblem{};
    int mode = 0;
    std::string pairedStatusText{};
    bool pairedStatusIsSuccess = false;
    std::string unpairNotice{};
    // What the status line holds before the run, and whether that is an unpair notice shown
    // by an earlier run (which a later notice replaces).
    InkText status{};
    bool statusShowsUnpairNotice = false;
    // The face the last run showed: the paired face's status line does not outlive it.
    std::optional<Face> shownFace{};
    TimePoint now{};
};

// What one run of the presentation writes; absent fields keep what their view had.
struct Presentation {
    InkText subtitle{};
    Face face = Face::automatic;
    bool modeChoiceVisible = true;
    std::optional<std::string> pairedLabel{};
    std::optional<std::string> addressField{};
    bool clearsUnpairNotice = false;
    std::optional<std::string> requestTitle{};
    std::optional<std::string> requestCode{};
    std::optional<bool> requestCodeVisible{};
    std::optional<std::string> fingerprintText{};
    std::optional<bool> confirmVisible{};
    std::optional<bool> cancelVisible{};
    std::optional<std::string> cancelTitle{};
    std::optional<std::string> localCode{};
    std::optional<std::string> countdown{};
    InkText status{};
    bool statusShowsUnpairNotice = false;
    bool actionRowVisible = false;
    std::optional<InkText> autoStatus{};
    bool operator==(const Presentation&) const = default;
};
Presentation present(const PresentationInput& input);

// The manual pairing's typed address and code, or the status text that says what is wrong.
struct ManualInput {
    std::string address{};
    std::string code{};
};
std::variant<ManualInput, std::string> checkManualInput(std::string_view address,
                                                        std::string_view code);
// The six ASCII digits of this computer's code as its label shows it; nothing otherwise.
std::optional<std::string> copyableCode(std::string_view label);
// The label text without spaces, when six characters remain; the text unchanged otherwise.
std::optional<std::string> groupedCode(std::string_view text);

std::string unpairNoticeText(RemoteEngine::RemoteUnpairResult result);
std::string addressUpdateText(bool stored, bool emptyAddress);
InkText connectionStatusText(const RemotePairRecord& record, const std::vector<Peer>& peers);
// The first eight characters of an id, "-" without one.
std::string idPrefix(const std::optional<std::string>& id);

} // namespace nerevo::PairingWindowModel
