#include "settings/HotkeyRecorderController.h"

#include "core/KeyNames.h"
#include "platform/ButtonMonitor.h"
#include "platform/GrabbedKeyMonitor.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/PaperQtBridge.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindowShadow.h"
#include "ui/SettingsTheme.h"
#include "ui/base/PaperKeys.h"
#include "ui/base/SettingsLayoutMetrics.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace nerevo {

namespace T = SettingsTheme;
namespace M = SettingsLayoutMetrics;

namespace {

// A key the key-name table has no entry for: the judgement refuses it like any unnamed key.
constexpr std::uint32_t kUnnamedKey = 0xFFFF;
// With no screen at all the panel is sized for one of this width.
constexpr double kFallbackScreenWidth = 1440;

QSizeF natural(const QWidget* widget) {
    return QSizeF(widget->sizeHint().expandedTo(QSize(0, 0)));
}

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// The panel: a window that takes the keyboard and stays above the others.
class HotkeyRecorderPanel final : public QWidget {
public:
    explicit HotkeyRecorderPanel(QWidget* parent)
        : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        setWindowTitle(QStringLiteral("禾鸢 · 设置"));
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }

    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (onResize) {
            onResize();
        }
    }
};

} // namespace

HotkeyRecorderController::HotkeyRecorderController(Services services, double scale,
                                                   std::optional<double> visibleWidthOverride)
    : services_(std::move(services))
    , scale_(std::max(scale, 0.5))
    , visibleWidthOverride_(visibleWidthOverride) {}

HotkeyRecorderController::~HotkeyRecorderController() {
    stopListening();
    if (panel_) {
        panel_->hide();
        panel_->deleteLater();
    }
}

bool HotkeyRecorderController::isListening() const {
    return filtering_ || buttonMonitor_ || grabbedKeyMonitor_;
}

QString HotkeyRecorderController::captureText() const {
    return captureLabel_ ? captureLabel_->text() : QString();
}

QString HotkeyRecorderController::hintText() const {
    return hintLabel_ ? hintLabel_->text() : QString();
}

PaperPrimaryButton* HotkeyRecorderController::okButton() const {
    return okButton_;
}

PaperLinkButton* HotkeyRecorderController::cancelButton() const {
    return cancelButton_;
}

bool HotkeyRecorderController::isOkEnabled() const {
    return okButton_ && okButton_->isEnabled();
}

void HotkeyRecorderController::begin(QWidget* parent, std::optional<HotkeyBinding> current,
                                     std::vector<Conflict> conflicts, bool allowsMouse,
                                     Done onDone) {
    onDone_ = std::move(onDone);
    conflicts_ = std::move(conflicts);
    allowsMouse_ = allowsMouse;
    current_ = current;
    candidate_.reset();

    buildPanel(parent ? parent->window() : nullptr);
    panel_->show();
    panel_->raise();
    panel_->activateWindow();

    qApp->installEventFilter(this);
    filtering_ = true;
    if (services_.makeButtonMonitor) {
        buttonMonitor_ = services_.makeButtonMonitor();
        QPointer<HotkeyRecorderController> self(this);
        const bool started =
            buttonMonitor_ && buttonMonitor_->start([self](const platform::ButtonPress& press) {
                if (self && self->filtering_) {
                    self->buttonDown(press.button, press.modifiers);
                }
            });
        if (!started) {
            buttonMonitor_.reset(); // the program's own windows still report their buttons
        }
    }
    if (services_.makeGrabbedKeyMonitor) {
        grabbedKeyMonitor_ = services_.makeGrabbedKeyMonitor();
        QPointer<HotkeyRecorderController> self(this);
        // Only while the program is active: a hot key pressed in another program is not ours.
        const bool started =
            grabbedKeyMonitor_ &&
            grabbedKeyMonitor_->start([self](const platform::GrabbedKeyPress& key) {
                if (self && self->filtering_ &&
                    QGuiApplication::applicationState() == Qt::ApplicationActive) {
                    self->keyPressed(key.keyCode, key.modifiers);
                }
            });
        if (!started) {
            grabbedKeyMonitor_.reset();
        }
    }
}

