/*
 * Builds the pairing window once and then keeps it in step with the remote engine. refresh()
 * gathers the engine's state and the controller's own remembered texts into one input, lets
 * M::present decide what is shown, and copies the answer into the widgets. User actions and engine
 * callbacks change the engine or those texts and then lead to a refresh, mostly queued on
 * services_.main. Engine callbacks may outlive the controller, so they hold it by QPointer and
 * test that pointer on the main queue. showWindow() starts a one-second tick and opens a code;
 * windowWillClose() stops the tick and cancels an unfinished pairing. Sizes come from
 * fitWindowToContent(), which measures the content at a chosen width.
 */
#include "remote/ui/RemotePairingWindowController.h"

#include "core/NerevoLog.h"
#include "core/Utf8Text.h"
#include "remote/ui/PairingTexts.h"
#include "remote/ui/PairingWindowControls.h"
#include "ui/AppAppearance.h"
#include "ui/PaperChoiceButton.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"
#include "ui/base/SettingsLayoutMetrics.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <cmath>
#include <iostream>

namespace nerevo {

namespace T = SettingsTheme;
namespace M = PairingWindowModel;
namespace Texts = PairingTexts;
namespace Metrics = SettingsLayoutMetrics;
using Ink = PairingWindowModel::Ink;
using State = RemotePairingState;

namespace {

// The length is passed along because a string_view need not end in a null byte.
QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
std::string s(const QString& text) {
    return text.toStdString();
}

// Qt geometry is in whole pixels while the scaled sizes are doubles. Widgets and window frame
// round through this one function, so equal lengths give equal pixel counts.
int whole(double length) {
    return int(roundHalfAway(length));
}

// An empty widget of fixed height, for gaps that differ from the column's own spacing. The
// layout's spacing is added to it: at the top of a column spaced by 8, a spacer of 8 puts the next
// control 16 down.
QWidget* spacer(double height, QWidget* parent = nullptr) {
    auto* view = new QWidget(parent);
    view->setFixedHeight(whole(height));
    return view;
}

// Margins are zeroed because Qt would otherwise add the style's defaults, which do not follow the
// window's scale. The view owns the returned layout.
QVBoxLayout* column(QWidget* view, int spacing) {
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The height a view needs at a given width, or 0 for null. Wrapping labels make the height depend
// on the width, so a plain size hint is used only where there is no height-for-width.
int fittingHeight(QWidget* view, int width) {
    if (!view) {
        return 0;
    }
    if (QLayout* layout = view->layout()) {
        // Texts or visibility may have changed since the last pass; activating makes the layout
        // work out its cached hints again before they are read.
        layout->activate();
        if (layout->hasHeightForWidth()) {
            return layout->totalHeightForWidth(width);
        }
        return layout->totalSizeHint().height();
    }
    return view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
}

// Qt's global coordinates grow downwards from the top of the desktop; the fitting works y-up
// from its bottom. The one conversion, both ways.
double desktopBottom() {
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height: a
    // desktop 1080 high from 0 gives 1079, so 1 is added. With no screen a fixed height serves,
    // and since both conversions use it, it cancels out on a round trip.
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->virtualGeometry().bottom() + 1 : 1080;
}
// With a desktop bottom of 1080, a rectangle at y 100 and 300 high gets y = 1080 - 400 = 680, its
// distance from the bottom.
UIRect toYUp(const QRect& r) {
    return {double(r.x()), desktopBottom() - (r.y() + r.height()), double(r.width()),
            double(r.height())};
}
// Undoes toYUp: y 680 with height 300 has its top edge at 980, and 1080 - 980 = 100 is the Qt y
// again. Rounding happens here, once the fitting has done its sums in doubles.
QRect fromYUp(const UIRect& r) {
    return QRect(whole(r.x), whole(desktopBottom() - r.maxY()), whole(r.width), whole(r.height));
}

} // namespace

// Members are initialised in the order of their declaration, so scale_ must be declared before
// sizes_, and services_ before commandLine_, whatever order this list has.
RemotePairingWindowController::RemotePairingWindowController(std::shared_ptr<RemoteEngine> engine,
                                                             double scale, Services services)
    : engine_(std::move(engine))
    , scale_(M::windowScale(scale))
    , sizes_(M::sizes(scale_))
    , services_(std::move(services))
    , commandLine_(PairingCommandLine::read(services_.arguments, services_.standardInput)) {
    const auto& args = services_.arguments;
    // Mode 1 is manual and 0 automatic; the same numbers are the indexes of the two choices in the
    // mode switch. This has to be settled before buildContent(), which selects the switch from it.
    mode_ = std::find(args.begin(), args.end(), PairingCommandLine::manualModeOption) != args.end()
                ? 1
                : 0;
    // A refused command line does not stop the window from being built. The message goes to the
    // user, or to standard error if no way to tell the user was supplied, and the log gets the
    // reason in place of the message.
    if (const auto* refusal = std::get_if<PairingCommandLine::Refusal>(&commandLine_)) {
        if (services_.tellUser) {
            services_.tellUser(refusal->message);
        } else {
            std::cerr << refusal->message << std::endl;
        }
        log(LogLevel::warn, "nv.pair.cli.refuse", {{"reason", refusal->reason}});
    }
    // This size and the minimum below are starting values; the first fitWindowToContent() replaces
    // both from the measured content.
    const UISize size = M::initialSize(scale_);
    v_.window = new PaperWindow(QRect(0, 0, whole(size.width), whole(size.height)),
                                Qt::Window | Qt::FramelessWindowHint);
    v_.window->setWindowTitle(q(Texts::windowTitle));
    const UISize minimum = M::initialMinimum(scale_);
    v_.window->setMinimumSize(whole(minimum.width), whole(minimum.height));
    connect(v_.window, &PaperWindow::willClose, this,
            &RemotePairingWindowController::windowWillClose);
    // The background surface is in no layout: it learns the window's size from the Resize events
    // this filter sees. Dragging the frameless window depends on the filter too.
    v_.window->installEventFilter(this);
    buildContent();
    // Asking for the id creates the native window now. Before that windowHandle() is null, and the
    // screenChanged connection below could not be made until the first show.
    v_.window->winId();
    if (QWindow* handle = v_.window->windowHandle()) {
        connect(handle, &QWindow::screenChanged, this, [this] {
            // Another screen may leave a different area to fit into. A hidden window can wait,
            // since showWindow() fits it anyway.
            if (isVisible()) {
                fitWindowToContent();
            }
        });
    }
}

RemotePairingWindowController::~RemotePairingWindowController() {
    // The tick is stopped before the widgets it writes to go away. The window has no parent, so
    // the controller deletes it, and the widgets under it go with it.
    timer_.cancel();
    delete v_.window;
}

// Goes to the log supplied with the services if there is one, and to the program's log otherwise.
void RemotePairingWindowController::log(LogLevel level, std::string_view event,
                                        LogFields fields) const {
    LogRecord record{level, std::string(event), std::move(fields), std::nullopt};
    if (services_.log) {
        services_.log(record);
    } else {
        NerevoLog::write(record);
    }
}

// The button has no parent yet; the layout it is added to gives it one. The font must be set
// before the hit height, which is measured from it: a line height of 15.2 gives 16 + 4 = 20.
PaperLinkButton* RemotePairingWindowController::makeLinkButton(const QString& title, double size) {
    auto* button = new PaperLinkButton(title);
    button->setFont(T::font(size));
    button->setTextColor(T::paperAccent());
    button->setUnderlined(true);
    button->setHitHeight(std::ceil(T::lineHeight(button->font())) + 4);
    return button;
}

QWidget* RemotePairingWindowController::makeSectionHeader(const QString& index,
                                                          const QString& title,
                                                          const std::optional<QString>& detail) {
    auto* header = new QWidget;
    header->setFixedHeight(whole(sizes_.sectionHeaderHeight));
    auto* row = new QHBoxLayout(header);
    // The index sits 12 points below the top at every scale; the title 10 points after it.
    row->setContentsMargins(0, 12, 0, 0);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* indexLabel = new PaperLabel(index, T::digitFont(sizes_.sectionIndexFont), T::textFaint());
    auto* titleLabel =
        new PaperLabel(title, T::font(sizes_.sectionTitleFont, QFont::DemiBold), T::textStrong());
    row->addWidget(indexLabel, 0, Qt::AlignVCenter);
    row->addWidget(titleLabel, 0, Qt::AlignVCenter);
    // The detail takes the spare width. Without one a stretch takes it, so that index and title
    // stay together on the left in both cases.
    if (detail) {
        row->addWidget(
            new PaperLabel(*detail, T::font(sizes_.sectionDetailFont), T::textSecondary()), 1,
            Qt::AlignVCenter);
    } else {
        row->addStretch(1);
    }
    return header;
}

// The row's height is settled here, as the larger of the normal row height and minimumHeight. With
// a normal height of 30, a minimum of 72 gives 72 and a minimum of 20 still gives 30. The controls
// are handed over to the row, which matters when a row is replaced.
QWidget* RemotePairingWindowController::makeFormRow(const QString& title,
                                                    std::vector<QWidget*> controls,
                                                    double minimumHeight) {
    const double line = T::lineHeight(T::font(Metrics::snap(T::bodySize, scale_)));
    auto* row = new PaperRowView(title, std::nullopt, std::move(controls),
                                 std::max(Metrics::rowHeight(line, scale_), minimumHeight), false);
    // A row's title is made at the design size for the settings window's font scaler; this
    // window has none, and scales it itself.
    row->titleLabel()->setFont(T::font(Metrics::snap(T::settingsRowTitleSize, scale_)));
    // Keeps the page's spare height from stretching the row.
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return row;
}

// Called once, from the constructor. The window's column holds the header, the scrolling page, the
// action row and the footer; the page alone has a stretch factor, so it takes up any change in
// height. fitWindowToContent() measures these four parts separately, so a part added to the column
// has to be added to that sum as well.
void RemotePairingWindowController::buildContent() {
    PaperWindow* window = v_.window;
    auto* background = new PaperSurfaceView(window);
    // eventFilter() finds the surface by this name to resize it, so the two strings must stay the
    // same.
    background->setObjectName("pairingBackground");
    background->setFill(T::paper());
    // The window is an opaque rectangle that no shadow sets off where no compositor draws one:
    // square, with an edge of its own, so that it does not blend into the settings window
    // under it.
    background->setStroke(T::paperLineStrong());
    background->setBorderWidth(1);
    // Puts the surface beneath its siblings, so that it does not cover the controls.
    background->lower();

    auto* root = new QVBoxLayout(window);
    root->setContentsMargins(whole(sizes_.inset), whole(sizes_.inset), whole(sizes_.inset),
                             whole(sizes_.bottomInset));
    root->setSpacing(0);

    // Header: title, subtitle, mode switch.
    v_.headerStack = new QWidget;
    v_.headerStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* header = column(v_.headerStack, 0);
    const QFont titleFont = T::serifFont(sizes_.titleFont, QFont::DemiBold);
    auto* title = new PaperLabel(q(Texts::windowTitle), titleFont, T::textStrong());
    title->setFixedHeight(whole(Metrics::Pairing::rowHeight(T::lineHeight(titleFont), scale_)));
    header->addWidget(title);
    v_.subtitle = new PaperWrappingLabel({}, T::font(sizes_.subtitleFont), T::textSecondary());
    header->addWidget(v_.subtitle);
    header->addWidget(spacer(sizes_.spacer8));
    v_.modeChoice = new PaperChoiceGroup({q(Texts::modeAutomatic), q(Texts::modeManual)},
                                         sizes_.modeChoiceFont);
    // The choice is made before onSelect is set, so building the window cannot run refresh() while
    // the widgets it writes to do not exist yet.
    v_.modeChoice->select(mode_);
    v_.modeChoice->onSelect = [self = QPointer(this)](int index) {
        if (self) {
            self->mode_ = index;
            self->refresh();
        }
    };
    header->addWidget(v_.modeChoice, 0, Qt::AlignLeft);
    root->addWidget(v_.headerStack);

    // The scrolling page.
    auto* scroll = new PaperScrollView;
    // The page follows the width of the viewport, which makes its labels wrap instead of running
    // out sideways; that is why no horizontal bar is needed.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    v_.scrollView = scroll;
    v_.pageStack = new FlippedDialogStackView;
    v_.pageStack->setAttribute(Qt::WA_TranslucentBackground);
    QVBoxLayout* page = v_.pageStack->stackLayout();
    page->setSpacing(0);
    // All four sections stay in the page for the life of the window. refresh() shows at most one
    // of them, the one that matches the current face.
    page->addWidget(buildAutoSection());
    page->addWidget(buildManualSection());
    page->addWidget(buildFingerprintSection());
    page->addWidget(buildPairedSection());
    page->addWidget(spacer(sizes_.spacer6));
    v_.status = new PaperWrappingLabel({}, T::font(sizes_.statusFont), T::textSecondary());
    page->addWidget(v_.status);
    page->addWidget(new PaperLabel(q(Texts::afterPairing()), T::font(Metrics::snap(11, scale_)),
                                   T::textFaint()));
    // Takes the height left over, so the sections stay at the top when the page is taller than its
    // content.
    page->addStretch(1);
    scroll->setWidget(v_.pageStack);
    root->addWidget(scroll, 1);

    // The approve and reject buttons stay below the scrolling page.
    auto* actions = new QWidget;
    auto* actionsRow = new QHBoxLayout(actions);
    actionsRow->setContentsMargins(0, whole(sizes_.actionInset), 0, whole(sizes_.actionInset));
    actionsRow->setSpacing(whole(sizes_.actionSpacing));
    v_.confirm = makeLinkButton(q(Texts::approve), sizes_.confirmFont);
    v_.cancel = makeLinkButton(q(Texts::reject), sizes_.linkFont);
    connect(v_.confirm, &PaperTextControl::triggered, this,
            &RemotePairingWindowController::approvePairing);
    connect(v_.cancel, &PaperTextControl::triggered, this,
            &RemotePairingWindowController::rejectPairing);
    actionsRow->addWidget(v_.confirm, 0, Qt::AlignVCenter);
    actionsRow->addWidget(v_.cancel, 0, Qt::AlignVCenter);
    v_.actionRow = new CenteredActionRow(actions);
    // Hidden until a refresh finds something to approve, reject or cancel. While hidden it adds
    // nothing to the height the window is fitted to.
    v_.actionRow->hide();
    root->addWidget(v_.actionRow);

    // Footer.
    v_.footerRow = new QWidget;
    auto* footer = new QHBoxLayout(v_.footerRow);
    footer->setContentsMargins(0, 4, 0, 0);
    footer->addStretch(1);
    v_.footerClose = makeLinkButton(q(Texts::close), sizes_.linkFont);
    v_.footerClose->setTextColor(T::textSecondary());
    v_.footerClose->setUnderlined(false);
    connect(v_.footerClose, &PaperTextControl::triggered, this,
            &RemotePairingWindowController::closeWindow);
    footer->addWidget(v_.footerClose);
    // A fixed height also sets minimumHeight(), which is what fitWindowToContent() reads for the
    // footer.
    v_.footerRow->setFixedHeight(
        whole(Metrics::Pairing::fieldHeight(T::lineHeight(v_.footerClose->font()), scale_)));
    root->addWidget(v_.footerRow);
}

// The automatic face: a search status, a hint, the devices found and a retry link. The device list
// is created empty and filled by renderPeers().
QWidget* RemotePairingWindowController::buildAutoSection() {
    auto* section = new QWidget;
    v_.autoSection = section;
    auto* layout = column(section, 8);
    layout->setAlignment(Qt::AlignHCenter);
    layout->addWidget(spacer(sizes_.spacer8));
    v_.autoStatus =
        new PaperLabel(q(Texts::searching), T::font(sizes_.autoStatusFont), T::textSecondary());
    layout->addWidget(v_.autoStatus, 0, Qt::AlignHCenter);
    v_.autoHint =
        new PaperWrappingLabel(q(Texts::autoHint), T::font(sizes_.hintFont), T::textFaint());
    v_.autoHint->setCentred(true);
    // A starting cap only: fitWindowToContent() sets a new maximum width on this and the other
    // wrapping labels once it knows the window's width.
    v_.autoHint->setMaximumWidth(whole(sizes_.hintWidth));
    layout->addWidget(v_.autoHint);
    layout->addWidget(spacer(sizes_.spacer6));
    // renderPeers() removes all direct children of this widget when the list changes, so nothing
    // that has to last may be placed in it.
    v_.deviceList = new QWidget;
    column(v_.deviceList, 4)->setAlignment(Qt::AlignHCenter);
    layout->addWidget(v_.deviceList, 0, Qt::AlignHCenter);
    v_.retry = makeLinkButton(q(Texts::retry), sizes_.linkFont);
    connect(v_.retry, &PaperTextControl::triggered, this,
            &RemotePairingWindowController::retryDiscovery);
    layout->addWidget(v_.retry, 0, Qt::AlignHCenter);
    layout->addWidget(spacer(sizes_.spacer8));
    return section;
}

// The manual face: this computer's addresses and code for the other side to type, and two fields
// for the other side's address and code. The controls are made first because a form row takes its
// controls when it is created.
QWidget* RemotePairingWindowController::buildManualSection() {
    auto* section = new QWidget;
    v_.manualSection = section;
    v_.addressList = new QWidget;
    column(v_.addressList, 2)->setAlignment(Qt::AlignRight);
    v_.localCode =
        new PairingCodeLabel(T::digitFont(sizes_.localCodeFont, QFont::DemiBold), T::paperAccent());
    v_.localCode->setToolTip(q(Texts::clickToCopy));
    v_.localCode->setCursor(Qt::PointingHandCursor);
    // A placeholder until a refresh supplies a code. copyLocalCode() reads this label's text, so a
    // click at this stage has to be told apart from a click on a real code.
    v_.localCode->showCode(q(Texts::noCode));
    connect(v_.localCode, &PairingCodeLabel::clicked, this,
            &RemotePairingWindowController::copyLocalCode);
    v_.countdown = new PaperLabel({}, T::digitFont(sizes_.countdownFont), T::textSecondary());
    // With a fixed width and right alignment, the link beside it does not shift as the digits
    // change from second to second.
    v_.countdown->setFixedWidth(whole(sizes_.countdownWidth));
    v_.countdown->setAlignment(Qt::AlignRight);
    v_.changeCode = makeLinkButton(q(Texts::changeCode), sizes_.linkFont);
    connect(v_.changeCode, &PaperTextControl::triggered, this,
            &RemotePairingWindowController::changeCode);
    v_.manualField = new UnderlineTextField;
    v_.manualField->setPlaceholder(q(Texts::addressPlaceholder));
    v_.manualField->setFixedWidth(whole(sizes_.manualFieldWidth));
    v_.codeField = new UnderlineTextField;
    v_.codeField->setPlaceholder(q(Texts::codePlaceholder));
    v_.codeField->setFixedWidth(whole(sizes_.codeFieldWidth));
    for (UnderlineTextField* field : {v_.manualField, v_.codeField}) {
        field->setScale(scale_);
    }
    v_.manualPair = makeLinkButton(q(Texts::pair), sizes_.linkFont);
    connect(v_.manualPair, &PaperTextControl::triggered, this,
            &RemotePairingWindowController::startManualPairing);
    v_.paste = makeLinkButton(q(Texts::paste), sizes_.linkFont);
    connect(v_.paste, &PaperTextControl::triggered, this,
            &RemotePairingWindowController::pasteAddress);

    auto* layout = column(section, 0);
    layout->addWidget(
        makeSectionHeader(q(Texts::manualIndex), q(Texts::modeManual), q(Texts::manualNote)));
    // The row is remembered because fitAddressRow() replaces it when the number of addresses
    // changes.
    addressRow_ = makeFormRow(q(Texts::rowLocalAddress), {v_.addressList});
    layout->addWidget(addressRow_);
    layout->addWidget(
        makeFormRow(q(Texts::rowLocalCode), {v_.localCode, v_.countdown, v_.changeCode}));
    layout->addWidget(makeFormRow(q(Texts::rowPeerAddress), {v_.manualField, v_.paste}));
    layout->addWidget(makeFormRow(q(Texts::rowPeerCode), {v_.codeField, v_.manualPair}));
    return section;
}

// The face for comparing the check code. Its labels start empty and are filled by refresh(); the
// approve and reject buttons that belong to it are in the action row, outside the scrolling page.
QWidget* RemotePairingWindowController::buildFingerprintSection() {
    auto* section = new QWidget;
    v_.fingerprintSection = section;
    auto* layout = column(section, 8);
    layout->addWidget(spacer(sizes_.spacer8));
    v_.requestTitle =
        new PaperLabel({}, T::serifFont(sizes_.requestTitleFont, QFont::DemiBold), T::textStrong());
    layout->addWidget(v_.requestTitle, 0, Qt::AlignHCenter);
    v_.requestCode = new PairingCodeLabel(T::digitFont(sizes_.requestCodeFont, QFont::DemiBold),
                                          T::paperAccent());
    v_.requestCode->setCentred(true);
    layout->addWidget(v_.requestCode, 0, Qt::AlignHCenter);
    v_.fingerprint =
        new PaperWrappingLabel({}, T::font(sizes_.fingerprintFont), T::textSecondary());
    v_.fingerprint->setCentred(true);
    v_.fingerprint->setMaximumWidth(whole(sizes_.fingerprintWidth));
    layout->addWidget(v_.fingerprint);
    return section;
}

// The face shown for a paired computer. The address field is both shown and edited: refresh()
// writes the stored address into it, but leaves it alone while it is marked as modified.
QWidget* RemotePairingWindowController::buildPairedSection() {
    auto* section = new QWidget;
    v_.pairedSection = section;
    v_.pairedLabel =
        new PaperWrappingLabel(q(Texts::pairedInitial), T::font(sizes_.pairedFont), T::textBody());
    v_.pairedLabel->setMaximumWidth(whole(sizes_.fingerprintWidth));
    v_.addressField = new ThemedAddressField;
    v_.addressField->setFont(T::digitFont(sizes_.addressFieldFont));
    v_.addressField->setFixedWidth(whole(sizes_.addressFieldWidth));
    v_.addressField->setFixedHeight(
        whole(Metrics::Pairing::fieldHeight(T::lineHeight(v_.addressField->font()), scale_)));
    v_.updateAddress = makeLinkButton(q(Texts::updateAddress), sizes_.linkFont);
    v_.unpair = makeLinkButton(q(Texts::unpair), sizes_.linkFont);
    v_.repair = makeLinkButton(q(Texts::repair), sizes_.linkFont);
    v_.connectionStatus = makeLinkButton(q(Texts::connectionStatus), sizes_.linkFont);
    connect(v_.updateAddress, &PaperTextControl::triggered, this,
            &RemotePairingWindowController::updateAddress);
    connect(v_.unpair, &PaperTextControl::triggered, this,
            &RemotePairingWindowController::requestUnpair);
    connect(v_.repair, &PaperTextControl::triggered, this,
            &RemotePairingWindowController::repairPairing);
    connect(v_.connectionStatus, &PaperTextControl::triggered, this,
            &RemotePairingWindowController::showConnectionStatus);

    auto* layout = column(section, 0);
    layout->addWidget(
        makeSectionHeader(q(Texts::pairedIndex), q(Texts::pairedTitle), std::nullopt));
    layout->addWidget(v_.pairedLabel);
    layout->addWidget(
        makeFormRow(q(Texts::rowConnectionAddress), {v_.addressField, v_.updateAddress}));
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(16);
    row->addWidget(v_.connectionStatus);
    row->addWidget(v_.repair);
    row->addWidget(v_.unpair);
    row->addStretch(1);
    layout->addWidget(buttons);
    return section;
}

bool RemotePairingWindowController::isVisible() const {
    return v_.window && v_.window->isVisible();
}

// Rows come back in the order renderPeers() created them, so a row's position equals the tag its
// click carries. Rows taken down there lose their parent at once and so do not appear here, even
// before they are deleted.
std::vector<PeerRowButton*> RemotePairingWindowController::peerRows() const {
    std::vector<PeerRowButton*> rows;
    for (auto* row : v_.deviceList->findChildren<PeerRowButton*>(Qt::FindDirectChildrenOnly)) {
        rows.push_back(row);
    }
    return rows;
}

// Finds the address buttons as direct children, the same way as the peer rows. The list is empty
// while the placeholder for no address is shown.
std::vector<PaperLinkButton*> RemotePairingWindowController::addressButtons() const {
    std::vector<PaperLinkButton*> buttons;
    for (auto* button :
         v_.addressList->findChildren<PaperLinkButton*>(Qt::FindDirectChildrenOnly)) {
        buttons.push_back(button);
    }
    return buttons;
}

// Showing, closing, the entry points.

void RemotePairingWindowController::showWindow() {
    // May be called with the window already open: it comes to the front, the tick starts afresh
    // and the window is centred again.
    v_.window->show();
    v_.window->raise();
    v_.window->activateWindow();
    // The old timer goes before the new one is stored, so that repeated calls do not leave two
    // ticks running.
    timer_.cancel();
    timer_ = services_.main.every(std::chrono::seconds(1), [self = QPointer(this)] {
        if (self) {
            self->tickCountdown();
        }
    });
    // Comes before the refresh, so that the first thing drawn already has a code in it.
    ensurePairingCode();
    refresh();
    if (mode_ == 1) {
        v_.manualField->field()->setFocus(Qt::OtherFocusReason);
    }
    // refresh() only queues its fit. The window is fitted here at once because the centring below
    // needs its final size.
    fitWindowToContent();
    if (const auto visible = visibleFrame()) {
        const QRect area = fromYUp(*visible);
        QRect frame = v_.window->geometry();
        // On an area of 1920 by 1040 at the origin, a window of 480 by 600 lands at 720, 220. The
        // frameless window has no decorations, so its geometry is the whole of what is centred.
        frame.moveCenter(area.center());
        v_.window->move(frame.topLeft());
    }
    // The scale is logged as a whole percentage: 1.25 becomes 125.
    log(LogLevel::info, "nv.pair.window.open",
        {{"mode", mode_ == 1 ? "manual" : "auto"},
         {"paired", engine_->pairedPeer() ? "1" : "0"},
         {"scale", std::to_string(long(std::lround(scale_ * 100)))}});
    applyCommandLinePairing();
}

// The cleanup is not here but in windowWillClose(), which is connected to the window's willClose
// signal.
void RemotePairingWindowController::closeWindow() {
    v_.window->close();
}

void RemotePairingWindowController::windowWillClose() {
    timer_.cancel();
    timer_ = {};
    const bool paired = engine_->pairedPeer().has_value();
    // Logged before the cancel below, so that the record names the state the window was closed in.
    log(LogLevel::info, "nv.pair.window.close",
        {{"paired", paired ? "1" : "0"},
         {"state", std::string(engine_->pairingState().logName())}});
    // An existing pairing outlasts the window; an attempt that has not led to one ends with it.
    if (!paired) {
        engine_->cancelPairing();
    }
    // A copied code is of no use once its window is gone.
    if (copiedCode_) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Cleared only if the clipboard still holds that code, so anything the user has copied
        // since is kept.
        if (clipboard->text() == *copiedCode_) {
            clipboard->clear();
        }
        copiedCode_.reset();
    }
}

// Queues work for the main queue and drops it if the controller has gone by the time it runs. The
// work gets the controller as its argument, and so need not capture a pointer of its own that
// could dangle.
void RemotePairingWindowController::performOnMain(
    std::function<void(RemotePairingWindowController&)> work) {
    services_.main.async([self = QPointer(this), work = std::move(work)] {
        if (self) {
            work(*self);
        }
    });
}

void RemotePairingWindowController::refreshOnMain() {
    performOnMain([](RemotePairingWindowController& c) { c.refresh(); });
}

// The text is copied into the closure because the caller's string may be gone when it runs. The
// refresh that follows passes the text through M::present, which decides what the status line ends
// up showing.
void RemotePairingWindowController::showStatus(const std::string& text) {
    performOnMain([text](RemotePairingWindowController& c) {
        c.setStatus(text, Ink::textSecondary);
        c.refresh();
    });
}

// The status text under the pairing spoke of the earlier record, so it is dropped. A hidden window
// does nothing here: showWindow() ensures a code and refreshes when it opens.
void RemotePairingWindowController::pairedPeerDidChange() {
    performOnMain([](RemotePairingWindowController& c) {
        if (!c.isVisible()) {
            return;
        }
        c.pairedStatusText_.clear();
        c.pairedStatusIsSuccess_ = false;
        c.ensurePairingCode();
        c.refresh();
    });
}

// The text is remembered as well as shown, since the next refresh gives it to M::present as input.
// A new text is taken not to be the unpair notice, so that flag is lowered; a caller for which it
// is the notice must raise it afterwards.
void RemotePairingWindowController::setStatus(const std::string& text, Ink ink) {
    statusText_ = {text, ink};
    statusShowsUnpairNotice_ = false;
    v_.status->setText(q(text));
    v_.status->setColor(inkColor(ink));
}

// Sets the remembered mode and the visible switch together. Callers refresh afterwards to bring
// the right section up.
void RemotePairingWindowController::selectMode(int mode) {
    mode_ = mode;
    v_.modeChoice->select(mode);
}

// Opens a code window if the engine runs, nobody is paired and no attempt is under way. The state
// Paired counts as finished here, because the first test has already shown that there is no paired
// record behind it. In the remaining states the attempt in progress is left alone.
void RemotePairingWindowController::ensurePairingCode() {
    if (engine_->pairedPeer() || !engine_->isRunning()) {
        return;
    }
    const State state = engine_->pairingState();
    if (state.is<State::Paired>() || state.is<State::Failed>() || state.is<State::Idle>()) {
        engine_->openCodeWindow();
    }
}

// Runs once a second while the window is open, to renew an expired code, redraw the countdown and
// now and then look for changed addresses.
void RemotePairingWindowController::tickCountdown() {
    const auto now = services_.clock.now();
    if (const auto code = M::codeInPlay(engine_->pairingState(), engine_->openCode())) {
        // A code expiring exactly now is already replaced, so the countdown does not sit at its
        // end for another second. The early return loses nothing: refresh() redraws the countdown
        // and the addresses itself.
        if (code->expiresAt <= now && !engine_->pairedPeer()) {
            engine_->openCodeWindow();
            refresh();
            return;
        }
    }
    if (const auto code = M::codeInPlay(engine_->pairingState(), engine_->openCode())) {
        v_.countdown->setText(q(M::countdownText(now, code->expiresAt)));
    }
    // The wait is measured on the monotonic clock, so setting the system time neither stalls nor
    // hurries it. The code's expiry is a wall-clock time and is compared with now() above.
    const auto monotonic = services_.clock.monotonicNow();
    // The first tick looks at once, since nothing is stored yet. After that more than 5 seconds
    // must have passed: a tick exactly 5 seconds later leaves it to the next one.
    if (!lastAddressRefresh_ || monotonic - *lastAddressRefresh_ > std::chrono::seconds(5)) {
        lastAddressRefresh_ = monotonic;
        renderAddresses();
    }
}

// Puts a request from the command line through the same path as typing: manual mode, both fields
// filled, then startManualPairing(). With no request, or a refused one, it does nothing.
void RemotePairingWindowController::applyCommandLinePairing() {
    const auto* request = std::get_if<PairingCommandLine::Request>(&commandLine_);
    if (!request) {
        return;
    }
    selectMode(1);
    v_.manualField->field()->setText(q(request->address));
    v_.codeField->field()->setText(q(request->code));
    refresh();
    // The attempt reads the fields when the delay ends, not now, so it uses what they hold at that
    // moment.
    services_.main.after(std::chrono::milliseconds(600), [self = QPointer(this)] {
        if (self) {
            self->startManualPairing();
        }
    });
}

// The presentation.

void RemotePairingWindowController::refresh() {
    // One pass from state to widgets: everything is read into input first, M::present works out
    // the result, and the rest of the method applies it. Optional members of the result that are
    // empty mean that the widget keeps what it has.
    M::PresentationInput input;
    input.paired = engine_->pairedPeer();
    input.state = engine_->pairingState();
    input.openCode = engine_->openCode();
    input.notice = engine_->pairingNotice();
    input.peers = engine_->peers();
    input.ownId = engine_->identity().id;
    input.discoveryProblem = engine_->discoveryProblem();
    input.mode = mode_;
    input.pairedStatusText = pairedStatusText_;
    input.pairedStatusIsSuccess = pairedStatusIsSuccess_;
    input.unpairNotice = unpairNotice_;
    input.status = statusText_;
    input.statusShowsUnpairNotice = statusShowsUnpairNotice_;
    input.shownFace = shownFace_;
    input.now = services_.clock.now();
    const M::Presentation out = M::present(input);
    // The face, the status and the unpair notice are kept from one pass to the next and fed back
    // as input, so the result depends on what was shown before as well as on the engine.
    shownFace_ = out.face;

    // A control whose section goes away hands the keyboard to the window rather than to the
    // next control, which would show a focus ring nobody asked for.
    if (QWidget* focused = QApplication::focusWidget()) {
        // This has to run before the setVisible calls below, because Qt moves the focus on as soon
        // as the focused widget is hidden.
        for (auto [section, face] : {std::pair{v_.autoSection, M::Face::automatic},
                                     {v_.manualSection, M::Face::manual},
                                     {v_.fingerprintSection, M::Face::checkCode},
                                     {v_.pairedSection, M::Face::paired}}) {
            if (out.face != face && section->isAncestorOf(focused)) {
                v_.window->setFocus(Qt::OtherFocusReason);
            }
        }
    }

    v_.subtitle->setText(q(out.subtitle.text));
    v_.subtitle->setColor(inkColor(out.subtitle.ink));
    v_.pairedSection->setVisible(out.face == M::Face::paired);
    if (out.pairedLabel) {
        v_.pairedLabel->setText(q(*out.pairedLabel));
    }
    // What the user has typed stays until it is stored: the stored address is written only into
    // a field that holds nothing typed since the last write.
    if (out.face != M::Face::paired) {
        // Off this face an unsaved edit no longer counts, so that the next time the face appears
        // the field takes the stored address instead of an old draft.
        v_.addressField->setModified(false);
    } else if (out.addressField && !v_.addressField->isModified()) {
        v_.addressField->setText(q(*out.addressField));
        v_.addressField->setPlaceholderText(q(Texts::addressFieldPlaceholder));
    }
    // The notice goes once M::present says it has served, so that later refreshes do not bring it
    // back.
    if (out.clearsUnpairNotice) {
        unpairNotice_.clear();
    }
    v_.modeChoice->setVisible(out.modeChoiceVisible);
    v_.autoSection->setVisible(out.face == M::Face::automatic);
    v_.manualSection->setVisible(out.face == M::Face::manual);
    v_.fingerprintSection->setVisible(out.face == M::Face::checkCode);
    if (out.requestTitle) {
        v_.requestTitle->setText(q(*out.requestTitle));
    }
    if (out.requestCode) {
        v_.requestCode->showCode(q(*out.requestCode));
    }
    if (out.requestCodeVisible) {
        v_.requestCode->setVisible(*out.requestCodeVisible);
    }
    if (out.fingerprintText) {
        v_.fingerprint->setText(q(*out.fingerprintText));
    }
    // A button about to hide hands the keyboard to the window rather than to the next control,
    // which would show a focus ring nobody asked for.
    for (auto [button, visible] :
         {std::pair{v_.confirm, out.confirmVisible}, std::pair{v_.cancel, out.cancelVisible}}) {
        // Comparing with false is meant: the value is optional, and an empty one means that the
        // button's visibility does not change, which is no reason to take its focus away.
        if (button->hasFocus() && (!out.actionRowVisible || visible == false)) {
            v_.window->setFocus(Qt::OtherFocusReason);
        }
    }
    if (out.confirmVisible) {
        v_.confirm->setVisible(*out.confirmVisible);
    }
    if (out.cancelVisible) {
        v_.cancel->setVisible(*out.cancelVisible);
    }
    if (out.cancelTitle) {
        v_.cancel->setText(q(*out.cancelTitle));
    }
    if (out.localCode) {
        v_.localCode->showCode(q(*out.localCode));
    }
    if (out.countdown) {
        v_.countdown->setText(q(*out.countdown));
    }
    setStatus(out.status.text, out.status.ink);
    // Must follow setStatus(), which lowers this flag.
    statusShowsUnpairNotice_ = out.statusShowsUnpairNotice;
    v_.actionRow->setVisible(out.actionRowVisible);
    renderAddresses();
    if (out.autoStatus) {
        v_.autoStatus->setText(q(out.autoStatus->text));
        v_.autoStatus->setColor(inkColor(out.autoStatus->ink));
        // The new text may be wider or narrower than the old one, and the centring layout has to
        // ask the label for its size again.
        v_.autoStatus->updateGeometry();
    }
    renderPeers();
    // The fit is queued so that it measures after this pass has finished, including whatever a
    // caller does next in the same turn. A window that has been closed by then is left as it is.
    services_.main.async([self = QPointer(this)] {
        if (self && self->isVisible()) {
            self->fitWindowToContent();
        }
    });
}

// Rebuilds the list of local addresses, but only when they differ from those shown. Both the tick
// and refresh() call it, and without the comparison a button would be replaced under the pointer
// or while it still says it was copied.
void RemotePairingWindowController::renderAddresses() {
    const auto pieces = M::addressPieces(engine_->localEndpointText());
    const std::string signature = M::addressSignature(pieces);
    if (signature == lastAddressSignature_) {
        return;
    }
    lastAddressSignature_ = signature;
    auto* layout = static_cast<QVBoxLayout*>(v_.addressList->layout());
    // Old entries are detached at once, so that neither addressButtons() nor the size measured for
    // the row counts them; the deletion itself waits for the event loop.
    for (QWidget* old : v_.addressList->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        layout->removeWidget(old);
        old->deleteLater();
        old->setParent(nullptr);
    }
    for (const std::string& piece : pieces) {
        auto* button = new PaperLinkButton(q(piece));
        button->setFont(T::digitFont(sizes_.addressButtonFont));
        button->setTextColor(T::textBody());
        button->setUnderlined(true);
        button->setAlignsTextToTrailing(true);
        button->setToolTip(q(Texts::clickToCopy));
        // copyAddress() reads the address from this property, because the title changes for a
        // moment after a copy.
        button->setProperty("address", q(piece));
        button->setHitHeight(std::ceil(T::lineHeight(button->font())) + 2);
        connect(button, &PaperTextControl::triggered, this,
                [this, button] { copyAddress(button); });
        layout->addWidget(button, 0, Qt::AlignRight);
        button->show();
    }
    if (pieces.empty()) {
        auto* none = new PaperLabel(q(Texts::noCode), T::font(Metrics::snap(12, scale_)),
                                    T::textSecondary());
        none->setToolTip(q(Texts::noLocalAddress));
        layout->addWidget(none, 0, Qt::AlignRight);
        none->show();
    }
    // The placeholder takes up a line as well, so an empty list counts as 1.
    fitAddressRow(std::max<std::size_t>(1, pieces.size()));
}

// Replaces the address row when the number of lines changes. Three buttons 20 high with 2 between
// them make 64, so the new row is asked to be at least 72 high; with the count unchanged the
// present row still fits.
void RemotePairingWindowController::fitAddressRow(std::size_t count) {
    if (count == addressRowLines_) {
        return;
    }
    // A form row keeps the height it was made with: a new one takes the list over.
    addressRowLines_ = count;
    auto* section = static_cast<QVBoxLayout*>(v_.manualSection->layout());
    const int at = section->indexOf(addressRow_);
    const double lines = v_.addressList->layout()->sizeHint().height();
    // Creating the new row moves the address list out of the old one. The old row may be deleted
    // only after this, or the list would go with it.
    QWidget* row = makeFormRow(q(Texts::rowLocalAddress), {v_.addressList}, lines + 8);
    section->insertWidget(at, row);
    row->show();
    // Qt hides a widget when it gets a new parent, so the list has to be shown again.
    v_.addressList->show();
    delete addressRow_;
    addressRow_ = row;
}

void RemotePairingWindowController::renderPeers() {
    // Selection and ids are stored before the early return below, so they follow the engine even
    // when the rows on screen stay as they are.
    const M::PeerListing listing = M::listPeers(engine_->peers(), engine_->identity().id,
                                                selectedPeerID_, localizedNameOrder());
    selectedPeerID_ = listing.selected;
    currentPeerIDs_ = listing.ids;
    if (listing.signature == lastPeersSignature_) {
        return;
    }
    lastPeersSignature_ = listing.signature;
    auto* layout = static_cast<QVBoxLayout*>(v_.deviceList->layout());
    // A click on a row leads back here through pairPeer(), so the row being removed may still be
    // in the middle of its own clicked signal. It is detached now and deleted later, since
    // deleting it here would pull it from under that signal.
    for (QWidget* old : v_.deviceList->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        layout->removeWidget(old);
        old->deleteLater();
        old->setParent(nullptr);
    }
    if (listing.peers.empty()) {
        selectedPeerID_.reset();
        layout->addWidget(
            new PaperLabel(q(Texts::noDevices), T::font(Metrics::snap(12, scale_)), T::textFaint()),
            0, Qt::AlignHCenter);
        return;
    }
    for (std::size_t k = 0; k < listing.peers.size(); ++k) {
        const M::Peer& peer = listing.peers[k];
        auto* row = new PeerRowButton(q(peer.name));
        row->setIcon(M::peerIcon(peer.platform));
        row->setAvailable(peer.pairing);
        row->setEnabled(peer.pairing);
        // A device that is not open for pairing is not marked as chosen, even if it is the
        // selected one. With nothing selected the comparison is false for each device.
        row->setChosen(peer.pairing && selectedPeerID_ == peer.id);
        row->applyStyle();
        row->setToolTip(q(M::peerTooltip(peer)));
        // The tag is the position in this listing. pairPeer() turns it back into an id through
        // currentPeerIDs_, which was filled from the same listing.
        const int tag = int(k);
        connect(row, &QAbstractButton::clicked, this, [this, tag] { pairPeer(tag); });
        layout->addWidget(row, 0, Qt::AlignHCenter);
        row->show();
    }
}

// Fitting.

std::optional<UIRect> RemotePairingWindowController::visibleFrame() const {
    // The area of the window's screen that panels and docks leave free, in y-up coordinates. The
    // primary screen stands in if the window has none, and without any screen the result is empty,
    // which callers have to allow for.
    const QScreen* screen = v_.window->screen();
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return std::nullopt;
    }
    return toYUp(screen->availableGeometry());
}

