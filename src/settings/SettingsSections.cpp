// The six sections of the settings window, built at the current interface scale.

#include "core/HotkeyBinding.h"
#include "core/KeyNames.h"
#include "jump/JumpDispatch.h"
#include "settings/SettingsDetailSheet.h"
#include "settings/SettingsSectionView.h"
#include "settings/SettingsWindow.h"
#include "ui/PaperChoiceButton.h"
#include "ui/PaperNumberSlider.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"

#include <QFontMetricsF>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace nerevo {

namespace T = SettingsTheme;

namespace {

using Help = std::optional<QString>;

const Help noTip = std::nullopt;

// A section's body: its rows top to bottom, each as wide as the body.
QWidget* body(std::initializer_list<QWidget*> rows) {
    auto* view = new QWidget();
    view->setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QVBoxLayout(view);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    for (QWidget* row : rows) {
        stack->addWidget(row);
    }
    return view;
}

PaperRowView* row(const QString& title, const Help& help, std::vector<QWidget*> controls) {
    return new PaperRowView(title, help, std::move(controls));
}

// The read-outs of sliders that share a section keep one width whatever they read: the widest
// of their sliders' texts, at least 24 points at the scale. So the sliders before them start
// at one x.
void styleReadouts(std::initializer_list<std::pair<PaperLabel*, const PaperNumberSlider*>> pairs) {
    const QFont font = T::font(T::scaled(T::bodySize), QFont::Medium);
    double widest = 24 * T::uiScale();
    for (const auto& [label, slider] : pairs) {
        widest = std::max(widest, slider->maxValueTextWidth(font));
    }
    for (const auto& [label, slider] : pairs) {
        label->setMinimumWidth(int(std::ceil(widest)));
    }
}

QString regionHotkeyText(const AppSettings& settings) {
    const HotkeyBinding binding = HotkeyBinding::parse(settings.ocrRegionHotkeyBinding)
                                      .value_or(HotkeyBinding::defaultRegionOCR);
    return QString::fromStdString(binding.displayText());
}

} // namespace

