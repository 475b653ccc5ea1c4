#include "SettingsFixture.h"
#include "settings/DetailRows.h"
#include "settings/SettingsDetailSheet.h"
#include "ui/PaperHelpButton.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"
#include "ui/SettingsFontScaler.h"

#include <QPushButton>
#include <memory>

using namespace nerevo;
using nerevo::test::SettingsTest;
namespace T = nerevo::SettingsTheme;

namespace {

// A host that notes what reaches it.
class Host final : public QWidget {
public:
    int keys = 0;
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class DetailSheetTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        setScale(1);
    }
    static std::vector<QWidget*> noteRows(int count, const QString& text) {
        std::vector<QWidget*> rows;
        for (int i = 0; i < count; ++i) {
            rows.push_back(new DetailNoteRow(text));
        }
        return rows;
    }
    static std::vector<QWidget*> listRows(int count) {
        std::vector<QWidget*> rows;
        for (int i = 0; i < count; ++i) {
            rows.push_back(new DetailListRow(QStringLiteral("同花顺"), std::nullopt, {}, false));
        }
        return rows;
    }
};

TEST_F(DetailSheetTest, CardWidthComesFromTheComputedWindowSizeNotTheHost) {
    for (double s : {1.0, 2.0}) {
        T::setUiScale(s);
        for (const auto& [windowWidth, cardWidth] : {std::pair{760.0, 696.0}, {500.0, 460.0}}) {
            useContentSize(windowWidth * s, 700 * s);
            Host host;
            host.resize(1800, 1600);
            SettingsDetailSheet sheet(QStringLiteral("标题"), QStringLiteral("副标题"), {});
            sheet.present(&host);
            EXPECT_EQ(sheet.card()->width(), int(cardWidth * s)) << s << " " << windowWidth;
            EXPECT_EQ(sheet.geometry(), host.rect()) << "the sheet covers the host";
        }
    }
}

TEST_F(DetailSheetTest, ScrollAreaGrowsToTheCapThenScrollsAndShrinksAgain) {
    Host host;
    host.resize(760, 700);
    SettingsDetailSheet sheet(QStringLiteral("行情软件"), QStringLiteral("本机找到的行情软件。"),
                              listRows(2));
    sheet.present(&host);
    const double row = T::detailListRowHeight();
    EXPECT_DOUBLE_EQ(sheet.scrollHeight(), 2 * row);

    sheet.setRows(listRows(40));
    EXPECT_DOUBLE_EQ(sheet.contentNaturalHeight(), 40 * row);
    EXPECT_DOUBLE_EQ(sheet.scrollHeight(), sheet.lastContentCap());
    EXPECT_LE(sheet.card()->height(), SettingsDetailSheet::heightLimit() + 2);

    const int tall = sheet.card()->height();
    sheet.setRows(listRows(1));
    EXPECT_DOUBLE_EQ(sheet.scrollHeight(), row);
    EXPECT_EQ(sheet.card()->height(), tall - int(sheet.lastContentCap() - row));
    EXPECT_EQ(sheet.rows().size(), 1u);

    sheet.setRows({});
    EXPECT_DOUBLE_EQ(sheet.scrollHeight(), 0);
}

TEST_F(DetailSheetTest, WrappingSubtitleLowersTheCapLineByLine) {
    Host host;
    host.resize(760, 700);
    QString subtitle;
    double previousCap = 0;
    int lowered = 0;
    for (int words = 1; words <= 6; ++words) {
        subtitle += QStringLiteral("同一个名字对应多只时，排在上面的优先显示，");
        SettingsDetailSheet sheet(QStringLiteral("多结果排序"), subtitle, listRows(60));
        sheet.present(&host);
        const double inset = 24;
        const double subtitleHeight = sheet.subtitleLabel()->textHeight(696 - 2 * inset);
        const double header = SettingsLayoutMetrics::detailSheetHeader(
            T::lineHeight(sheet.titleLabel()->font()), subtitleHeight, 1);
        EXPECT_DOUBLE_EQ(sheet.lastContentCap(),
                         std::max(652 - header - T::detailBarHeight() - 32, 0.0));
        EXPECT_EQ(sheet.subtitleLabel()->height(), int(subtitleHeight)) << "all its lines show";
        if (words > 1 && sheet.lastContentCap() < previousCap) {
            ++lowered;
        }
        previousCap = sheet.lastContentCap();
    }
    EXPECT_GE(lowered, 2) << "further lines lower the cap";
}

