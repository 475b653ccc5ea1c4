#include "SettingsFixture.h"
#include "appsettings/AppSettingsStore.h"
#include "core/LogFile.h"
#include "recognition/RecognitionService.h"
#include "settings/HotkeyRecorderController.h"
#include "settings/SettingsDetailSheet.h"
#include "settings/SettingsSectionView.h"
#include "settings/SettingsSheets.h"
#include "settings/SettingsWindow.h"
#include "support/SettingsCallbacks.h"
#include "support/ShownTexts.h"
#include "ui/PaperChoiceButton.h"
#include "ui/PaperNumberSlider.h"
#include "ui/PaperRowView.h"
#include "ui/PaperScaleDotsView.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"

#include <QScrollBar>
#include <map>
#include <memory>
#include <set>

using namespace nerevo;
using nerevo::test::SettingsTest;
namespace T = nerevo::SettingsTheme;

namespace {

FalsePositiveMark mark(std::string text, std::string code) {
    FalsePositiveMark m;
    m.text = std::move(text);
    m.code = std::move(code);
    return m;
}

class SettingsContentTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        setScale(1);
    }

    std::unique_ptr<SettingsWindow> makeWindow() {
        SettingsWindowServices services;
        services.mainQueue = queue;
        services.recognition = &recognition;
        services.appStatus = [this](const JumpProbe::Target& target) {
            return JumpProbe::AppStatus{target.title, target.bundleIdentifier,
                                        installed.count(target.id) > 0,
                                        running.count(target.id) > 0};
        };
        auto window = std::make_unique<SettingsWindow>(store,
                                                       test::settingsCallbacks(
                                                           [this](const AppSettings& record) {
                                                               if (atHandOff) {
                                                                   atHandOff(record);
                                                               }
                                                               handedOn.push_back(record);
                                                           },
                                                           [this] { ++screenRecordingAsks; }),
                                                       services);
        window->controller().peerTargetAvailabilityProvider = [this] { return peer; };
        return window;
    }
    void setStored(const AppSettingsStore::Change& change) {
        store.update(change);
        window->applySettings(store.current());
    }
    SettingsSectionView* section(int number) const {
        return window->controller().sections().at(std::size_t(number - 1));
    }
    static void tapOption(PaperChoiceGroup* group, int index) {
        group->buttons().at(std::size_t(index))->performAction();
    }

    platform::fake::TemporaryDirectory folder;
    LogFile log{folder.path() / "log.txt"};
    platform::fake::MemoryPreferences defaults;
    AppSettingsStore store{defaults, log};
    // No lexicon anywhere: the load problem shows.
    RecognitionService recognition{RecognitionService::Environment{}};
    std::set<std::string> installed;
    std::set<std::string> running;
    PeerTargetAvailability peer = PeerTargetAvailability::hidden();
    std::vector<AppSettings> handedOn;
    std::function<void(const AppSettings&)> atHandOff;
    // How often the window asked for the screen recording permission.
    int screenRecordingAsks = 0;
    std::unique_ptr<SettingsWindow> window;
};

TEST_F(SettingsContentTest, SixSectionsInOrderWithTheirTitles) {
    window = makeWindow();
    const std::vector<QString> titles = {
        QStringLiteral("它什么时候出现"), QStringLiteral("它怎么认"),
        QStringLiteral("它把你送到哪"),   QStringLiteral("它不会打扰谁"),
        QStringLiteral("这台电脑"),       QStringLiteral("如果它不灵")};
    ASSERT_EQ(window->controller().sections().size(), titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(window->controller().sections()[i]->headerView()->titleLabel()->text(),
                  titles[i]);
    }
}

TEST_F(SettingsContentTest, ScaleIndexOutOfRangeIsClampedToTheSteps) {
    window = makeWindow();
    struct Case {
        std::int64_t index;
        double scale;
        int dot;
    };
    for (const Case& c : {Case{9, 2.0, 5}, Case{-1, 1.0, 0}, Case{2, 1.25, 2}}) {
        setStored([&](AppSettings& r) { r.uiScale = c.index; });
        EXPECT_DOUBLE_EQ(T::uiScale(), c.scale) << c.index;
        EXPECT_EQ(window->controller().scaleDots()->selectedIndex(), c.dot) << c.index;
    }
}