void SettingsWindow::buildSections() {
    SettingsWindowController& window = *frame_;
    SettingsControls& c = controls_;
    if (!controlsKept_) {
        controlsKept_ = true;
        for (QWidget* control : std::initializer_list<QWidget*>{c.commandCCaptureBox,
                                                                c.delaySlider,
                                                                c.delayLabel,
                                                                c.copyFallbackBox,
                                                                c.regionOCRBox,
                                                                c.clipboardOCRBox,
                                                                c.keyboardNavBox,
                                                                c.autoSilenceBox,
                                                                c.pinyinBox,
                                                                c.nameBox,
                                                                c.dismissSlider,
                                                                c.dismissLabel,
                                                                c.jumpChoice,
                                                                c.hitActionChoice,
                                                                c.overflowChoice,
                                                                c.appChoice,
                                                                c.siteChoice,
                                                                c.autoTargetLabel,
                                                                c.peerTargetLabel,
                                                                c.returnHotkeyBox,
                                                                c.notifyOnJumpBox,
                                                                c.remoteEnabledBox,
                                                                c.appearanceChoice,
                                                                c.launchAtLoginBox,
                                                                c.misfireLabel,
                                                                c.permissionLabel,
                                                                c.screenRecordingLabel,
                                                                c.historySlider,
                                                                c.historyLabel,
                                                                c.returnHotkeyValue,
                                                                c.regionHotkeyValue,
                                                                c.lexiconValueLabel,
                                                                c.updateValueLabel,
                                                                c.statusValueLabel}) {
            window.keepAcrossRebuilds(control);
        }
    }
    const AppSettings& settings = window.settings();
    const double s = T::uiScale();
    const QPointer<SettingsWindow> self(this);
    const QPointer<SettingsWindowController> frame(&window);
    const auto link = [](const QString& text, std::function<void()> action,
                         double size = T::captionSize) {
        auto* button = new PaperLinkButton(text, size);
        button->onTap = std::move(action);
        return button;
    };
    const auto look = [this](std::function<void()> SettingsActions::*hook) {
        return actionLink(QStringLiteral("看看 →"), hook);
    };
    const auto openRemote = [frame] {
        if (frame) {
            frame->callbacks().onOpenRemote();
        }
    };

    styleReadouts({{c.delayLabel, c.delaySlider}, {c.dismissLabel, c.dismissSlider}});
    styleReadouts({{c.historyLabel, c.historySlider}});
    const QString regionHotkey = regionHotkeyText(settings);
    const QString copyKeys = QString::fromStdString(KeyNames::copyKeys());

    SettingsSectionView* s1 =
        window.makeSection(1, QStringLiteral("它什么时候出现"),
                           QStringLiteral("选中文字即取词；按 %1 也查可单独开关。").arg(copyKeys));
    s1->setBody(body({
        row(QStringLiteral("按 %1 也查").arg(copyKeys), noTip, {c.commandCCaptureBox}),
        row(QStringLiteral("等你选完再取"),
            QStringLiteral("松开鼠标后等多久再取词。调大可以避免选字中途反复弹窗。"),
            {c.delaySlider, c.delayLabel}),
        row(QStringLiteral("其他程序也查"),
            QStringLiteral("微信等已知盲区默认按 %1 也查，不需要打开此开关；打开后其他程序也会查。"
                           "会临时占用剪贴板，读完立即还原。")
                .arg(copyKeys),
            {c.copyFallbackBox}),
        row(QStringLiteral("框选识别"),
            QStringLiteral("先打开这个开关，再点左边的组合键改；关闭时热键置灰、不可改。按 ") +
                regionHotkey +
                QStringLiteral(" 后全屏遮罩，拖框选一块区域，本机 OCR 出文字再识别。"),
            {c.regionHotkeyValue, c.regionOCRBox}),
        row(QStringLiteral("复制图片也识别"),
            QStringLiteral("取词时剪贴板里是图片（例如复制了聊天里的行情截图），先在本机 OCR "
                           "再识别；只用已有的辅助功能权限。"),
            {c.clipboardOCRBox}),
        row(QStringLiteral("出现之后"),
            QStringLiteral("先看一眼：弹出小窗确认后再跳；直接跳过去：不确认，直接切到行情软件。"),
            {c.hitActionChoice}),
        row(QStringLiteral("自己收起"),
            QStringLiteral("小窗无操作时多久自动关闭；0 = 不自动关闭，点「不是这只」或按 Esc "
                           "才收起。"),
            {c.dismissSlider, c.dismissLabel}),
        row(QStringLiteral("键盘也能用"),
            QStringLiteral("选中文字后：↑↓ 切换候选，←→ 或 PgUp/PgDn 翻页，Home/End 跳首末页，"
                           "Enter 跳转，Delete 记为「不是这只」，Esc 关闭。\n"
                           "多结果时：数字键 1–9 选本屏第 n 条，0 选第 10 条。"),
            {c.keyboardNavBox}),
        row(QStringLiteral("多结果展开"),
            QStringLiteral("命中超过 10 条时：翻页 = 每页 10 条，点「下一页」看其余；滚动 = "
                           "卡片保持一页高，在列表里滚动。"),
            {c.overflowChoice}),
    }));

    // The kind pills wrap at the room the row leaves them, on as many lines as they need.
    c.kindBoxes.clear();
    std::vector<PaperChoiceButton*> pills;
    for (SecurityKind kind : kAllSecurityKinds) {
        auto* pill = new PaperOptionButton(
            QString::fromUtf8(displayName(kind).data(), qsizetype(displayName(kind).size())),
            T::captionSize);
        const std::string raw(toRaw(kind));
        pill->setIsSelected(settings.enabledKinds.empty() ||
                            std::find(settings.enabledKinds.begin(), settings.enabledKinds.end(),
                                      raw) != settings.enabledKinds.end());
        pill->onTap = [self] {
            if (self) {
                self->commitControls();
            }
        };
        c.kindBoxes[raw] = pill;
        pills.push_back(pill);
    }
    auto* flow = new PaperChoiceFlowView();
    flow->setMaxRows(std::numeric_limits<std::size_t>::max());
    const QString kindTitle = QStringLiteral("认哪些");
    const double titleWidth =
        std::ceil(QFontMetricsF(T::font(T::scaled(T::bodySize))).horizontalAdvance(kindTitle));
    flow->setMaxWidth(std::max(T::settingsWindowContentSize().width - 2 * 72 * s -
                                   (4 * s + 16 * s + titleWidth + 8 * s + 4 * s),
                               0.0));
    flow->setButtons(std::move(pills));
    window.fontScaler().apply(flow, s); // the wrap is measured at the scaled text
    c.kindFlow = flow;
    c.kindRow = new PaperRowView(kindTitle,
                                 QStringLiteral("全部不选 = 全部启用；代码索引不受品类开关影响。"),
                                 {flow}, flow->fittingRowCount() * T::bodyLineRowHeight(), false);

    SettingsSectionView* s2 = window.makeSection(
        2, QStringLiteral("它怎么认"),
        QStringLiteral("词库在本机；支持拼音首字母与常用简称，选中的文字不上传。"));
    s2->setBody(body({
        row(QStringLiteral("拼音首字母"),
            QStringLiteral("用拼音首字母匹配本机词库，不上传选中的文字。"), {c.pinyinBox}),
        row(QStringLiteral("常用简称"), noTip, {c.nameBox}),
        c.kindRow,
        row(QStringLiteral("多结果排序"),
            QStringLiteral("同一个名字对应多只时，排在上面的优先显示。"),
            {look(&SettingsActions::openKindPriority)}),
        row(QStringLiteral("股票词库"), noTip, {c.lexiconValueLabel}),
        row(QStringLiteral("识别错误"), noTip,
            {c.misfireLabel, look(&SettingsActions::openMisfireMarks)}),
    }));

    const QString jumpHelp = QStringLiteral("自动 = 优先正在运行的行情软件；没有就用浏览器。");
    c.appsSummaryLabel = new PaperLabel(
        QStringLiteral("本机已装 ") +
            QString::number(JumpDispatch::installedMarketAppCount(
                settings, [this](const JumpProbe::Target& t) { return statusOf(t); })) +
            QStringLiteral(" 家"),
        T::font(T::captionSize), T::textBody());
    c.autoTargetRow = row(QStringLiteral("会送到"), jumpHelp,
                          {c.autoTargetLabel, look(&SettingsActions::openMarketApps)});
    c.specificTargetRow = row(QStringLiteral("指定一家"), noTip, {c.appChoice});
    c.browserTargetRow = row(QStringLiteral("用哪个网页"), noTip, {c.siteChoice});
    c.peerTargetRow =
        row(QStringLiteral("会送到"),
            QStringLiteral("选中的股票发到配对的另一台电脑上打开；跨设备关闭时不能选这一项。"),
            {c.peerTargetLabel, link(QStringLiteral("配对与管理…"), openRemote)});
    c.remotePairLink = link(QStringLiteral("配对与管理…"), openRemote);
    SettingsSectionView* s3 = window.makeSection(
        3, QStringLiteral("它把你送到哪"),
        QStringLiteral("默认跳到正在运行的行情软件；也可指定一家或改用浏览器。"));
    s3->setBody(body({
        row(QStringLiteral("去哪看"), jumpHelp, {c.jumpChoice}),
        c.autoTargetRow,
        c.specificTargetRow,
        c.browserTargetRow,
        c.peerTargetRow,
        row(QStringLiteral("行情软件"), noTip,
            {c.appsSummaryLabel, look(&SettingsActions::openMarketApps),
             actionLink(QStringLiteral("选择程序…"), &SettingsActions::addMarketApp)}),
        row(QStringLiteral("按热键回到刚才的窗口"),
            QStringLiteral("先打开这个开关，再点左边的热键换成别的键盘组合或带修饰键的鼠标侧键；"
                           "关闭时热键置灰、不可改。"),
            {c.returnHotkeyValue, c.returnHotkeyBox}),
        row(QStringLiteral("跳完给我一条确认"), noTip, {c.notifyOnJumpBox}),
        row(QStringLiteral("最近跳转"), QStringLiteral("本机保留的最近跳转条数，可选 5–20 条。"),
            {c.historySlider, c.historyLabel,
             link(QStringLiteral("清空"),
                  [frame] {
                      if (frame) {
                          frame->callbacks().onClearHistory();
                      }
                  })}),
        row(QStringLiteral("跨设备"),
            QStringLiteral("把选中的股票发到另一台电脑打开或只提示；需要先完成一次配对。"),
            {c.remoteEnabledBox, c.remotePairLink}),
    }));

    c.excludedValueButton = actionLink(QStringLiteral("0 个"), &SettingsActions::openExcludedApps,
                                       PaperTextControl::defaultSize);
    c.silencedValueButton = actionLink(QStringLiteral("0 个"), &SettingsActions::openSilencedApps,
                                       PaperTextControl::defaultSize);
    SettingsSectionView* s4 =
        window.makeSection(4, QStringLiteral("它不会打扰谁"),
                           QStringLiteral("在这些程序里不取词，例如游戏、远程桌面。"));
    s4->setBody(body({
        row(QStringLiteral("例外程序"),
            QStringLiteral("按程序 ID 记录；在这些程序里完全不监听、不取词。"),
            {c.excludedValueButton, look(&SettingsActions::openExcludedApps)}),
        row(QStringLiteral("自动跳过的程序"),
            QStringLiteral("连续几次模拟 %1 都失败的 App，7 天内不再自动回退。")
                .arg(QString::fromStdString(KeyNames::copyKeys())),
            {c.silencedValueButton, look(&SettingsActions::openSilencedApps)}),
        row(QStringLiteral("自动静音"), noTip, {c.autoSilenceBox}),
    }));

    c.launchHintRow = new PaperNoteRow(QString());
    c.launchHintRow->setVisible(false);
    SettingsSectionView* s5 = window.makeSection(5, QStringLiteral("这台电脑"),
                                                 QStringLiteral("配色、开机启动与版本更新。"));
    s5->setBody(body({
        row(QStringLiteral("开机就启动禾鸢"), noTip, {c.launchAtLoginBox}),
        c.launchHintRow,
        row(QStringLiteral("配色"), noTip, {c.appearanceChoice}),
        row(QStringLiteral("更新"), noTip,
            {c.updateValueLabel, look(&SettingsActions::openUpdateDetails)}),
    }));

    const auto recheckPermissions = [self] {
        if (self) {
            self->refreshPermissions();
        }
    };
    c.accessibilitySettingsLink =
        actionLink(QStringLiteral("打开系统设置"), &SettingsActions::openAccessibilitySettings);
    c.screenRecordingSettingsLink =
        actionLink(QStringLiteral("打开系统设置"), &SettingsActions::openScreenRecordingSettings);
    // Without a pane to open the links are not offered.
    c.accessibilitySettingsLink->setVisible(bool(actions.openAccessibilitySettings));
    c.screenRecordingSettingsLink->setVisible(bool(actions.openScreenRecordingSettings));
    SettingsSectionView* s6 = window.makeSection(
        6, QStringLiteral("如果它不灵"), QStringLiteral("取不到字或跳转失败时，从这里排查。"));
    s6->setBody(body({
        row(QStringLiteral("运行状态"), QStringLiteral("取词、股票词库和行情软件现在是否正常。"),
            {c.statusValueLabel, look(&SettingsActions::openRunStatus)}),
        row(QStringLiteral("打开日志"), noTip,
            {actionLink(QStringLiteral("打开"), &SettingsActions::openLog)}),
        row(QStringLiteral("取词权限"),
            QStringLiteral("撤销辅助功能后取词会停；重新授权后无需重启，状态会自动更新。"),
            {c.permissionLabel, c.accessibilitySettingsLink,
             link(QStringLiteral("重新检查"), recheckPermissions)}),
        row(QStringLiteral("屏幕录制"),
            QStringLiteral("框选识别（") + regionHotkey + QStringLiteral("）需要。"),
            {c.screenRecordingLabel, c.screenRecordingSettingsLink,
             actionLink(QStringLiteral("重新检查"), &SettingsActions::recheckScreenRecording)}),
        row(QStringLiteral("打包诊断"),
            QStringLiteral("诊断包含版本、权限、股票词库与计数；不含选中的文字，不联网、不上传。"),
            {link(QStringLiteral("打包"),
                  [frame] {
                      if (frame) {
                          frame->callbacks().onExportDiagnostics();
                      }
                  })}),
    }));

    refreshSectionSummaries();
}

} // namespace nerevo
