#include "SettingsFixture.h"
#include "settings/SettingsSectionView.h"
#include "ui/PaperCaretView.h"
#include "ui/PaperRowView.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

using namespace nerevo;
using nerevo::test::SettingsTest;

namespace {

class SectionViewTest : public SettingsTest {
protected:
    // A section in a column of the width, as the window holds it.
    std::unique_ptr<QWidget> column(SettingsSectionView*& section, const QString& detail,
                                    int width = 616) {
        auto holder = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(holder.get());
        layout->setContentsMargins(0, 0, 0, 0);
        section = new SettingsSectionView(3, QStringLiteral("跳到哪里"), detail);
        layout->addWidget(section);
        layout->addStretch(1);
        holder->resize(width, 600);
        holder->show();
        layoutPass();
        return holder;
    }
    static bool inTree(QWidget* root, QWidget* widget) {
        return root->findChildren<QWidget*>().contains(widget);
    }
};

TEST_F(SectionViewTest, NumberIsZeroPaddedBehindTheSectionSign) {
    for (const auto& [index, text] : {std::pair{1, "§01"}, {6, "§06"}, {12, "§12"}}) {
        SettingsSectionView section(index, QStringLiteral("标题"), QStringLiteral("说明"));
        EXPECT_EQ(section.headerView()->indexLabel()->text(), QString::fromUtf8(text));
    }
}

TEST_F(SectionViewTest, CollapsedBodyIsOutOfTheTreeButKeptWhole) {
    SettingsSectionView* section = nullptr;
    auto holder = column(section, QStringLiteral("说明"));
    auto* body = new QLineEdit();
    section->setBody(body);
    EXPECT_FALSE(section->isExpanded());
    EXPECT_FALSE(inTree(section, body)) << "a body given while collapsed waits for expansion";
    EXPECT_FALSE(section->bodyStack()->isVisible());

    section->setExpanded(true);
    section->setExpanded(true);
    EXPECT_TRUE(inTree(section, body));
    EXPECT_TRUE(body->isVisible());
    EXPECT_EQ(section->bodyStack()->findChildren<QLineEdit*>().size(), 1)
        << "expanding twice leaves one body";
    EXPECT_TRUE(section->headerView()->caret()->pointsUp());
    body->setText(QStringLiteral("留着"));

    section->setExpanded(false);
    section->setExpanded(false);
    EXPECT_FALSE(inTree(section, body)) << "a walk over the section does not reach it";
    EXPECT_EQ(body->parent(), nullptr);
    EXPECT_FALSE(body->isVisible());
    EXPECT_FALSE(section->headerView()->caret()->pointsUp());
    EXPECT_EQ(section->body(), body);

    section->setExpanded(true);
    EXPECT_EQ(body->text(), QStringLiteral("留着")) << "its state survives collapsing";
}

TEST_F(SectionViewTest, BodyGivenWhileExpandedShowsAtOnceAndTheSectionGrows) {
    SettingsSectionView* section = nullptr;
    auto holder = column(section, QStringLiteral("说明"));
    section->setExpanded(true);
    layoutPass();
    const int emptyHeight = section->height();
    // An empty body shows the 4 + 16 of inset and the hairline.
    EXPECT_EQ(emptyHeight, section->headerView()->height() + 4 + 16 + 1);

    auto* body = new QWidget();
    body->setFixedHeight(120);
    section->setBody(body);
    layoutPass();
    EXPECT_TRUE(body->isVisible());
    EXPECT_EQ(section->height(), emptyHeight + 120);
    EXPECT_EQ(body->geometry().left(), 44) << "rows line up under the title";
}

TEST_F(SectionViewTest, ExplanationTakesOneOrTwoLinesAndFreezesWhenNarrow) {
    const QString longText = QStringLiteral(
        "选中文字后多久开始识别，复制时也查，截屏框选识别的快捷键，剪贴板里的图片，"
        "结果卡片的键盘操作，还有很多很多很多很多很多很多很多很多很多很多的说明文字");
    SettingsSectionView* section = nullptr;
    auto holder = column(section, QStringLiteral("一句话"));
    SectionHeaderView* header = section->headerView();
    const double line =
        std::ceil(QFontMetricsF(header->detailLabel()->font()).height() +
                  std::max(QFontMetricsF(header->detailLabel()->font()).leading(), 0.0));
    EXPECT_DOUBLE_EQ(header->detailSize().height, line);
    EXPECT_EQ(header->height(), int(std::ceil(SettingsTheme::sectionHeaderHeight())));

    header->detailLabel()->setText(longText);
    layoutPass();
    layoutPass();
    EXPECT_DOUBLE_EQ(header->detailSize().height, 2 * line);
    EXPECT_EQ(header->detailLabel()->height(), int(2 * line)) << "cut at the second line";

    // Narrow enough that the room is 80 or less: width and height stay as they were.
    section->setSummary(QStringLiteral("已开 3 项"));
    const SettingsLayoutMetrics::Section::DetailSize before = header->detailSize();
    holder->resize(26 + 54 + 80 + header->summaryLabel()->sizeHint().width(), 600);
    layoutPass();
    EXPECT_EQ(header->detailSize(), before);
}

TEST_F(SectionViewTest, LongSummaryKeepsItsWidthAndTheTitleGivesWay) {
    SettingsSectionView* section = nullptr;
    auto holder = column(section, QStringLiteral("说明"), 360);
    section->headerView()->titleLabel()->setText(
        QStringLiteral("跳到哪里：行情软件、浏览器还是另一台电脑"));
    const QString summary = QStringLiteral("同花顺（未安装） · 浏览器 · 雪球 · 另一台");
    section->setSummary(summary);
    layoutPass();
    SectionHeaderView* header = section->headerView();
    EXPECT_EQ(header->summaryLabel()->width(), header->summaryLabel()->sizeHint().width());
    EXPECT_EQ(header->summaryLabel()->geometry().right() + 1, 360 - 6 - 16 - 4);
    EXPECT_LE(header->titleLabel()->geometry().right() + 1,
              header->summaryLabel()->geometry().left() - 10);
    EXPECT_LT(header->titleLabel()->width(), header->titleLabel()->sizeHint().width());
}

TEST_F(SectionViewTest, PressOnTheHeaderToggles) {
    SettingsSectionView* section = nullptr;
    auto holder = column(section, QStringLiteral("说明"));
    int toggles = 0;
    section->onToggle = [&] { ++toggles; };
    QWidget* header = section->headerView();
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(toggles, 1) << "on the press, not on the release";
    QTest::mouseMove(header, QPoint(500, 300));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(500, 300));
    EXPECT_EQ(toggles, 1);
    QTest::mousePress(header, Qt::RightButton, {}, QPoint(200, 20));
    EXPECT_EQ(toggles, 1);
}

} // namespace