void HotkeyRecorderController::buildPanel(QWidget* parent) {
    const double s = scale_;
    double referenceWidth = kFallbackScreenWidth;
    if (visibleWidthOverride_) {
        referenceWidth = *visibleWidthOverride_;
    } else if (const QScreen* screen =
                   parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        referenceWidth = screen->availableGeometry().width();
    }
    const UISize size = M::HotkeyRecorder::panelSize(s, referenceWidth);
    vertical_ = M::HotkeyRecorder::stacksButtonsVertically(size.width, s);

    auto* panel = new HotkeyRecorderPanel(parent);
    panel_ = panel;
    auto* shadow = new PaperWindowShadow(*panel, T::cornerRadiusSmall);
    auto* surface = new PaperSurfaceView(panel);
    surface->setFill(T::paperRaised());
    surface->setStroke(T::paperLineStrong());
    surface->setBorderWidth(1);
    shadow->onChange = [shadow, surface] {
        surface->setCorner(shadow->contentCorner());
        surface->setGeometry(shadow->contentRect());
    };

    auto* title = new PaperLabel(QStringLiteral("按下你想用的组合键"),
                                 T::serifFont(M::snap(T::titleSize, s), QFont::DemiBold),
                                 T::textStrong(), surface);
    const QString modifierChoice = QString::fromStdString(KeyNames::hotkeyModifierChoice());
    const QString hint =
        allowsMouse_
            ? QStringLiteral("键盘组合都行；单按一个字母不行，带上 %1。鼠标键也要带修饰键——"
                             "单用侧键会留给浏览器的返回。Esc 取消。")
                  .arg(modifierChoice)
            : QStringLiteral("框选识别只支持键盘组合；带上 %1，单按一个字母不行。Esc 取消。")
                  .arg(modifierChoice);
    hintLabel_ = new PaperWrappingLabel(hint, T::font(M::snap(T::captionSize, s)),
                                        T::textSecondary(), 0, surface);
    auto* captureBox = new PaperSurfaceView(surface);
    captureBox->setFill(T::softFill());
    captureBox->setStroke(T::paperLine());
    captureBox->setBorderWidth(1);
    captureBox->setCorner(T::cornerRadiusLarge);
    captureLabel_ = new PaperLabel(QStringLiteral("等待按键"),
                                   T::digitFont(M::snap(T::bodySize, s), QFont::Medium),
                                   T::primary(), captureBox);

    cancelButton_ =
        new PaperLinkButton(QStringLiteral("取消"), M::snap(T::captionSize, s), surface);
    okButton_ = new PaperPrimaryButton(surface);
    okButton_->setAttributedTitle(
        {QStringLiteral("确定"), T::font(M::snap(T::captionSize, s), QFont::Medium), QColor()});
    okButton_->setEnabled(false);
    okButton_->setFocusPolicy(Qt::NoFocus);

    QPointer<HotkeyRecorderController> self(this);
    cancelButton_->onTap = [self] {
        if (self) {
            self->finish(std::nullopt);
        }
    };
    QObject::connect(okButton_, &QPushButton::clicked, this, [this] { confirm(); });

    // Lays the column out at the panel's width; the panel takes the column's height.
    auto layout = [=, this] {
        const double inset = M::dialogInset(s);
        const double inner = size.width - 2 * inset;
        double y = inset;
        const QSizeF titleSize = natural(title);
        title->setGeometry(
            toWidgetRect({inset, y, std::min(titleSize.width(), inner), titleSize.height()}));
        y += titleSize.height() + M::space14(s);
        const double hintHeight = hintLabel_->heightForWidth(int(inner));
        hintLabel_->setGeometry(toWidgetRect({inset, y, inner, hintHeight}));
        y += hintHeight + M::space14(s);
        const double captureLine = T::lineHeight(captureLabel_->font());
        const double boxHeight = 2 * M::primaryButtonHeight(captureLine, s);
        captureBox->setGeometry(toWidgetRect({inset, y, inner, boxHeight}));
        const QSizeF captured = natural(captureLabel_);
        const double capturedWidth = std::min(captured.width(), inner);
        captureLabel_->setGeometry(
            toWidgetRect({(inner - capturedWidth) / 2, (boxHeight - captured.height()) / 2,
                          capturedWidth, captured.height()}));
        y += boxHeight + M::space14(s);

        const QSizeF cancel = natural(cancelButton_);
        const QSizeF ok{M::space76(s),
                        M::controlHeight(T::lineHeight(T::font(M::snap(T::captionSize, s))), s)};
        const double gap = M::space20(s);
        double rowHeight = 0;
        if (vertical_) {
            const double rowWidth = std::max(cancel.width(), ok.width());
            const double x = inset + inner - rowWidth;
            cancelButton_->setGeometry(toWidgetRect({x, y, cancel.width(), cancel.height()}));
            okButton_->setGeometry(
                toWidgetRect({x, y + cancel.height() + gap, ok.width(), ok.height()}));
            rowHeight = cancel.height() + gap + ok.height();
        } else {
            rowHeight = std::max(cancel.height(), ok.height());
            const double x = inset + inner - (cancel.width() + gap + ok.width());
            cancelButton_->setGeometry(toWidgetRect(
                {x, y + (rowHeight - cancel.height()) / 2, cancel.width(), cancel.height()}));
            okButton_->setGeometry(
                toWidgetRect({x + cancel.width() + gap, y + (rowHeight - ok.height()) / 2,
                              ok.width(), ok.height()}));
        }
        y += rowHeight;
        const double height = M::HotkeyRecorder::panelHeight(y - inset, s);
        const QMargins margins = shadow->margins();
        const QSize whole(int(std::round(size.width)) + margins.left() + margins.right(),
                          int(std::round(height)) + margins.top() + margins.bottom());
        if (panel->size() != whole) {
            panel->resize(whole);
        }
        surface->setGeometry(shadow->contentRect());
    };
    relayout_ = layout;
    panel->resize(int(std::round(size.width)), int(std::round(size.height)));
    shadow->follow(services_.compositing);
    layout();
    panel->onResize = [self] {
        if (self && self->relayout_) {
            self->relayout_();
        }
    };

    if (parent) {
        const QRect frame = parent->frameGeometry();
        panel->move(frame.center().x() - panel->width() / 2,
                    frame.center().y() - panel->height() / 2);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        panel->move(area.center().x() - panel->width() / 2,
                    area.center().y() - panel->height() / 2);
    }
}