TEST_F(SettingsContentTest, SameRecordTwiceBuildsTheContentOnce) {
    window = makeWindow();
    const QPointer<SettingsSectionView> first = section(1);
    window->applySettings(store.current());
    window->applySettings(store.current());
    EXPECT_EQ(section(1), first.data());
    setStored([](AppSettings& r) { r.uiScale = 3; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()); // the old content went with the rebuild
}

TEST_F(SettingsContentTest, ScaleRebuildKeepsOpenSectionScrollOffsetAndFocusedDots) {
    window = makeWindow();
    SettingsWindowController& frame = window->controller();
    activate(frame.window());
    section(3)->setExpanded(true);
    layoutPass();
    QScrollBar* bar = frame.scrollView()->verticalScrollBar();
    bar->setValue(bar->maximum());
    const int offset = bar->value();
    ASSERT_GT(offset, 0);
    frame.scaleDots()->setFocus(Qt::OtherFocusReason);

    setStored([](AppSettings& r) { r.uiScale = 5; });
    queue->runPending(); // the scroll restore follows the new layout
    EXPECT_TRUE(section(3)->isExpanded());
    EXPECT_FALSE(section(1)->isExpanded());
    bar = frame.scrollView()->verticalScrollBar();
    EXPECT_EQ(bar->value(), std::min(offset, bar->maximum()));
    EXPECT_EQ(QApplication::focusWidget(), frame.scaleDots());
}

TEST_F(SettingsContentTest, PeerOptionFollowsItsAvailability) {
    store.update([](AppSettings& r) { r.jumpPreference = JumpPreference::peer; });
    window = makeWindow();
    PaperChoiceGroup* jump = window->controls().jumpChoice;
    EXPECT_EQ(jump->titles().size(), 3);
    EXPECT_EQ(jump->selectedIndex(), 0);

    peer = PeerTargetAvailability::disabled("跨设备已关闭");
    window->applySettings(store.current());
    ASSERT_EQ(jump->titles().size(), 4);
    EXPECT_EQ(jump->titles()[3], QStringLiteral("另一台"));
    EXPECT_EQ(jump->selectedIndex(), 3);
    EXPECT_FALSE(jump->buttons()[3]->isEnabled());
    EXPECT_EQ(jump->buttons()[3]->toolTip(), QStringLiteral("跨设备已关闭"));

    peer = PeerTargetAvailability::enabled();
    window->applySettings(store.current());
    EXPECT_TRUE(jump->buttons()[3]->isEnabled());
    EXPECT_FALSE(window->controls().peerTargetRow->isHidden());
    EXPECT_EQ(window->controls().peerTargetLabel->text(), QStringLiteral("另一台"));
}

TEST_F(SettingsContentTest, ApplicationChoiceListsWhatIsShownAndMarksWhatIsMissing) {
    store.update([](AppSettings& r) {
        r.customApps = {{"com.example.quote", "看盘", "/opt/quote", true, false}};
        r.jumpPreference = JumpPreference::custom;
        r.customTargetBundleID = "com.example.quote";
        r.hiddenApps = {"em"};
    });
    installed = {"ths"};
    window = makeWindow();
    PaperChoiceGroup* apps = window->controls().appChoice;
    EXPECT_EQ(apps->titles(),
              (QStringList{QStringLiteral("同花顺"), QStringLiteral("看盘（未安装）")}));
    EXPECT_EQ(apps->selectedIndex(), 1);
    EXPECT_EQ(section(3)->headerView()->summaryLabel()->text(), QStringLiteral("看盘（未安装）"));
    EXPECT_FALSE(window->controls().specificTargetRow->isHidden());

    setStored([](AppSettings& r) { r.hiddenApps = {"ths", "em", "custom:com.example.quote"}; });
    EXPECT_EQ(apps->titles(), QStringList{QStringLiteral("—")});
    EXPECT_EQ(apps->selectedIndex(), 0);
}

TEST_F(SettingsContentTest, AutomaticLineNamesTheRunningAppOrTheWebSite) {
    store.update([](AppSettings& r) { r.webSite = "tencent"; });
    window = makeWindow();
    EXPECT_EQ(window->controls().autoTargetLabel->text(), QStringLiteral("腾讯自选股（浏览器）"));
    installed = running = {"em"};
    window->applySettings(store.current());
    EXPECT_EQ(window->controls().autoTargetLabel->text(), QStringLiteral("东方财富（正在运行）"));
    EXPECT_EQ(window->controls().appsSummaryLabel->text(), QStringLiteral("本机已装 1 家"));
}

TEST_F(SettingsContentTest, SummariesAndReadouts) {
    store.update([](AppSettings& r) {
        r.enableCommandCTrigger = r.copyFallbackEnabled = r.ocrRegionEnabled = false;
        r.ocrClipboardImageEnabled = r.popupKeyboardNav = false;
        r.enablePinyin = r.enableNameMatch = r.notifyOnJump = r.autoSilenceEnabled = true;
        r.autoDismissSeconds = 0;
        r.selectionDelay = 0.5;
        r.historyLimit = 20;
        r.excludedApps = {{"com.example.game", "游戏"}};
    });
    window = makeWindow();
    EXPECT_EQ(section(1)->headerView()->summaryLabel()->text(), QStringLiteral("已开 0 项"));
    EXPECT_EQ(section(4)->headerView()->summaryLabel()->text(), QStringLiteral("1 个 · 0 个"));
    EXPECT_EQ(section(6)->headerView()->summaryLabel()->text(), QStringLiteral("需授权"));
    EXPECT_EQ(window->controls().dismissLabel->text(), QStringLiteral("不自动关闭"));
    EXPECT_EQ(window->controls().delayLabel->text(), QStringLiteral("0.50 秒"));
    EXPECT_EQ(window->controls().historyLabel->text(), QStringLiteral("20 条"));
    EXPECT_EQ(window->controls().excludedValueButton->text(), QStringLiteral("1 个"));

    setStored([](AppSettings& r) {
        r.ocrRegionEnabled = r.popupKeyboardNav = true;
        r.autoDismissSeconds = 2.5;
    });
    EXPECT_EQ(section(1)->headerView()->summaryLabel()->text(), QStringLiteral("已开 2 项"));
    EXPECT_EQ(window->controls().dismissLabel->text(), QStringLiteral("2.5 秒"));
}

TEST_F(SettingsContentTest, LexiconProblemShowsInRed) {
    window = makeWindow();
    PaperLabel* line = window->controls().lexiconValueLabel;
    EXPECT_EQ(line->text(), QStringLiteral("股票词库不可用：找不到 assets/lexicon.json"));
    EXPECT_EQ(line->color().resolved(), T::danger().resolved());
    EXPECT_EQ(section(2)->headerView()->summaryLabel()->text(), QStringLiteral("0 条"));
}

TEST_F(SettingsContentTest, GroupedCountIgnoresTheLocale) {
    for (const auto& [count, text] : std::map<std::uint64_t, std::string>{
             {0, "0"}, {999, "999"}, {1000, "1,000"}, {12612, "12,612"}, {1234567, "1,234,567"}}) {
        EXPECT_EQ(groupedCount(count), text);
    }
}

TEST_F(SettingsContentTest, KindPillsShowTheRecordAndTheirRowFitsTheirLines) {
    window = makeWindow();
    const auto& pills = window->controls().kindBoxes;
    ASSERT_EQ(pills.size(), std::size(kAllSecurityKinds));
    for (const auto& [raw, pill] : pills) {
        EXPECT_TRUE(pill->isSelected()) << raw; // nothing stored: every kind
    }
    // A window so narrow that the pills have no room still lays them out, a line each.
    useContentSize(200, 700);
    setStored([](AppSettings& r) {
        r.enabledKinds = {"hk"};
        r.uiScale = 1;
    });
    const SettingsControls& c = window->controls();
    EXPECT_DOUBLE_EQ(c.kindFlow->maxWidth(), 0);
    EXPECT_DOUBLE_EQ(c.kindRow->rowHeight(),
                     double(std::size(kAllSecurityKinds)) * T::bodyLineRowHeight());
    for (const auto& [raw, pill] : c.kindBoxes) {
        EXPECT_EQ(pill->isSelected(), raw == "hk") << raw;
    }
}

// Every edit stores only what it changed on the current record, shows the stored record and
// hands it on, in that order.
TEST_F(SettingsContentTest, SwitchStoresOnlyItsFieldOnTheCurrentRecord) {
    window = makeWindow();
    // Another holder changes the record after the window last applied it.
    store.update([](AppSettings& r) { r.falsePositiveMarks = {mark("茅台", "600519")}; });
    const AppSettings before = store.current();
    const bool shownBefore = window->controls().notifyOnJumpBox->isOn();

    atHandOff = [&](const AppSettings& record) {
        // Stored and shown before it is handed on.
        EXPECT_EQ(store.current(), record);
        EXPECT_EQ(window->controls().notifyOnJumpBox->isOn(), record.notifyOnJump);
    };
    window->controls().notifyOnJumpBox->performAction();

    AppSettings expected = before;
    expected.notifyOnJump = !shownBefore;
    EXPECT_EQ(store.current(), expected);
    ASSERT_EQ(handedOn.size(), 1u);
    EXPECT_EQ(handedOn[0], expected);
    EXPECT_EQ(window->controller().settings(), expected);
    EXPECT_EQ(window->controls().misfireLabel->text(), QStringLiteral("1 条"));
}

// Sliders snap what they show to their steps and range; an edit elsewhere writes none of it.
TEST_F(SettingsContentTest, StoredValuesTheControlsCannotShowSurviveOtherEdits) {
    store.update([](AppSettings& r) {
        r.selectionDelay = 0.33;
        r.autoDismissSeconds = 3.3;
        r.historyLimit = 3;
        r.webSite = "";
        r.appearance = "sepia";
    });
    window = makeWindow();
    AppSettings expected = store.current();
    expected.enablePinyin = !expected.enablePinyin;
    window->controls().pinyinBox->performAction();
    EXPECT_EQ(store.current(), expected);
}

TEST_F(SettingsContentTest, RefusedChoiceShowsTheStoredOneAgain) {
    store.update([](AppSettings& r) { r.jumpPreference = JumpPreference::xueqiu; });
    window = makeWindow();
    PaperChoiceGroup* jump = window->controls().jumpChoice;
    ASSERT_EQ(jump->selectedIndex(), 2);
    // "指定一家" with 同花顺 first in the list, which is not installed.
    tapOption(jump, 1);
    EXPECT_EQ(store.current().jumpPreference, JumpPreference::xueqiu);
    EXPECT_EQ(jump->selectedIndex(), 2);
    EXPECT_TRUE(handedOn.empty());

    installed = {"ths"};
    tapOption(jump, 1);
    EXPECT_EQ(store.current().jumpPreference, JumpPreference::ths);
    EXPECT_EQ(jump->selectedIndex(), 1);
    EXPECT_FALSE(window->controls().specificTargetRow->isHidden());
}

TEST_F(SettingsContentTest, RegionCaptureWithoutScreenRecordingAsksOnce) {
    store.update([](AppSettings& r) { r.ocrRegionEnabled = false; });
    window = makeWindow();
    ASSERT_FALSE(store.current().ocrRegionEnabled);
    window->controls().regionOCRBox->performAction();
    EXPECT_EQ(screenRecordingAsks, 1);
    EXPECT_TRUE(window->awaitingScreenRecordingGrant());
    EXPECT_TRUE(window->controls().regionHotkeyValue->isEnabled());
    window->controls().pinyinBox->performAction();
    EXPECT_EQ(screenRecordingAsks, 1);
    EXPECT_TRUE(window->awaitingScreenRecordingGrant());
    window->controls().regionOCRBox->performAction();
    EXPECT_FALSE(window->awaitingScreenRecordingGrant());
    EXPECT_FALSE(window->controls().regionHotkeyValue->isEnabled());
}

// No text of the window, of any of its sections, of a sheet or of the hot-key recorder names a
// key by a macOS mark; hot keys stored in the mark form of an older preferences file load and
// show as this desktop names them.
TEST_F(SettingsContentTest, NoTextNamesAKeyByAMarkAndOldMarkBindingsShowTheLinuxWay) {
    defaults.setData(AppSettingsStore::kDefaultsKey,
                     R"({"returnHotkeyBinding": "⌃⌥Q", "ocrRegionHotkeyBinding": "⌥S"})");
    AppSettingsStore older(defaults, log);
    ASSERT_EQ(older.current().ocrRegionHotkeyBinding, "⌥S");
    store.update([&](AppSettings& r) { r = older.current(); });
    window = makeWindow();
    window->controller().showWindow();
    EXPECT_EQ(window->controls().regionHotkeyValue->text(), QStringLiteral("Alt+S"));
    EXPECT_EQ(window->controls().returnHotkeyValue->text(), QStringLiteral("Ctrl+Alt+Q"));

    QStringList texts;
    for (int number = 1; number <= 6; ++number) {
        section(number)->onToggle();
        layoutPass();
        texts << test::shownTexts(*window->controller().window());
    }
    SettingsSheets& sheets = window->sheets();
    for (void (SettingsSheets::*present)() :
         {&SettingsSheets::presentMisfire, &SettingsSheets::presentKindPriority,
          &SettingsSheets::presentExcluded, &SettingsSheets::presentSilenced,
          &SettingsSheets::presentStatus, &SettingsSheets::presentUpdate,
          &SettingsSheets::presentApps}) {
        (sheets.*present)();
        layoutPass();
        ASSERT_NE(window->controller().detailSheet(), nullptr);
        texts << test::shownTexts(*window->controller().detailSheet());
    }
    for (const bool allowsMouse : {true, false}) {
        HotkeyRecorderController recorder({}, 1);
        recorder.begin(window->controller().window(), std::nullopt, {}, allowsMouse, [](auto) {});
        ASSERT_NE(recorder.panel(), nullptr);
        texts << test::shownTexts(*recorder.panel());
    }
    EXPECT_GT(texts.size(), 200);
    EXPECT_TRUE(texts.contains(QStringLiteral("按 Ctrl+C 也查")));
    EXPECT_EQ(test::textsWithKeyMarks(texts), QStringList());
}

// The two sliders of the first section start and end at one x whatever their read-outs say,
// at the smallest and the largest interface scale.
TEST_F(SettingsContentTest, TheFirstSectionsSlidersShareOneColumn) {
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        setScale(scale);
        window = makeWindow();
        window->controller().showWindow();
        section(1)->onToggle();
        layoutPass();
        QWidget* top = window->controller().window();
        const auto& c = window->controls();
        const QRect delay(c.delaySlider->mapTo(top, QPoint()), c.delaySlider->size());
        const QRect dismiss(c.dismissSlider->mapTo(top, QPoint()), c.dismissSlider->size());
        EXPECT_EQ(delay.left(), dismiss.left());
        EXPECT_EQ(delay.right(), dismiss.right());
        EXPECT_EQ(c.delayLabel->width(), c.dismissLabel->width());
        window.reset();
    }
}