// Sizes the window in a fixed order: the width first, then the labels, then the heights, and last
// the frame. The heights cannot be measured earlier, because wrapped text gets taller as the
// window gets narrower.
void RemotePairingWindowController::fitWindowToContent() {
    PaperWindow* window = v_.window;
    const auto visible = visibleFrame();
    const double width = M::fitWidth(visible, scale_);
    window->resize(whole(width), std::max(1, window->height()));
    const int inner = std::max(1, whole(width - 2 * sizes_.inset));
    // Leaves a margin on both sides: with a width of 480 and a margin of 28 the labels may use 480
    // - 56 = 424. The lower bound of 1 keeps the width positive in a very small window.
    double labelWidth = std::max(1.0, width - 2 * Metrics::space28(scale_));
    for (QWidget* label :
         {static_cast<QWidget*>(v_.subtitle), static_cast<QWidget*>(v_.autoHint),
          static_cast<QWidget*>(v_.fingerprint), static_cast<QWidget*>(v_.pairedLabel),
          static_cast<QWidget*>(v_.status)}) {
        label->setMaximumWidth(whole(labelWidth));
    }
    // Applies the new width and label limits before anything is measured.
    if (window->layout()) {
        window->layout()->activate();
    }
    // The parts that do not scroll. isVisibleTo() tells whether the action row would show with the
    // window, which gives the right answer even while the window itself is hidden; isVisible()
    // would be false then.
    const double header =
        fittingHeight(v_.headerStack, inner) +
        (v_.actionRow->isVisibleTo(window) ? v_.actionRow->sizeHint().height() : 0) +
        v_.footerRow->minimumHeight();
    const double body = fittingHeight(v_.pageStack, inner);
    const M::Fit fit = M::fit(visible, scale_, header, body, toYUp(window->geometry()));
    // The minimum comes first, because Qt does not let setGeometry() go below it: with the old,
    // larger minimum in place the window could not shrink.
    window->setMinimumSize(whole(fit.minimum.width), whole(fit.minimum.height));
    window->setGeometry(fromYUp(fit.frame));
    if (window->layout()) {
        window->layout()->activate();
    }
    // A fit leaves the page at its top.
    if (auto* bar = v_.scrollView->verticalScrollBar()) {
        bar->setValue(0);
    }
}

