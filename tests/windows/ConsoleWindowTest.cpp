#include "WindowsFixture.h"
#include "ui/PaperQtBridge.h"
#include "windows/ConsolePinnedDeck.h"
#include "windows/ConsoleViews.h"
#include "windows/ConsoleWindowController.h"
#include "windows/TrayPanel.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>

using namespace nerevo;
using namespace nerevo::test;
using namespace std::chrono_literals;

class ConsoleWindowTest : public ControlsTest {
protected:
    std::unique_ptr<ConsoleWindowController> console(double scale = 1) {
        return std::make_unique<ConsoleWindowController>(scale, clock);
    }
    // The widgets of each row of the target stack.
    static std::vector<std::vector<QWidget*>> targetRows(ConsoleWindowController& console) {
        std::vector<std::vector<QWidget*>> rows;
        for (int i = 0; i < console.targetsStack()->count(); ++i) {
            QLayout* row = console.targetsStack()->itemAt(i)->widget()->layout();
            std::vector<QWidget*> cells;
            for (int j = 0; j < row->count(); ++j) {
                cells.push_back(row->itemAt(j)->widget());
            }
            rows.push_back(cells);
        }
        return rows;
    }

    platform::fake::ManualClock clock;
};

// 388 pt wide with chips of floor(346 / 3) at scale 1; at least 300 pt high, and on a screen of
// 500 visible points at most 440, the rest scrolling.
TEST_F(ConsoleWindowTest, SizesAtScaleAndScreen) {
    auto c = console();
    ConsoleModel model = consoleModel(targetOptions(5));
    c->update(model);
    EXPECT_EQ(c->width(), 388);
    EXPECT_EQ(c->commandChip()->width(), 115);
    EXPECT_EQ(c->clipboardImageChip()->width(), 115);
    c->fitToContent(std::nullopt);
    EXPECT_GE(c->panel().height(), 300);
    EXPECT_EQ(c->panel().width(), 388);

    model.pinnedCards = {pinnedCard("a"), pinnedCard("b")};
    c->update(model);
    c->fitToContent(500);
    EXPECT_EQ(c->panel().height(), 440);
    EXPECT_GT(c->document()->height(), 438) << "taller content scrolls";

    auto big = console(2);
    big->update(model);
    EXPECT_EQ(big->width(), 776);
    EXPECT_EQ(big->commandChip()->width(), 230);
}

// Rows of two, a filler beside an odd one out; no targets, or an id that matches none, read
// "自动" and choose nothing.
TEST_F(ConsoleWindowTest, TargetRowsAndHint) {
    auto c = console();
    c->update(consoleModel(targetOptions(5), "em"));
    const auto rows = targetRows(*c);
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(rows[2].size(), 2u);
    EXPECT_NE(qobject_cast<ConsoleTargetChip*>(rows[0][1]), nullptr);
    EXPECT_EQ(qobject_cast<ConsoleTargetChip*>(rows[2][1]), nullptr) << "a filler";
    EXPECT_EQ(c->targetHint()->text(), QStringLiteral("目标2"));
    EXPECT_TRUE(c->targetChips().at("em")->isChosen());
    EXPECT_FALSE(c->targetChips().at("ths")->isChosen());
    std::string picked;
    c->onPickTarget = [&](const std::string& id) { picked = id; };
    clickAt(c->targetChips().at("xueqiu"), QPoint(4, 4));
    EXPECT_EQ(picked, "xueqiu");

    c->update(consoleModel(targetOptions(5), "custom:com.example.x"));
    for (const auto& [id, chip] : c->targetChips()) {
        EXPECT_FALSE(chip->isChosen()) << id;
    }
    EXPECT_EQ(c->targetHint()->text(), QStringLiteral("自动"));

    c->update(consoleModel({}, "auto"));
    EXPECT_EQ(c->targetsStack()->count(), 0);
    EXPECT_EQ(c->targetHint()->text(), QStringLiteral("自动"));
}

// Chips are rebuilt when any option's text changes, hint included, and kept otherwise.
TEST_F(ConsoleWindowTest, TargetChipsRebuiltOnlyForANewList) {
    auto c = console();
    std::vector<TrayTargetOption> options = targetOptions(3);
    c->update(consoleModel(options, "auto"));
    ConsoleTargetChip* first = c->targetChips().at("auto");
    c->update(consoleModel(options, "ths"));
    EXPECT_EQ(c->targetChips().at("auto"), first);
    EXPECT_TRUE(c->targetChips().at("ths")->isChosen());

    options[0].hint = "当前：东方财富";
    c->update(consoleModel(options, "ths"));
    EXPECT_NE(c->targetChips().at("auto"), first);
    EXPECT_EQ(ConsoleWindowController::targetSignature({{"a", "甲", "一"}, {"b", "乙", ""}}),
              "a|甲|一\x1f"
              "b|乙|");
}