TEST_F(SettingsContentTest, SliderPreviewsWhileDraggingAndStoresWhenCommitted) {
    window = makeWindow();
    PaperNumberSlider* history = window->controls().historySlider;
    history->onPreview(12);
    EXPECT_EQ(window->controls().historyLabel->text(), QStringLiteral("12 条"));
    EXPECT_EQ(store.current().historyLimit, AppSettings{}.historyLimit);
    history->setValue(12, true);
    EXPECT_EQ(store.current().historyLimit, 12);
    EXPECT_EQ(handedOn.size(), 1u);
}

TEST_F(SettingsContentTest, KindPillTapStoresTheOthers) {
    window = makeWindow();
    window->controls().kindBoxes.at("b")->performAction();
    EXPECT_EQ(store.current().enabledKinds,
              (std::vector<std::string>{"a", "fund", "bond", "hk", "us"}));
}

TEST_F(SettingsContentTest, VisibleWindowShowsWhatOthersChange) {
    window = makeWindow();
    activate(window->controller().window());
    store.update([](AppSettings& r) {
        r.falsePositiveMarks = {mark("茅台", "600519"), mark("平安", "000001")};
    });
    store.update([](AppSettings& r) { r.copyFallbackEnabled = !r.copyFallbackEnabled; });
    EXPECT_EQ(window->controls().misfireLabel->text(), QStringLiteral("0 条")); // on the queue
    queue->runPending();
    EXPECT_EQ(window->controls().misfireLabel->text(), QStringLiteral("2 条"));
    EXPECT_EQ(window->controls().copyFallbackBox->isOn(), store.current().copyFallbackEnabled);
    EXPECT_TRUE(handedOn.empty()); // showing is not changing
}

// A scale step waits 0.3 s to be saved; what others store meanwhile neither undoes it nor is
// undone by it.
TEST_F(SettingsContentTest, PickedScaleStepSurvivesOthersChangesBeforeItIsSaved) {
    window = makeWindow();
    activate(window->controller().window());
    window->controller().chooseScale(3);
    store.update([](AppSettings& r) { r.falsePositiveMarks = {mark("茅台", "600519")}; });
    queue->runPending();
    EXPECT_DOUBLE_EQ(T::uiScale(), 1.5);
    EXPECT_EQ(window->controls().misfireLabel->text(), QStringLiteral("1 条"));
    window->controls().nameBox->performAction(); // an edit while the step waits
    EXPECT_DOUBLE_EQ(T::uiScale(), 1.5);

    queue->advance(std::chrono::milliseconds(300));
    EXPECT_EQ(store.current().uiScale, 3);
    EXPECT_EQ(store.current().falsePositiveMarks.size(), 1u);
    EXPECT_DOUBLE_EQ(T::uiScale(), 1.5);
}

} // namespace