// Handles the window's own events: it keeps the background as large as the window and drags the
// window by its empty areas. Returning true ends an event here; the others go on as usual.
bool RemotePairingWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != v_.window) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Resize:
        if (auto* background = v_.window->findChild<PaperSurfaceView*>("pairingBackground")) {
            background->setGeometry(v_.window->rect());
        }
        break;
    // A press soon after a click at the same spot comes as a double click.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A press on the background that no control took moves the window.
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton) {
            drag_.begin(v_.window, press->globalPosition().toPoint());
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        // The left button must still be down and a drag under way. If drag_ does not take the
        // move, the event carries on to the window.
        if ((move->buttons() & Qt::LeftButton) && drag_.move(move->globalPosition().toPoint())) {
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        drag_.end();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Actions.

void RemotePairingWindowController::pairPeer(int tag) {
    // Starts pairing with the row that was clicked. A tag beyond the current ids comes from a list
    // that has since become shorter and is ignored.
    if (tag < 0 || std::size_t(tag) >= currentPeerIDs_.size()) {
        return;
    }
    const auto rows = peerRows();
    if (std::size_t(tag) < rows.size() && !rows[std::size_t(tag)]->isEnabled()) {
        return;
    }
    unpairNotice_.clear();
    selectedPeerID_ = currentPeerIDs_[std::size_t(tag)];
    log(LogLevel::info, "nv.pair.ui.action",
        {{"action", "pick_peer"}, {"peer", M::idPrefix(selectedPeerID_)}});
    // Redraws the rows so that the new choice is marked before the attempt starts and possibly
    // changes the status.
    renderPeers();
    startAutoPairing();
}

void RemotePairingWindowController::startAutoPairing() {
    const std::string ownId = engine_->identity().id;
    std::optional<M::Peer> chosen;
    // The device is looked up again in the engine's current list, as it may have gone or closed
    // its pairing since the row was drawn. This computer's own entry is passed over.
    for (const M::Peer& peer : engine_->peers()) {
        if (peer.id != ownId && selectedPeerID_ && peer.id == *selectedPeerID_) {
            chosen = peer;
            break;
        }
    }
    if (!chosen) {
        setStatus(std::string(Texts::choosePeer), Ink::textSecondary);
        log(LogLevel::warn, "nv.pair.ui.action", {{"action", "blocked"}, {"code", "pair_no_peer"}});
        return;
    }
    if (!chosen->pairing) {
        setStatus("「" + chosen->name + "」还没打开配对入口，先让对方打开配对窗口。",
                  Ink::textSecondary);
        // The choice is dropped too, so the list does not go on pointing at a device that cannot
        // be paired yet.
        selectedPeerID_.reset();
        renderPeers();
        log(LogLevel::warn, "nv.pair.ui.action",
            {{"action", "blocked"},
             {"code", "pair_peer_closed"},
             {"peer", M::idPrefix(chosen->id)}});
        return;
    }
    unpairNotice_.clear();
    const State state = engine_->pairingState();
    // In this state and the next, this computer is already answering a pairing that came from the
    // other side. The user is told so and no second attempt is started.
    if (state.is<State::ResponderAwaitingFinish>()) {
        setStatus(std::string(Texts::finishing), Ink::textSecondary);
        refresh();
        return;
    }
    if (state.is<State::ResponderPendingApproval>()) {
        setStatus(chosen->name + std::string(Texts::pendingHereSuffix), Ink::textSecondary);
        refresh();
        return;
    }
    setStatus(std::string(Texts::connectingPrefix) + chosen->name + std::string(Texts::ellipsis),
              Ink::textSecondary);
    QPointer<RemotePairingWindowController> self(this);
    // The callback can arrive after the controller has gone, so it reaches the queue through a
    // reference of its own and not through services_. The queue therefore has to outlive the
    // engine's callbacks.
    platform::MainQueue& main = services_.main;
    engine_->startPairing(*chosen, "", [self, &main](std::optional<RemoteReason> failure) {
        main.async([self, failure] {
            // The pointer is tested here, on the main queue, and not where the engine calls back;
            // between the two the controller could still go away.
            if (!self) {
                return;
            }
            if (failure) {
                self->setStatus(failure->message, Ink::danger);
            }
            self->performOnMain([](RemotePairingWindowController& c) { c.refresh(); });
        });
    });
}

// Pairs by typed address and code in two steps: the address is probed to learn which computer
// answers, then pairing starts with that computer. Bad input ends with a message before anything
// is sent.
void RemotePairingWindowController::startManualPairing() {
    const auto checked =
        M::checkManualInput(s(v_.manualField->field()->text()), s(v_.codeField->field()->text()));
    if (const auto* problem = std::get_if<std::string>(&checked)) {
        setStatus(*problem, Ink::textSecondary);
        return;
    }
    const M::ManualInput input = std::get<M::ManualInput>(checked);
    setStatus(std::string(Texts::connectingToPeer), Ink::textSecondary);
    QPointer<RemotePairingWindowController> self(this);
    platform::MainQueue& main = services_.main;
    // A weak pointer, so that a probe still waiting does not keep the engine alive. If the engine
    // has gone when the answer comes, the attempt simply ends.
    std::weak_ptr<RemoteEngine> weakEngine = engine_;
    // The code is captured as it was at the click; editing the field during the probe does not
    // change the attempt.
    engine_->probeManualEndpoint(input.address, [self, &main, weakEngine, code = input.code](
                                                    RemoteEngine::ManualProbeResult result) {
        if (const auto* reason = std::get_if<RemoteReason>(&result)) {
            main.async([self, message = reason->message] {
                if (self) {
                    self->setStatus(message, Ink::danger);
                }
            });
            return;
        }
        const M::Peer peer = std::get<M::Peer>(result);
        main.async([self, name = peer.name] {
            if (self) {
                self->setStatus(std::string(Texts::connectingPrefix) + name +
                                    std::string(Texts::ellipsis),
                                Ink::textSecondary);
            }
        });
        const auto engine = weakEngine.lock();
        if (!engine) {
            return;
        }
        engine->startPairing(
            peer, code, [self, &main, name = peer.name](std::optional<RemoteReason> failure) {
                main.async([self, failure, name] {
                    if (!self) {
                        return;
                    }
                    // No failure does not yet mean paired: the status then says that the other
                    // side still has to approve.
                    if (failure) {
                        self->setStatus(failure->message, Ink::danger);
                    } else {
                        self->setStatus(std::string(Texts::waitingPrefix) + name +
                                            std::string(Texts::waitingApprovalSuffix),
                                        Ink::textSecondary);
                    }
                    self->performOnMain([](RemotePairingWindowController& c) { c.refresh(); });
                });
            });
    });
}

// The label changes at once to show that the click was taken; the refresh then puts its own text
// there if it has one.
void RemotePairingWindowController::retryDiscovery() {
    engine_->restartDiscovery();
    v_.autoStatus->setText(q(Texts::searchingAgain));
    v_.autoStatus->setColor(T::textSecondary());
    refresh();
}

void RemotePairingWindowController::copyAddress(PaperLinkButton* button) {
    // The button keeps its address apart from its title, so a click on "已复制" copies it too.
    const QString address = button->property("address").toString();
    QGuiApplication::clipboard()->setText(address);
    button->setText(q(Texts::copied));
    button->setTextColor(T::paperAccent());
    button->setUnderlined(false);
    // renderAddresses() may remove the button before the delay is over. The guarded pointer is
    // null then, and there is nothing to restore.
    QPointer<PaperLinkButton> held(button);
    services_.main.after(std::chrono::milliseconds(1200), [held, address] {
        if (held) {
            held->setText(address);
            held->setTextColor(T::textBody());
            held->setUnderlined(true);
        }
    });
}

// Copies the code the label shows, and does nothing when its text yields no code, as with the
// placeholder.
void RemotePairingWindowController::copyLocalCode() {
    const auto code = M::copyableCode(s(v_.localCode->text()));
    if (!code) {
        return;
    }
    auto* data = new QMimeData;
    data->setText(q(*code));
    // Clipboard managers keep no history of it.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    // Remembered so that windowWillClose() can tell whether the clipboard still holds this code.
    // The log below gets its length, not the code itself.
    copiedCode_ = q(*code);
    log(LogLevel::info, "nv.pair.code.copy", {{"len", std::to_string(code->size())}});
}

void RemotePairingWindowController::pasteAddress() {
    const QString text = QGuiApplication::clipboard()->text();
    // A clipboard without text gives a null string, and the field then keeps what was typed.
    if (text.isNull()) {
        return;
    }
    // Blank space at either end, such as a line break copied along with the address, is left out.
    v_.manualField->field()->setText(q(Utf8Text::trimWhiteSpace(s(text))));
}

// A paired computer has no use for a new code, so the click is ignored then.
void RemotePairingWindowController::changeCode() {
    if (engine_->pairedPeer()) {
        return;
    }
    engine_->openCodeWindow();
    refresh();
}

void RemotePairingWindowController::approvePairing() {
    // Logged before the engine acts, so the record shows the state the user approved in.
    log(LogLevel::info, "nv.pair.ui.action",
        {{"action", "approve"}, {"state", std::string(engine_->pairingState().logName())}});
    engine_->approvePendingPairing();
    performOnMain([](RemotePairingWindowController& c) { c.refresh(); });
}

void RemotePairingWindowController::rejectPairing() {
    // The state is read once, so that the choice between cancelling and rejecting and the log
    // entry cannot disagree.
    const State state = engine_->pairingState();
    // Here the button reads "取消": it ends this side's own attempt, and the log says so.
    const bool cancels = state.is<State::InitiatorAwaitingFingerprint>();
    log(cancels ? LogLevel::info : LogLevel::warn, "nv.pair.ui.action",
        {{"action", cancels ? "cancel" : "reject"}, {"state", std::string(state.logName())}});
    if (cancels) {
        engine_->cancelPairing();
        // Cancelling also closed this computer's own code window; an unpaired window keeps one.
        ensurePairingCode();
    } else {
        engine_->rejectPendingPairing();
    }
    performOnMain([](RemotePairingWindowController& c) { c.refresh(); });
}

// Stores the typed address with the blanks around it removed. An empty text is passed on as well,
// and the message shown afterwards tells that case apart.
void RemotePairingWindowController::updateAddress() {
    const std::string text(Utf8Text::trimBlanks(s(v_.addressField->text())));
    const bool stored = engine_->setManualEndpoint(text);
    if (stored) {
        // The field no longer holds an unsaved edit, so the refresh may write the stored address
        // into it. After a refusal the mark stays, and the user's text survives for correction.
        v_.addressField->setModified(false);
    }
    pairedStatusIsSuccess_ = false;
    pairedStatusText_ = M::addressUpdateText(stored, text.empty());
    performOnMain([](RemotePairingWindowController& c) { c.refresh(); });
}

void RemotePairingWindowController::showConnectionStatus() {
    // The pairing may have ended since the button was drawn; without a record there is nothing to
    // report.
    const auto record = engine_->pairedPeer();
    if (!record) {
        return;
    }
    const M::InkText status = M::connectionStatusText(*record, engine_->peers());
    pairedStatusIsSuccess_ = status.ink == Ink::success;
    pairedStatusText_ = status.text;
    refresh();
}

// Asks before unpairing. open() returns at once, so the answer is handled in the buttonClicked
// connection and not after the call.
void RemotePairingWindowController::requestUnpair() {
    if (!v_.window) {
        return;
    }
    // The window's own title, whole, and the program's paper, inks and fonts in the appearance
    // in effect, instead of the toolkit's stock look; the question on one line and the
    // explanation on one line where the screen has room for it.
    auto* sheet = new QMessageBox(QMessageBox::Question, q(Texts::windowTitle),
                                  q(Texts::unpairQuestion), QMessageBox::NoButton, v_.window);
    sheet->setInformativeText(q(Texts::unpairExplanation));
    const auto inPaper = [sheet] {
        QPalette paper = sheet->palette();
        for (const auto& [role, token] : {std::pair{QPalette::Window, &T::paperRaised()},
                                          {QPalette::WindowText, &T::textStrong()},
                                          {QPalette::Text, &T::textBody()},
                                          {QPalette::Base, &T::fieldFill()},
                                          {QPalette::Button, &T::softFill()},
                                          {QPalette::ButtonText, &T::textStrong()},
                                          {QPalette::Highlight, &T::primary()},
                                          {QPalette::HighlightedText, &T::onAccent()}}) {
            // A colour token gives the value for the appearance in effect now, so the palette has
            // to be filled again on each change of appearance. The connection below does that, and
            // it ends together with the sheet.
            paper.setColor(role, token->resolved());
        }
        sheet->setPalette(paper);
    };
    inPaper();
    connect(&AppAppearance::shared(), &AppAppearance::changed, sheet, inPaper);
    const QFont body = T::font(Metrics::snap(T::bodySize, scale_));
    sheet->setFont(body);
    if (auto* explanation =
            sheet->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        // The explanation gets its full width on one line, up to three quarters of the window. In
        // a window 480 wide the limit is 360: a text measuring 300.4 asks for 301 + 2 = 303, while
        // one measuring 500 gets 360 and wraps.
        explanation->setMinimumWidth(std::min(
            int(std::ceil(QFontMetricsF(body).horizontalAdvance(q(Texts::unpairExplanation)))) + 2,
            v_.window->width() * 3 / 4));
    }
    QPushButton* confirm = sheet->addButton(q(Texts::unpair), QMessageBox::AcceptRole);
    sheet->addButton(q(Texts::cancel), QMessageBox::RejectRole);
    sheet->setDefaultButton(confirm);
    // The sheet deletes itself once answered, so nothing may rely on its pointer after that.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet_ = sheet;
    QPointer<RemotePairingWindowController> self(this);
    connect(sheet, &QMessageBox::buttonClicked, this, [self, confirm](QAbstractButton* clicked) {
        // Any answer but the confirming button leaves the pairing as it is.
        if (!self || clicked != confirm) {
            return;
        }
        self->pairedStatusText_.clear();
        self->pairedStatusIsSuccess_ = false;
        // Stands until unpairFinished() replaces it with the outcome.
        self->unpairNotice_ = std::string(Texts::unpairing);
        platform::MainQueue& main = self->services_.main;
        self->engine_->unpair([self, &main](RemoteEngine::RemoteUnpairResult result) {
            main.async([self, result] {
                if (self) {
                    self->unpairFinished(result, false);
                }
            });
        });
        // Opens a new code straight away if the record has already gone. If it has not, this does
        // nothing, and unpairFinished() tries again.
        self->ensurePairingCode();
        self->performOnMain([](RemotePairingWindowController& c) { c.refresh(); });
    });
    sheet->open();
}

// Unpairs without asking and goes to manual mode, ready for the new code to be exchanged. The
// outcome of the unpairing arrives later in unpairFinished().
void RemotePairingWindowController::repairPairing() {
    pairedStatusText_.clear();
    pairedStatusIsSuccess_ = false;
    unpairNotice_ = std::string(Texts::unpairing);
    QPointer<RemotePairingWindowController> self(this);
    platform::MainQueue& main = services_.main;
    engine_->unpair([self, &main](RemoteEngine::RemoteUnpairResult result) {
        main.async([self, result] {
            if (self) {
                self->unpairFinished(result, true);
            }
        });
    });
    selectMode(1);
    ensurePairingCode();
    performOnMain([](RemotePairingWindowController& c) { c.refresh(); });
}

// Runs on the main queue when the engine reports the result, for both unpairing and pairing again.
void RemotePairingWindowController::unpairFinished(RemoteEngine::RemoteUnpairResult result,
                                                   bool repair) {
    unpairNotice_ = M::unpairNoticeText(result);
    if (repair) {
        // Set a second time for a repair, as the user may have switched the mode while the result
        // was awaited.
        selectMode(1);
    }
    ensurePairingCode();
    performOnMain([](RemotePairingWindowController& c) { c.refresh(); });
}

} // namespace nerevo