// Two pinned cards show the section; none hide it and leave the deck as it was.
TEST_F(ConsoleWindowTest, PinnedSectionFollowsTheCards) {
    auto c = console();
    ConsoleModel model = consoleModel();
    EXPECT_TRUE(c->pinnedSection()->isHidden());
    model.pinnedCards = {pinnedCard("a"), pinnedCard("b")};
    c->update(model);
    EXPECT_FALSE(c->pinnedSection()->isHidden());
    EXPECT_EQ(c->pinnedCountLabel()->text(), QStringLiteral("2 张"));
    EXPECT_TRUE(c->pinnedActionLink()->isEnabled());
    const std::vector<ConsolePinnedThumbnail*> thumbs = c->pinnedDeck()->thumbnails();
    c->fitToContent(std::nullopt);
    const int tall = c->panel().height();

    model.pinnedCards.clear();
    c->update(model);
    EXPECT_TRUE(c->pinnedSection()->isHidden());
    EXPECT_EQ(c->pinnedCountLabel()->text(), QString());
    EXPECT_FALSE(c->pinnedActionLink()->isEnabled());
    EXPECT_EQ(c->pinnedDeck()->thumbnails(), thumbs);
    c->fitToContent(std::nullopt);
    EXPECT_LT(c->panel().height(), tall - 100) << "the panel shrinks with the section";
}

// The status block, the switch and the pause button follow the record; only the pause button
// changes its caption and icon.
TEST_F(ConsoleWindowTest, StatusSwitchAndPauseButton) {
    auto c = console();
    ConsoleModel model = consoleModel();
    model.statusKind = ConsoleModel::StatusKind::blocked;
    model.statusLabel = "停用";
    model.enabled = false;
    model.pauseLabel = ConsoleModel::kResumeLabel;
    model.commandCEnabled = true;
    c->update(model);
    EXPECT_FALSE(c->powerToggle()->isEnabled());
    EXPECT_FALSE(c->powerToggle()->isOn());
    EXPECT_EQ(c->statusLabel()->text(), QStringLiteral("停用"));
    EXPECT_TRUE(sameToken(&c->statusDot()->color(), SettingsTheme::caution()));
    EXPECT_TRUE(c->commandChip()->isOn());
    EXPECT_TRUE(c->regionOCRChip()->isOn());
    EXPECT_FALSE(c->clipboardImageChip()->isOn());
    EXPECT_EQ(c->jumpsValue()->text(), QStringLiteral("3"));
    EXPECT_EQ(c->weekRange()->text(), QStringLiteral("12-28 → 01-03"));

    std::vector<std::pair<QString, std::string>> foot;
    for (QObject* child : c->footButtons()->children()) {
        if (auto* button = qobject_cast<ConsoleFootButton*>(child)) {
            foot.emplace_back(button->caption(), std::string(button->icon().name));
        }
    }
    ASSERT_EQ(foot.size(), 4u);
    EXPECT_EQ(foot[0],
              (std::pair<QString, std::string>{"历史", std::string(UIIcons::history.name)}));
    EXPECT_EQ(foot[1],
              (std::pair<QString, std::string>{"设置", std::string(UIIcons::settings.name)}));
    EXPECT_EQ(foot[2],
              (std::pair<QString, std::string>{"接着盯", std::string(UIIcons::play.name)}));
    EXPECT_EQ(foot[3], (std::pair<QString, std::string>{"退出", std::string(UIIcons::power.name)}));

    model.statusKind = ConsoleModel::StatusKind::paused;
    c->update(model);
    EXPECT_TRUE(c->powerToggle()->isEnabled());
    EXPECT_TRUE(sameToken(&c->statusDot()->color(), SettingsTheme::textFaint()));
    model.pauseLabel = ConsoleModel::kPauseLabel;
    c->update(model);
    EXPECT_EQ(c->pauseButton()->caption(), QStringLiteral("歇一会"));
    EXPECT_EQ(c->pauseButton()->icon().name, UIIcons::pause.name);
}

// Each control reaches its callback; hiding stamps the time only when the panel was shown.
TEST_F(ConsoleWindowTest, ControlsCallBackAndHideStampsTime) {
    auto c = console();
    std::vector<std::string> calls;
    c->onToggleCommandC = [&] { calls.push_back("commandC"); };
    c->onToggleEnabled = [&] { calls.push_back("enabled"); };
    c->onPause = [&] { calls.push_back("pause"); };
    c->onClosePinnedCards = [&] { calls.push_back("closeAll"); };
    ConsoleModel model = consoleModel();
    model.pinnedCards = {pinnedCard("a")};
    c->update(model);
    clickAt(c->commandChip(), QPoint(4, 4));
    clickAt(c->powerToggle(), QPoint(2, 2));
    clickAt(c->pauseButton(), QPoint(10, 10));
    clickAt(c->pinnedActionLink(), QPoint(2, 2));
    clickAt(c->footButtons()->findChildren<ConsoleFootButton*>().front(), QPoint(10, 10));
    EXPECT_EQ(calls, (std::vector<std::string>{"commandC", "enabled", "pause", "closeAll"}));

    c->hide();
    EXPECT_FALSE(c->lastClosedAt());
    c->show(model, platform::Rect{600, 700, 24, 24});
    EXPECT_TRUE(c->isVisible());
    EXPECT_EQ(c->panel().windowTitle(), QStringLiteral("禾鸢 · 控制台"));
    clock.advance(1s);
    EXPECT_TRUE(press(&c->panel(), Qt::Key_Escape));
    EXPECT_FALSE(c->isVisible());
    EXPECT_EQ(c->lastClosedAt(), clock.monotonicNow());
    clock.advance(499ms);
    EXPECT_TRUE(c->reopensTooSoon());
    clock.advance(1ms);
    EXPECT_FALSE(c->reopensTooSoon());
}

