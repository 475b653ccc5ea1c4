#include "windows/WelcomeWindowController.h"

#include "card/CardHeaderControls.h"
#include "core/HotkeyBinding.h"
#include "core/KeyNames.h"
#include "ui/BrandLogo.h"
#include "ui/PaperPanelWindow.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/PaperQtBridge.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"
#include "ui/PaperWindowShadow.h"
#include "ui/SettingsTheme.h"
#include "ui/base/SettingsLayoutMetrics.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace nerevo {

namespace T = SettingsTheme;
namespace M = SettingsLayoutMetrics;

namespace {

struct Step {
    const char* number;
    const char* text;
};
constexpr Step kSteps[] = {
    {"一", "拖过「贵州茅台」四个字，松手。"},
    {"二", "光标边会出现一张小纸片，写着它的名字。微信这类读不到选区的 App 会自动按 %1 也查。"},
    {"三", "点那条结果，行情软件就切到它的行情页。"},
};

constexpr const char* kPermissionMissing = "还差一步：给我「辅助功能」权限";
constexpr const char* kPermissionGranted = "辅助功能：已开启";

int whole(double points) {
    return int(std::lround(points));
}

// "yyyy-MM-dd" of the moment in the local time zone, ASCII digits whatever the locale.
std::string dateText(std::chrono::system_clock::time_point moment) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    if (!::localtime_r(&seconds, &local)) {
        return "----------";
    }
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}

// A plain surface with a hairline ruled across its top and bottom.
class RuledBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor ink = T::paperLine().resolved();
        const double line = T::hairlineWidth;
        painter.fillRect(QRectF(0, 0, width(), line), ink);
        painter.fillRect(QRectF(0, height() - line, width(), line), ink);
    }
};

// The card of the whole window; a press on its background moves the window.
class WelcomeCard final : public QWidget {
public:
    explicit WelcomeCard(double scale, QWidget* parent)
        : QWidget(parent)
        , scale_(scale) {
        surface_ = new PaperSurfaceView(this);
        surface_->setFill(T::paper());
        surface_->setStroke(T::paperLineStrong());
        surface_->setBorderWidth(1);
        surface_->lower();
    }

    void setCorner(double corner) { surface_->setCorner(corner); }

protected:
    void resizeEvent(QResizeEvent*) override { surface_->setGeometry(rect()); }
    void paintEvent(QPaintEvent*) override {
        // The footer's rule, 60 × s above the bottom edge.
        QPainter painter(this);
        const double y = height() - M::Welcome::step60(scale_);
        painter.fillRect(QRectF(1, y, width() - 2, T::hairlineWidth), T::paperLine().resolved());
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            drag_.begin(window(), event->globalPosition().toPoint());
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) {
            drag_.move(event->globalPosition().toPoint());
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override { drag_.end(); }

private:
    double scale_;
    PaperSurfaceView* surface_;
    PaperWindowDrag drag_;
};

} // namespace

WelcomeWindowController::WelcomeWindowController(double scale, Sources sources)
    : scale_(std::max(scale, 0.5))
    , sources_(std::move(sources)) {
    build();
    refresh();
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) {
                    refresh();
                }
            });
}

WelcomeWindowController::~WelcomeWindowController() {
    // The window is ours; its closing now is no user's closing.
    if (window_) {
        disconnect(window_, nullptr, this, nullptr);
        delete window_;
    }
}

