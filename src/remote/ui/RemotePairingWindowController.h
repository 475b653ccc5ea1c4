#pragma once

// The cross-device pairing window: nearby computers to pick, manual pairing by address and code
// with this computer's own code and its countdown, the check code both screens show, approval of
// a request, and the paired computer with its address, unpairing and pairing again. It is made
// once for one engine and one interface scale and drives only that engine; what it shows comes
// from PairingWindowModel. Main thread only.

#include "core/LogLevel.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Queues.h"
#include "remote/RemoteEngine.h"
#include "remote/ui/PairingCommandLine.h"
#include "remote/ui/PairingWindowModel.h"
#include "ui/PaperPanelWindow.h"

#include <QMessageBox>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace nerevo {

class CenteredActionRow;
class FlippedDialogStackView;
class PaperChoiceGroup;
class PaperLabel;
class PaperLinkButton;
class PaperWindow;
class PaperWrappingLabel;
class PairingCodeLabel;
class PeerRowButton;
class ThemedAddressField;
class UnderlineTextField;

struct RemotePairingWindowServices {
    // Timers, delays and every hop back from the engine's threads.
    platform::MainQueue& main;
    const platform::Clock& clock = platform::systemClock();
    // The process arguments ("--remote-pairing-manual", "--remote-pair-manual ADDR SOURCE"):
    // this program's own unless given.
    std::vector<std::string> arguments = platform::processArguments();
    // Where "-" reads the code from.
    int standardInput = 0;
    // None: the shared log.
    std::function<void(const LogRecord&)> log{};
    // One line for the user on standard error; none: written there.
    std::function<void(const std::string&)> tellUser{};
};

class RemotePairingWindowController final : public QObject {
    Q_OBJECT

public:
    using Services = RemotePairingWindowServices;
    using Engine = RemoteEngine;

    // Builds the window and its whole content at max(scale, 0.5); shows nothing.
    RemotePairingWindowController(std::shared_ptr<RemoteEngine> engine, double scale,
                                  Services services);
    ~RemotePairingWindowController() override;

    // Shows and activates the window, opens a pairing code when none is in play, starts the
    // countdown and runs the command-line pairing.
    void showWindow();
    void closeWindow();
    bool isVisible() const;

    // The entry points of the engine's callbacks: safe from any thread, they run on the main
    // queue.
    void refreshOnMain();
    void showStatus(const std::string& text);
    void pairedPeerDidChange();

    void refresh();
    void fitWindowToContent();
    void startManualPairing();

    // The actions of the controls.
    void pairPeer(int tag);
    void retryDiscovery();
    void copyAddress(PaperLinkButton* button);
    void copyLocalCode();
    void pasteAddress();
    void changeCode();
    void approvePairing();
    void rejectPairing();
    void updateAddress();
    void showConnectionStatus();
    void requestUnpair();
    void repairPairing();

    double scale() const { return scale_; }
    int mode() const { return mode_; }
    const std::optional<std::string>& selectedPeerID() const { return selectedPeerID_; }
    const std::vector<std::string>& currentPeerIDs() const { return currentPeerIDs_; }

    // The window's parts, for the tests that look at them.
    struct Views {
        PaperWindow* window = nullptr;
        PaperWrappingLabel* subtitle = nullptr;
        PaperWrappingLabel* status = nullptr;
        PaperChoiceGroup* modeChoice = nullptr;
        QWidget* autoSection = nullptr;
        QWidget* deviceList = nullptr;
        PaperLabel* autoStatus = nullptr;
        PaperWrappingLabel* autoHint = nullptr;
        PaperLinkButton* retry = nullptr;
        QWidget* manualSection = nullptr;
        QWidget* addressList = nullptr;
        PairingCodeLabel* localCode = nullptr;
        PaperLabel* countdown = nullptr;
        PaperLinkButton* changeCode = nullptr;
        UnderlineTextField* manualField = nullptr;
        UnderlineTextField* codeField = nullptr;
        PaperLinkButton* paste = nullptr;
        PaperLinkButton* manualPair = nullptr;
        QWidget* fingerprintSection = nullptr;
        PaperLabel* requestTitle = nullptr;
        PairingCodeLabel* requestCode = nullptr;
        PaperWrappingLabel* fingerprint = nullptr;
        PaperLinkButton* confirm = nullptr;
        PaperLinkButton* cancel = nullptr;
        CenteredActionRow* actionRow = nullptr;
        QWidget* pairedSection = nullptr;
        PaperWrappingLabel* pairedLabel = nullptr;
        ThemedAddressField* addressField = nullptr;
        PaperLinkButton* updateAddress = nullptr;
        PaperLinkButton* unpair = nullptr;
        PaperLinkButton* repair = nullptr;
        PaperLinkButton* connectionStatus = nullptr;
        PaperLinkButton* footerClose = nullptr;
        QWidget* headerStack = nullptr;
        FlippedDialogStackView* pageStack = nullptr;
        QWidget* footerRow = nullptr;
        QScrollArea* scrollView = nullptr;
    };
    const Views& views() const { return v_; }
    std::vector<PeerRowButton*> peerRows() const;
    std::vector<PaperLinkButton*> addressButtons() const;
    // The unpair question while it is open.
    QMessageBox* unpairSheet() const { return sheet_; }

private:
    void buildContent();
    QWidget* buildAutoSection();
    QWidget* buildManualSection();
    QWidget* buildFingerprintSection();
    QWidget* buildPairedSection();
    QWidget* makeSectionHeader(const QString& index, const QString& title,
                               const std::optional<QString>& detail);
    QWidget* makeFormRow(const QString& title, std::vector<QWidget*> controls,
                         double minimumHeight = 0);
    void fitAddressRow(std::size_t count);
    PaperLinkButton* makeLinkButton(const QString& title, double size);

    void renderPeers();
    void renderAddresses();
    void startAutoPairing();
    void ensurePairingCode();
    void tickCountdown();
    void windowWillClose();
    void applyCommandLinePairing();
    void performOnMain(std::function<void(RemotePairingWindowController&)> work);
    void setStatus(const std::string& text, PairingWindowModel::Ink ink);
    void selectMode(int mode);
    void unpairFinished(RemoteEngine::RemoteUnpairResult result, bool repair);
    void log(LogLevel level, std::string_view event, LogFields fields) const;
    std::optional<UIRect> visibleFrame() const;

    std::shared_ptr<RemoteEngine> engine_;
    double scale_;
    PairingWindowModel::Sizes sizes_;
    Services services_;
    Views v_;
    PairingCommandLine::Result commandLine_;

    std::vector<std::string> currentPeerIDs_;
    // None until the list is first built.
    std::optional<std::string> lastPeersSignature_;
    std::optional<std::string> lastAddressSignature_;
    std::optional<std::chrono::steady_clock::time_point> lastAddressRefresh_;
    std::optional<std::string> selectedPeerID_;
    platform::CancelToken timer_;
    int mode_ = 0;
    std::string pairedStatusText_;
    bool pairedStatusIsSuccess_ = false;
    std::string unpairNotice_;
    PairingWindowModel::InkText statusText_;
    bool statusShowsUnpairNotice_ = false;
    std::optional<PairingWindowModel::Face> shownFace_;
    // The code last put on the clipboard, cleared from it on close when it is still there.
    std::optional<QString> copiedCode_;
    QPointer<QMessageBox> sheet_;
    // The row of this computer's addresses grows with their number.
    QWidget* addressRow_ = nullptr;
    std::size_t addressRowLines_ = 1;
    // A drag on the background moves the window; a click does not.
    PaperWindowDrag drag_;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace nerevo