TEST_F(DetailSheetTest, NoteThatWrapsFurtherGrowsTheScrollAreaInTheSamePass) {
    Host host;
    host.resize(760, 700);
    const QString text =
        QStringLiteral("还没有例外程序。在这些程序里选中文字时不会识别，也不会弹出结果卡片。");
    SettingsDetailSheet sheet(QStringLiteral("例外程序"), QStringLiteral("这些程序里不识别。"),
                              noteRows(1, text));
    host.show();
    sheet.present(&host);
    layoutPass();
    auto* note = static_cast<DetailNoteRow*>(sheet.rows().front());
    const double before = sheet.scrollHeight();
    EXPECT_DOUBLE_EQ(before, T::bodyLineRowHeight()) << "one short line is one row high";

    SettingsFontScaler scaler;
    scaler.apply(sheet.contentStack(), 2.0); // the text now needs more lines
    const int width = note->width();
    const double grown = note->heightForWidth(width);
    EXPECT_GT(grown, before);
    // One layout pass of the sheet measures the note at its new size: no second pass needed.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(&sheet, &request);
    EXPECT_DOUBLE_EQ(sheet.scrollHeight(), grown);
    EXPECT_EQ(note->height(), int(grown));
    EXPECT_EQ(note->width(), width);

    // And the font change alone brings the sheet there once its requests are handled.
    scaler.apply(sheet.contentStack(), 1.0);
    for (int i = 0; i < 5; ++i) {
        layoutPass();
    }
    EXPECT_DOUBLE_EQ(sheet.scrollHeight(), before);
}

TEST_F(DetailSheetTest, EscapeClosesOnceAndStopsThereOtherKeysTravelOn) {
    PaperWindow window(QRect(0, 0, 760, 700));
    int closes = 0;
    auto* sheet = new SettingsDetailSheet(QStringLiteral("运行状态"), QStringLiteral("副标题"),
                                          listRows(3), [&] { ++closes; });
    QPointer<SettingsDetailSheet> alive(sheet);
    activate(&window);
    sheet->present(&window);
    EXPECT_TRUE(sheet->hasFocus());

    EXPECT_FALSE(press(sheet, Qt::Key_A)) << "another key is not taken";
    EXPECT_EQ(closes, 0);

    EXPECT_TRUE(press(sheet, Qt::Key_Escape));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(window.isVisible()) << "the window's own Escape never sees it";
    press(sheet, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive) << "a closed sheet is not reused";
}

TEST_F(DetailSheetTest, OtherKeysReachTheHost) {
    Host host;
    auto* sheet = new SettingsDetailSheet(QStringLiteral("标题"), QStringLiteral("副标题"), {});
    sheet->present(&host);
    press(sheet, Qt::Key_A);
    EXPECT_EQ(host.keys, 1);
}