void WelcomeWindowController::build() {
    const double s = scale_;
    const auto snap = [s](double value) { return M::snap(value, s); };

    UISize size{560 * s, 640 * s};
    UISize minimum = size;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        size = M::Welcome::windowSize(area.width(), area.height(), true, s);
        minimum = M::Welcome::minSize(area.width(), area.height(), true, s);
    }
    window_ = new PaperWindow(QRect(0, 0, whole(size.width), whole(size.height)),
                              Qt::Window | Qt::FramelessWindowHint);
    window_->setWindowTitle(QString::fromUtf8(kTitle));
    shadow_ = new PaperWindowShadow(*window_, T::cornerRadiusSmall);
    window_->setMinimumSize(whole(minimum.width), whole(minimum.height));
    connect(window_, &PaperWindow::willClose, this, [this] {
        if (onClose) {
            onClose();
        }
    });

    auto* card = new WelcomeCard(s, window_);
    card_ = card;
    auto* outer = new QVBoxLayout(window_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    // The card keeps its size; the shadow's margins come and go round it.
    shadow_->onChange = [this, card, outer] {
        card->setCorner(shadow_->contentCorner());
        outer->setContentsMargins(shadow_->margins());
        card->setGeometry(shadow_->contentRect());
    };

    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(whole(snap(44)), whole(snap(36)), whole(snap(44)), 0);
    cardLayout->setSpacing(0);

    auto* scroll = new PaperDialogScrollView(snap(24), snap(24), card);
    scroll_ = scroll;
    QVBoxLayout* stack = scroll->contentStack();
    stack->setSpacing(whole(snap(8)));
    // The scroll area fills its document's background unless told not to, after setWidget.
    scroll->widget()->setAutoFillBackground(false);
    cardLayout->addWidget(scroll, 1);
    cardLayout->addSpacing(whole(snap(24)));

    // Header: the logo, then the title over the date line.
    auto* header = new QHBoxLayout();
    header->setSpacing(whole(snap(8)));
    auto* logo = new BrandLogoView();
    logo->setFixedSize(whole(snap(36)), whole(snap(36)));
    header->addWidget(logo, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(whole(snap(4)));
    titles->addWidget(new PaperLabel(QStringLiteral("你好，我是禾鸢"),
                                     T::serifFont(T::displaySize * s, QFont::Bold),
                                     T::textStrong()));
    dateLabel_ = new PaperLabel({}, T::digitFont(T::monoSize * s), T::textFaint());
    titles->addWidget(dateLabel_);
    header->addLayout(titles, 1);
    stack->addLayout(header);

    stack->addWidget(new PaperLabel(QStringLiteral("我只做一件事："),
                                    T::serifFont(T::titleSize * s), T::textBody()));
    stack->addWidget(new PaperWrappingLabel(
        QStringLiteral("你在任何软件里选中一个股票名或代码，我就把它送到你的行情软件里。"
                       "不碰交易，也不荐股。"),
        T::font(T::bodySize * s), T::textBody()));

    auto* steps = new RuledBox();
    auto* stepsLayout = new QVBoxLayout(steps);
    stepsLayout->setContentsMargins(0, whole(snap(8)), 0, whole(snap(8)));
    stepsLayout->setSpacing(whole(snap(8)));
    // The numerals are characters: drawn at the text's size, standing on the baseline of the
    // text's first line. A figures font has none of them and would leave them to a tiny fallback.
    const QFont stepFont = T::font(T::bodySize * s);
    const QFont numberFont = T::serifFont(T::bodySize * s, QFont::DemiBold);
    const int numberDrop =
        std::max(0, whole(QFontMetricsF(stepFont).ascent() - QFontMetricsF(numberFont).ascent()));
    for (const Step& step : kSteps) {
        auto* row = new QHBoxLayout();
        row->setSpacing(whole(snap(4)));
        auto* number = new PaperLabel(QString::fromUtf8(step.number), numberFont, T::paperAccent());
        number->setFixedWidth(std::max(whole(snap(15)), number->sizeHint().width()));
        auto* numberColumn = new QVBoxLayout();
        numberColumn->setSpacing(0);
        numberColumn->addSpacing(numberDrop);
        numberColumn->addWidget(number);
        numberColumn->addStretch(1);
        row->addLayout(numberColumn);
        // The copy keys go where a step names them.
        const QString text = QString::fromUtf8(step.text).replace(
            QStringLiteral("%1"), QString::fromStdString(KeyNames::copyKeys()));
        auto* words = new PaperWrappingLabel(text, stepFont, T::textBody());
        row->addWidget(words, 1);
        stepsLayout->addLayout(row);
        stepNumbers_.push_back(number);
        stepTexts_.push_back(words);
    }
    stepsBox_ = steps;
    stack->addWidget(steps);

    stack->addWidget(new PaperLabel(QStringLiteral("这台电脑上，我找到的行情软件："),
                                    T::font(T::bodySize * s), T::textBody()));
    appsLabel_ = new PaperWrappingLabel({}, T::font(T::bodySize * s), T::textBody());
    stack->addWidget(appsLabel_);

    permissionCard_ = new PaperSurfaceView();
    permissionCard_->setFill(T::noticeFill());
    permissionCard_->setStroke(T::noticeLine());
    permissionCard_->setBorderWidth(1);
    permissionCard_->setCorner(T::cornerRadiusMedium);
    auto* notice = new QHBoxLayout(permissionCard_);
    const int margin = whole(snap(8));
    notice->setContentsMargins(margin, margin, margin, margin);
    notice->setSpacing(margin);
    auto* noticeTexts = new QVBoxLayout();
    noticeTexts->setSpacing(whole(snap(4)));
    permissionTitle_ = new PaperLabel(QString::fromUtf8(kPermissionMissing),
                                      T::font(T::bodySize * s, QFont::Medium), T::noticeInk());
    // A line separator: the text layout breaks there, where a newline would not break.
    permissionHint_ = new PaperWrappingLabel(
        QStringLiteral("点「去授权」→ 在系统设置里打开「禾鸢」的开关，回来就能用，不用重启。\u2028"
                       "框选识别（%1）第一次用时才会再要「屏幕录制」。")
            .arg(QString::fromStdString(HotkeyBinding::defaultRegionOCR.displayText())),
        T::font(T::captionSize * s), T::textSecondary());
    // Low resistance to squeezing, so the hint wraps to the column instead of widening it.
    permissionHint_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    noticeTexts->addWidget(permissionTitle_);
    noticeTexts->addWidget(permissionHint_);
    notice->addLayout(noticeTexts, 1);
    authorizeLink_ = new PaperLinkButton(QStringLiteral("去开启"), T::captionSize * s);
    notice->addWidget(authorizeLink_, 0, Qt::AlignVCenter);
    stack->addWidget(permissionCard_);

    stack->addWidget(new PaperWrappingLabel(
        QStringLiteral("你选中的字只在本机看过一眼，不上传、不保存；断网也能用。"
                       "程序也不碰交易：不下单、不读账户。"),
        T::font(T::captionSize * s), T::textBody()));
    stack->addWidget(
        new PaperLabel(QStringLiteral("第一次用，可以先拿「贵州茅台」试一下，不用真的去翻文档。"),
                       T::font(T::captionSize * s), T::textSecondary()));
    demoLink_ = new PaperLinkButton(QStringLiteral("用「贵州茅台」试一次"), T::captionSize * s);
    stack->addWidget(demoLink_, 0, Qt::AlignLeft);
    auto* signature =
        new PaperLabel(QStringLiteral("—— 禾鸢"), T::serifFont(T::titleSize * s), T::paperAccent());
    signature->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stack->addWidget(signature);

    // Footer: the row centred 30 × s above the bottom edge, its end 44 × s inside the card.
    auto* footer = new QHBoxLayout();
    footer->setSpacing(whole(snap(8)));
    footer->addStretch(1);
    settingsLink_ = new PaperLinkButton(QStringLiteral("先看看设置"), T::captionSize * s);
    footer->addWidget(settingsLink_, 0, Qt::AlignVCenter);
    startButton_ = new PaperPrimaryButton();
    const QFont startFont = T::font(T::bodySize * s, QFont::Medium);
    startButton_->setAttributedTitle({QStringLiteral("开始使用"), startFont, {}});
    startButton_->setFixedSize(whole(snap(76)),
                               whole(M::controlHeight(T::lineHeight(startFont), s)));
    footer->addWidget(startButton_, 0, Qt::AlignVCenter);
    auto* footerBox = new QWidget();
    footerBox->setFixedHeight(whole(M::Welcome::step60(s)));
    footerBox->setLayout(footer);
    footer->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(footerBox);

    auto* close = new CardIconButton(UIIcons::x, snap(28), s, QStringLiteral("关闭"), card);
    close->setFocusPolicy(Qt::NoFocus);
    close->setFixedSize(whole(snap(28)), whole(snap(28)));
    closeButton_ = close;
    const auto placeClose = [this, card, s] {
        // Its trailing edge 36 × s and its top 28 × s inside the card.
        closeButton_->move(card->width() - whole(M::snap(36, s)) - closeButton_->width(),
                           whole(M::snap(28, s)));
        closeButton_->raise();
    };
    card->installEventFilter(this);
    connect(close, &QAbstractButton::clicked, this, &WelcomeWindowController::closeWelcome);
    connect(startButton_, &QPushButton::clicked, this, &WelcomeWindowController::closeWelcome);
    // The links act on the controller only while it lives.
    QPointer<WelcomeWindowController> self(this);
    demoLink_->onTap = [self] {
        if (self) {
            self->tryDemo();
        }
    };
    settingsLink_->onTap = [self] {
        if (self) {
            self->openSettings();
        }
    };
    authorizeLink_->onTap = [self] {
        if (self) {
            self->authorize();
        }
    };
    placeClose();
    closePlacer_ = placeClose;

    shadow_->follow(sources_.compositing);
    fitHeight();
    // Centred on the primary screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window_->geometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->setGeometry(frame);
    }
}