namespace {

// The box inside the tile that its text lines must keep to, the tile's padding taken off.
QRectF inside(const QRect& tile, double leading, double top, double trailing, double bottom) {
    return QRectF(tile).adjusted(leading, top, -trailing, -bottom);
}

// True when the box lies in the room, half a point of rounding allowed.
bool within(const QRectF& box, const QRectF& room) {
    return box.left() >= room.left() - 0.5 && box.top() >= room.top() - 0.5 &&
           box.right() <= room.right() + 0.5 && box.bottom() <= room.bottom() + 0.5;
}

std::string describe(const QRectF& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// Each target tile's name and hint lines, and each count tile's value and caption, lie inside
// their tile with the tile's padding, each line box as tall as its font's line; the blocks of
// the body follow one another without overlapping.
void expectLinesInsideTheirTiles(ConsoleWindowController& c) {
    const double s = c.scale();
    for (const auto& [id, chip] : c.targetChips()) {
        SCOPED_TRACE(id);
        const QRectF room =
            inside(chip->rect(), ConsoleTargetChip::kLeadingInset * s,
                   ConsoleTargetChip::kVerticalInset * s, ConsoleTargetChip::kTrailingInset * s,
                   ConsoleTargetChip::kVerticalInset * s);
        for (const QRectF& line : chip->lineBoxes()) {
            EXPECT_TRUE(within(line, room)) << describe(line) << " in " << describe(room);
        }
    }
    for (QLabel* value : {c.jumpsValue(), c.missesValue(), c.failuresValue()}) {
        QWidget* tile = value->parentWidget();
        const QRectF room = inside(tile->rect(), 7 * s, 5 * s, 7 * s, 5 * s);
        for (auto* label : tile->findChildren<QLabel*>()) {
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_TRUE(within(QRectF(label->geometry()), room))
                << describe(QRectF(label->geometry())) << " in " << describe(room);
            EXPECT_GE(label->height(), std::floor(textLineHeight(QFontMetricsF(label->font()))));
        }
    }
    // Top to bottom in the document: the target rows, then the week's tiles, each below the
    // one before.
    std::vector<QRect> blocks;
    for (int i = 0; i < c.targetsStack()->count(); ++i) {
        QWidget* row = c.targetsStack()->itemAt(i)->widget();
        blocks.push_back(QRect(row->mapTo(c.document(), QPoint()), row->size()));
    }
    QWidget* counts = c.jumpsValue()->parentWidget()->parentWidget();
    blocks.push_back(QRect(counts->mapTo(c.document(), QPoint()), counts->size()));
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        EXPECT_GT(blocks[i].top(), blocks[i - 1].bottom()) << "block " << i << " overlaps";
    }
    for (const auto& [id, chip] : c.targetChips()) {
        EXPECT_EQ(chip->height(), chip->sizeHint().height()) << id << " squashed";
    }
    EXPECT_LE(blocks.back().bottom(), c.document()->height());
}

std::vector<TrayTargetOption> realTargets(const std::string& autoHint) {
    return {{"auto", "自动", autoHint},
            {"ths", "同花顺", "未安装"},
            {"em", "东方财富", "未安装"},
            {"xueqiu", "雪球", "网页跳转"},
            {"tencent", "腾讯自选股", "网页跳转"},
            {"peer", "另一台", "书房的电脑 · 在线"}};
}

} // namespace

TEST_F(ConsoleWindowTest, EveryTextLineLiesInsideItsTileWithItsPadding) {
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        auto c = console(scale);
        c->show(consoleModel(realTargets("当前: 雪球（浏览器）"), "auto"), std::nullopt);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&c->panel()));
        expectLinesInsideTheirTiles(*c);

        // Picking 另一台 while the console is open: the list is built anew and the panel
        // fitted to it at once, before the event loop turns.
        c->update(consoleModel(realTargets("当前: 书房的电脑（另一台）"), "peer"));
        expectLinesInsideTheirTiles(*c);
        QTest::qWait(20);
        expectLinesInsideTheirTiles(*c);
        c->hide();
    }
}
