// What changes under the running program: the screens, the desktop's appearance, the
// accessibility permission and the program's own activation; and the tray icon's look, which
// follows the pause and the permission.

#include "app/shell/AppDelegate.h"
#include "ui/AppAppearance.h"
#include "ui/BrandLogo.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <charconv>
#include <cstring>

namespace nerevo {

namespace {

// The screens settle this long after the toolkit reports a change; the screens' backend reads
// the same display events on a thread of its own.
constexpr std::chrono::milliseconds kScreenSettleDelay{250};

std::string formatScale(double scale) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, scale, std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}

// The icon's pictures for 1x, 2x and 3x screens.
platform::StatusItemImage statusImage(const QIcon& icon, bool isTemplate) {
    platform::StatusItemImage image;
    image.isTemplate = isTemplate;
    for (int factor = 1; factor <= 3; ++factor) {
        const int side = 18 * factor;
        const QImage picture =
            icon.pixmap(QSize(side, side), 1.0).toImage().convertToFormat(QImage::Format_RGBA8888);
        if (picture.isNull()) {
            continue;
        }
        platform::Image rendition(picture.width(), picture.height());
        for (int y = 0; y < picture.height(); ++y) {
            std::memcpy(rendition.pixel(0, y), picture.constScanLine(y), rendition.bytesPerRow());
        }
        image.renditions.push_back(std::move(rendition));
    }
    return image;
}

} // namespace

std::string AppDelegate::screenSignature(const std::vector<platform::Screen>& screens) {
    std::string signature;
    for (const platform::Screen& screen : screens) {
        if (!signature.empty()) {
            signature += ",";
        }
        signature += std::to_string(static_cast<long long>(screen.frame.width)) + "x" +
                     std::to_string(static_cast<long long>(screen.frame.height)) + "@" +
                     formatScale(screen.scale);
    }
    return signature;
}

std::string AppDelegate::screenSignature() const {
    return screenSignature(platform_.screens.layout().screens());
}

void AppDelegate::watchScreens() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        return;
    }
    toolkitWatch_ = std::make_unique<QObject>();
    QObject* context = toolkitWatch_.get();
    auto pending = std::make_shared<platform::CancelToken>();
    auto changed = [weak = weak(), pending, &main = platform_.main] {
        pending->cancel();
        *pending = main.after(kScreenSettleDelay, [weak] {
            if (auto self = weak.lock()) {
                self->handleScreenParametersChange();
            }
        });
    };
    auto watch = [context, changed](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, context, changed);
        QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, context, changed);
        QObject::connect(screen, &QScreen::physicalDotsPerInchChanged, context, changed);
    };
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
    QObject::connect(app, &QGuiApplication::screenAdded, context, [watch, changed](QScreen* s) {
        watch(s);
        changed();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, context, changed);
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, context, changed);
}

void AppDelegate::watchActivation() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || !toolkitWatch_) {
        return;
    }
    // The toolkit is active exactly while one of the program's windows has the focus.
    QObject::connect(app, &QGuiApplication::applicationStateChanged, toolkitWatch_.get(),
                     [weak = weak()](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive) {
                             return;
                         }
                         if (auto self = weak.lock()) {
                             self->refreshPanels(true);
                         }
                     });
}

void AppDelegate::handleScreenParametersChange() {
    std::string signature = screenSignature();
    if (signature == screenWatchSignature_) {
        return;
    }
    // Nothing moves: windows and the card place themselves on the screens when next shown.
    log("nv.ui.dpi.changed", {{"from", screenWatchSignature_},
                              {"to", signature},
                              {"windows", std::to_string(windowCount())}});
    screenWatchSignature_ = std::move(signature);
}

void AppDelegate::applyAppearance() {
    applyAppearancePreference(settings()->appearance);
}

void AppDelegate::handleThemeChange() {
    // The logo's variant follows the desktop whatever the program's own appearance is.
    refreshStatusItem();
    applyAppearance();
    // Colours resolved for the old appearance are drawn again.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* widget : QApplication::allWidgets()) {
            widget->update();
        }
    }
}

std::string AppDelegate::statusItemToolTip(bool trusted) const {
    const char* state = !trusted          ? " · 辅助功能未开启（右键 → 控制台）"
                        : state_.isPaused ? " · 已暂停"
                                          : " · 运行中";
    return "禾鸢 v" + appVersionText() + state + "｜选中股票名，一眼看行情";
}

void AppDelegate::refreshStatusItem() {
    if (!statusItem_) {
        return;
    }
    const bool dimmed = state_.isPaused;
    // The logo is built into the program; both variants are always there.
    const std::optional<QIcon> icon = dimmed
                                          ? BrandLogo::statusItemTemplateImage()
                                          : BrandLogo::statusItemImage(BrandLogo::isSystemDark());
    statusItem_->setImage(statusImage(icon.value_or(QIcon()), dimmed));
    statusItem_->setAppearsDisabled(dimmed);
    statusItem_->setToolTip(statusItemToolTip(platform_.accessibility.isTrusted()));
}

void AppDelegate::checkAccessibilityTrust() {
    const bool trusted = platform_.accessibility.isTrusted();
    if (trusted == lastTrusted_) {
        return;
    }
    lastTrusted_ = trusted;
    if (trusted) {
        if (!state_.isPaused) {
            copyMonitor_->start();
            observer_->start();
        }
        state_.lastSelectionSummary = "辅助功能已恢复，重新开始监听";
        log("nv.cap.permission.ok", {{"code", "cap_accessibility_restored"}},
            "辅助功能已恢复，重新开始监听。");
    } else {
        observer_->stop();
        copyMonitor_->stop();
        if (card_) {
            card_->dismiss();
        }
        state_.lastSelectionSummary = "辅助功能已撤销，暂不取词";
        log("nv.cap.permission.fail", {{"code", "cap_accessibility_revoked"}},
            "辅助功能已撤销，暂停取词。");
    }
    updateMouseFallback(trusted);
    refreshStatusItem();
    if (SettingsWindow* window = settingsWiring_->settingsWindow()) {
        window->refreshScreenRecordingStatus();
    }
    refreshPanels(true);
}

} // namespace nerevo