void WelcomeWindowController::fitHeight() {
    const double s = scale_;
    const auto snap = [s](double value) { return M::snap(value, s); };
    // The page at the width of its column, and the card's room above it, under it and the
    // footer's.
    const QMargins margins = shadow_->margins();
    const int column = window_->width() - margins.left() - margins.right() - 2 * whole(snap(44));
    QWidget* page = scroll_->widget();
    relayoutNow(*page);
    const int pageHeight =
        page->hasHeightForWidth() ? page->heightForWidth(column) : page->sizeHint().height();
    const double content =
        whole(snap(36)) + pageHeight + whole(snap(24)) + whole(M::Welcome::step60(s));
    double height = content;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        height = M::Welcome::fittedHeight(content, area.width(), area.height(), true, s);
    } else {
        height = M::Welcome::fittedHeight(content, 0, 0, false, s);
    }
    const int windowHeight = whole(height) + margins.top() + margins.bottom();
    if (windowHeight != window_->height()) {
        window_->resize(window_->width(), windowHeight);
    }
}

bool WelcomeWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == card_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show) &&
        closePlacer_) {
        closePlacer_();
    }
    return QObject::eventFilter(watched, event);
}

void WelcomeWindowController::showWindow() {
    window_->show();
    window_->raise();
    window_->activateWindow();
    refresh();
}