void HotkeyRecorderController::confirm() {
    if (candidate_) {
        finish(candidate_);
    }
}

bool HotkeyRecorderController::eventFilter(QObject* watched, QEvent* event) {
    if (!filtering_) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        event->accept(); // no shortcut of any window fires while recording
        return true;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const std::uint32_t modifiers = hotkeyModifiers(key->modifiers());
        if (const std::uint32_t bit = modifierOfKey(key->key())) {
            flagsChanged(modifiers | bit);
            return true;
        }
        if (!key->isAutoRepeat()) {
            keyPressed(virtualKeyCode(*key), modifiers);
        }
        return true;
    }
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (const std::uint32_t bit = modifierOfKey(key->key())) {
            flagsChanged(hotkeyModifiers(key->modifiers()) & ~bit);
        }
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const std::optional<int> button = extraMouseButton(mouse->button());
        // A field without mouse buttons answers every extra button; one with them only the
        // buttons a binding can use.
        if (!button || (allowsMouse_ && !HotkeyBinding::mouse(*button, 0))) {
            return QObject::eventFilter(watched, event);
        }
        if (event->type() == QEvent::MouseButtonPress && !buttonMonitor_) {
            buttonDown(*button, hotkeyModifiers(mouse->modifiers()));
        }
        return true; // the button monitor reports it, from whichever window
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void HotkeyRecorderController::flagsChanged(std::uint32_t modifiers) {
    if (!captureLabel_) {
        return;
    }
    if (candidate_) {
        captureLabel_->setText(fromUtf8(candidate_->displayText()));
    } else if (modifiers & HotkeyModifier::all) {
        captureLabel_->setText(fromUtf8(KeyNames::combination(modifiers, "…")));
    } else {
        return;
    }
    if (relayout_) {
        relayout_();
    }
}

void HotkeyRecorderController::keyPressed(std::optional<std::uint32_t> keyCode,
                                          std::uint32_t modifiers) {
    if (keyCode == PaperKey::escape) {
        finish(std::nullopt);
    } else if (keyCode == PaperKey::returnKey && (modifiers & HotkeyModifier::all) == 0) {
        confirm();
    } else {
        show(HotkeyRecorder::judgeKeyboard(keyCode.value_or(kUnnamedKey), modifiers, context()));
    }
}

bool HotkeyRecorderController::buttonDown(int button, std::uint32_t modifiers) {
    const HotkeyRecorder::Verdict verdict =
        HotkeyRecorder::judgeMouse(button, modifiers, context());
    if (verdict.outcome == HotkeyRecorder::Verdict::Outcome::ignored) {
        return false;
    }
    show(verdict);
    return true;
}

void HotkeyRecorderController::show(const HotkeyRecorder::Verdict& verdict) {
    if (!captureLabel_ || !hintLabel_ || !okButton_) {
        return;
    }
    const bool accepted = verdict.outcome == HotkeyRecorder::Verdict::Outcome::accepted;
    candidate_ = accepted ? verdict.binding : std::nullopt;
    okButton_->setEnabled(accepted);
    captureLabel_->setText(fromUtf8(verdict.capture));
    hintLabel_->setText(fromUtf8(verdict.hint));
    if (relayout_) {
        relayout_();
    }
}

HotkeyRecorder::Context HotkeyRecorderController::context() const {
    HotkeyRecorder::Context context;
    context.current = current_;
    context.conflicts = conflicts_;
    context.allowsMouse = allowsMouse_;
    context.desktop = services_.desktopShortcuts;
    context.hotkeys = services_.hotkeys;
    return context;
}

void HotkeyRecorderController::stopListening() {
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
    if (buttonMonitor_) {
        buttonMonitor_->stop();
        buttonMonitor_.reset();
    }
    if (grabbedKeyMonitor_) {
        grabbedKeyMonitor_->stop();
        grabbedKeyMonitor_.reset();
    }
}

void HotkeyRecorderController::finish(std::optional<HotkeyBinding> result) {
    stopListening();
    relayout_ = nullptr;
    if (panel_) {
        panel_->hide();
        panel_->deleteLater();
        panel_ = nullptr;
    }
    captureLabel_ = nullptr;
    hintLabel_ = nullptr;
    okButton_ = nullptr;
    cancelButton_ = nullptr;
    Done done = std::move(onDone_);
    onDone_ = nullptr;
    if (done) {
        done(result); // may delete this controller
    }
}

} // namespace nerevo