TEST_F(DetailSheetTest, CloseLinkClosesWithoutACallback) {
    Host host;
    auto* sheet = new SettingsDetailSheet(QStringLiteral("标题"), QStringLiteral("副标题"), {});
    QPointer<SettingsDetailSheet> alive(sheet);
    host.show();
    sheet->present(&host);
    sheet->footerClose()->performAction();
    EXPECT_FALSE(sheet->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}

TEST_F(DetailSheetTest, ClicksOnTheBackdropReachNothingBeneath) {
    Host host;
    host.resize(760, 700);
    auto* button = new QPushButton(QStringLiteral("下面的按钮"), &host);
    button->setGeometry(4, 4, 20, 20);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    host.show();
    int closes = 0;
    auto* sheet = new SettingsDetailSheet(QStringLiteral("标题"), QStringLiteral("副标题"),
                                          listRows(2), [&] { ++closes; });
    sheet->present(&host);

    clickAt(sheet, QPoint(10, 10));
    QTest::mouseDClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(host.presses, 0);
    EXPECT_EQ(closes, 0) << "the backdrop does not close the sheet";
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(DetailSheetTest, RowsInstalledLaterGoThroughTheScaleApplier) {
    Host host;
    SettingsDetailSheet sheet(QStringLiteral("标题"), QStringLiteral("副标题"), {});
    int applied = 0;
    sheet.contentScaleApplier = [&](QWidget* view) {
        EXPECT_EQ(view, sheet.contentStack());
        ++applied;
    };
    sheet.present(&host);
    sheet.setRows(listRows(2));
    EXPECT_EQ(applied, 1);
}

class DetailRowsTest : public SettingsTest {};

TEST_F(DetailRowsTest, ListRowHeightsAndTheFixedGapBetweenActions) {
    for (double s : {1.0, 2.0}) {
        setScale(s);
        DetailListRow one(QStringLiteral("同花顺"), std::nullopt, {}, false);
        DetailListRow empty(QStringLiteral("同花顺"), QString(), {}, false);
        EXPECT_DOUBLE_EQ(one.rowHeight(), T::detailListRowHeight());
        EXPECT_DOUBLE_EQ(empty.rowHeight(), T::detailListTwoLineRowHeight())
            << "an empty detail still takes the second line";
        EXPECT_GT(empty.rowHeight(), one.rowHeight());

        auto* first = new PaperLinkButton(QStringLiteral("上移"), 11);
        auto* second = new PaperLinkButton(QStringLiteral("下移"), 11);
        DetailListRow row(QStringLiteral("1 · A 股"), std::nullopt, {first, second}, false);
        row.resize(500, int(row.rowHeight()));
        row.show();
        EXPECT_EQ(second->geometry().left() - (first->geometry().right() + 1), 14)
            << "14 pt at scale " << s;
        EXPECT_EQ(second->geometry().right() + 1, 500);
        const QRect title = row.titleLabel()->geometry();
        EXPECT_NEAR(title.center().y(), row.height() / 2.0, 1) << "one line: centred";
    }
}

TEST_F(DetailRowsTest, MutedRowChangesOnlyTheTitleInk) {
    DetailListRow muted(QStringLiteral("东方财富"), QStringLiteral("未安装"), {}, true);
    DetailListRow plain(QStringLiteral("东方财富"), QStringLiteral("未安装"), {}, false);
    EXPECT_EQ(muted.titleLabel()->color().pair().light, T::textMuted().pair().light);
    EXPECT_EQ(plain.titleLabel()->color().pair().light, T::textBody().pair().light);
    EXPECT_EQ(muted.detailLabel()->color().pair().light, plain.detailLabel()->color().pair().light);
    EXPECT_EQ(muted.rowHeight(), plain.rowHeight());
}

TEST_F(DetailRowsTest, LeaderFillsTheSpaceBetweenTitleAndValue) {
    for (double s : {1.0, 2.0}) {
        setScale(s);
        auto* value = new PaperLabel(QStringLiteral("12,612 条"), T::font(13), T::textBody());
        DetailValueRow row(QStringLiteral("词库"), value, true);
        row.resize(600, int(row.rowHeight()));
        row.show();
        const QRect leader = row.leader()->geometry();
        EXPECT_EQ(leader.left() - (row.titleLabel()->geometry().right() + 1), int(12 * s));
        EXPECT_EQ(value->geometry().left() - (leader.right() + 1), int(12 * s));
        EXPECT_EQ(value->geometry().right() + 1, 600);
        EXPECT_EQ(leader.height(), 1);
        EXPECT_DOUBLE_EQ(row.rowHeight(), T::bodyLineRowHeight());
    }
    DetailValueRow bare(QStringLiteral("词库"), new QWidget(), false);
    EXPECT_EQ(bare.leader(), nullptr);
}

TEST_F(DetailRowsTest, NoteRowGrowsByWholeLinesAsItNarrows) {
    DetailNoteRow note(QStringLiteral("还没有例外程序。在这些程序里选中文字时不会识别，也不会弹"
                                      "出结果卡片，复制和框选也一样。"));
    EXPECT_EQ(note.heightForWidth(2000), int(std::ceil(T::bodyLineRowHeight())))
        << "one short line is one row, never lower";
    const int lineHeight = int(std::ceil(note.label()->textHeight(2000)));
    int previous = note.heightForWidth(2000);
    for (int width : {400, 300, 200, 120}) {
        const int height = note.heightForWidth(width);
        const int lines = note.label()->lineCount(width);
        EXPECT_GE(height, previous);
        if (lines > 1) {
            EXPECT_NEAR(height, lines * lineHeight, lines) << width;
        }
        previous = height;
    }
}

TEST_F(DetailRowsTest, ActionRowHoldsItsControlAtTheLeadingEdge) {
    auto* link = new PaperLinkButton(QStringLiteral("选择程序…"), 13);
    DetailActionRow row(link);
    row.resize(400, int(row.rowHeight()));
    row.show();
    EXPECT_EQ(link->geometry().left(), 0);
    EXPECT_NEAR(link->geometry().center().y(), row.height() / 2.0, 1);
}

} // namespace