std::string WelcomeWindowController::appsText(
    const AppSettings& settings, const std::function<bool(const JumpProbe::Target&)>& isInstalled) {
    std::vector<JumpProbe::Target> candidates{JumpProbe::thsTarget, JumpProbe::emTarget};
    for (const CustomJumpApp& app : settings.customApps) {
        candidates.push_back(app.jumpTarget());
    }
    std::vector<std::string> titles;
    for (const JumpProbe::Target& target : candidates) {
        if (isInstalled && isInstalled(target) &&
            std::find(titles.begin(), titles.end(), target.title) == titles.end()) {
            titles.push_back(target.title);
        }
    }
    if (titles.empty()) {
        return kNoAppsText;
    }
    std::string text;
    for (const std::string& title : titles) {
        text += (text.empty() ? "" : "、") + title;
    }
    return text;
}

void WelcomeWindowController::refresh() {
    dateLabel_->setText(QString::fromStdString(dateText(sources_.clock->now())) +
                        QStringLiteral(" · 第一次见面"));
    const bool trusted = sources_.isTrusted && sources_.isTrusted();
    permissionCard_->setVisible(!trusted);
    permissionTitle_->setText(QString::fromUtf8(trusted ? kPermissionGranted : kPermissionMissing));
    const AppSettingsStore::Snapshot settings =
        sources_.settings ? sources_.settings() : AppSettingsStore::Snapshot();
    appsLabel_->setText(QString::fromStdString(
        appsText(settings ? *settings : AppSettings{}, sources_.isInstalled)));
    fitHeight();
}

void WelcomeWindowController::closeWelcome() {
    window_->close();
}

void WelcomeWindowController::tryDemo() {
    closeWelcome();
    if (onTryDemo) {
        onTryDemo();
    }
}

void WelcomeWindowController::openSettings() {
    closeWelcome();
    if (onOpenSettings) {
        onOpenSettings();
    }
}

void WelcomeWindowController::authorize() {
    if (onRequestPermission) {
        onRequestPermission();
    } else if (sources_.requestTrust) {
        sources_.requestTrust();
    }
}

} // namespace nerevo
