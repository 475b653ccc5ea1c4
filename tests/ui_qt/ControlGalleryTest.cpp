// The control gallery: every control of the kit in each of its states, in light and dark, at
// interface scales 1 and 2, rendered to PNG files for a person to look at; and a walk of the
// gallery's accessibility tree, which must report every control's role, name and value.

#include "ControlsFixture.h"
#include "ui/PaperChoiceButton.h"
#include "ui/PaperHelpButton.h"
#include "ui/PaperNumberSlider.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/PaperRowView.h"
#include "ui/PaperScaleDotsView.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperTextField.h"
#include "ui/PaperWindow.h"
#include "ui/SettingsFontScaler.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <chrono>
#include <vector>

using namespace nerevo;
using namespace std::chrono_literals;
using nerevo::test::ControlsTest;
namespace T = nerevo::SettingsTheme;

namespace {

// What assistive technology must hear for one element, in tree order.
struct Spoken {
    QAccessible::Role role;
    QString name;
    // Empty for buttons, which have nothing to report beyond their name. QString compares a null
    // string equal to an empty one, so QString() and {} in the expectations match either.
    QString value;
    // Compares role, name and value together, so comparing two vectors of these also checks the
    // order of the elements and how many there are.
    bool operator==(const Spoken&) const = default;
};

// GoogleTest prints a mismatch through this operator. The role comes out as its number in
// QAccessible::Role.
std::ostream& operator<<(std::ostream& out, const Spoken& s) {
    return out << int(s.role) << " \"" << s.name.toStdString() << "\" = \"" << s.value.toStdString()
               << '"';
}

enum class State { resting, hovered, pressed, focused, disabled };

// The captions are UTF-8 bytes, so callers convert them with QString::fromUtf8. The disabled case
// breaks out to the return after the switch, which gives every path a result.
const char* stateName(State state) {
    switch (state) {
    case State::resting:
        return "静止";
    case State::hovered:
        return "悬停";
    case State::pressed:
        return "按下";
    case State::focused:
        return "键盘焦点";
    case State::disabled:
        break;
    }
    return "停用";
}

// Puts a widget into a state with the events a user would cause; the press is never released.
void enter(QWidget* widget, State state) {
    // The middle is taken from the size hint, not the current size. Grid cells are added with an
    // alignment and therefore not stretched, so the two agree there. The slider's expected value
    // of 0.50 after a press depends on this point.
    const QPointF middle(widget->sizeHint().width() / 2.0, widget->sizeHint().height() / 2.0);
    switch (state) {
    case State::resting:
        break;
    case State::hovered:
        ControlsTest::hover(widget, middle);
        break;
    case State::pressed: {
        // A real pointer enters a control before it can press it, so the enter event goes first.
        ControlsTest::hover(widget, middle);
        QMouseEvent press(QEvent::MouseButtonPress, middle, widget->mapToGlobal(middle),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        break;
    }
    case State::focused: {
        // The event makes the control behave as focused without moving the application's focus.
        // That is how several controls can look focused in one picture while a single widget
        // really holds the focus.
        QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(widget, &focus);
        break;
    }
    case State::disabled:
        widget->setEnabled(false);
        break;
    }
}

// Building a control and recording what it must speak happen side by side, so expected has to grow
// in the order of the accessibility tree. Control states that need events are only noted while
// building. The caller shows and lays out the window, then calls enterStates once, and only after
// that do the picture and expected agree. The layouts give the widgets to the window, which
// deletes them; the pointers kept here own nothing.
class Gallery {
public:
    explicit Gallery(platform::fake::ManualMainQueue& queue)
        : window(QRect(0, 0, int(900 * s), 400)) {
        // A child of the window but in no layout, lowered beneath its siblings. Nothing resizes it
        // by itself, so the test sets its geometry once the window has its final size.
        auto* background = new PaperSurfaceView(&window);
        background->setFill(T::paper());
        background->lower();
        backgroundView = background;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(int(24 * s), int(20 * s), int(24 * s), int(24 * s));
        column->setSpacing(int(12 * s));
        column->addWidget(label(QStringLiteral("禾鸢 · 控件 · %1 · %2×")
                                    .arg(AppAppearance::shared().effective() == Appearance::dark
                                             ? QStringLiteral("深色")
                                             : QStringLiteral("浅色"))
                                    .arg(s, 0, 'f', 1),
                                T::titleSize, T::textStrong()));
        // The grid joins the column before it is filled, so each widget added to it becomes a
        // child of the window at once, in the order of the calls.
        grid = new QGridLayout();
        grid->setHorizontalSpacing(int(20 * s));
        grid->setVerticalSpacing(int(14 * s));
        column->addLayout(grid);
        buildControls();
        column->addWidget(label(QStringLiteral("设置行"), T::captionSize, T::textSecondary()));
        buildRows(column, queue);
        column->addStretch(1);
    }

    // Declared before window because members are initialised in declaration order and the window's
    // width is computed from it. It is read once, so the interface scale must be set before a
    // Gallery is made. At scale 2 the window starts 1800 wide.
    double s = T::uiScale();
    PaperWindow window;
    QWidget* backgroundView = nullptr;
    QGridLayout* grid = nullptr;
    PaperScaleDotsView* focusedDots = nullptr;
    PaperHelpButton* help = nullptr;
    // Describes the controls as they are after enterStates, not as built. The entries for the
    // wrapped list of kinds are missing until then.
    std::vector<Spoken> expected;

private:
    // Captions of the gallery itself are never squeezed.
    static PaperLabel* label(const QString& text, double size, const DynamicColor& colour) {
        auto* caption = new PaperLabel(text, T::font(size), colour);
        caption->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        return caption;
    }

    // One line of the grid: a title, then one control per state.
    int row_ = 0;
    // Each line takes two grid rows: captions in row_ * 2, controls and the line's title in the
    // row below. For the third line row_ is 2, so captions go to grid row 4 and controls to row 5.
    // Column 0 belongs to the title, so cell i goes to column i + 1. Cells must come in the order
    // their entries are pushed to expected.
    void line(const QString& title, const std::vector<std::pair<QString, QWidget*>>& cells) {
        grid->addWidget(label(title, T::captionSize, T::textBody()), row_ * 2 + 1, 0,
                        Qt::AlignLeft | Qt::AlignVCenter);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            grid->addWidget(label(cells[i].first, T::smallSize, T::textSecondary()), row_ * 2,
                            int(i) + 1, Qt::AlignLeft | Qt::AlignBottom);
            grid->addWidget(cells[i].second, row_ * 2 + 1, int(i) + 1,
                            Qt::AlignLeft | Qt::AlignVCenter);
        }
        ++row_;
    }

    static constexpr State states[] = {State::resting, State::hovered, State::pressed,
                                       State::focused, State::disabled};

    void buildControls() {
        using R = QAccessible::Role;
        // Toggles: off and on at rest, then on in each state (a press flips it, so it starts
        // off).
        std::vector<std::pair<QString, QWidget*>> toggles;
        for (bool on : {false, true}) {
            auto* toggle = new PaperToggleButton();
            toggle->setIsOn(on);
            toggles.push_back({on ? QStringLiteral("开") : QStringLiteral("关"), toggle});
            expected.push_back({R::CheckBox, toggle->text(), on ? "1" : "0"});
        }
        for (State state : {State::hovered, State::pressed, State::focused, State::disabled}) {
            auto* toggle = new PaperToggleButton();
            // Off for the pressed toggle, on for the other three.
            toggle->setIsOn(state != State::pressed);
            pending_.push_back({toggle, state});
            toggles.push_back({QString::fromUtf8(stateName(state)), toggle});
            // Written out instead of read from the toggle, because the pressed one is still off
            // when this entry is made and turns on later, in enterStates.
            expected.push_back({R::CheckBox, QStringLiteral("开"), "1"});
        }
        line(QStringLiteral("开关"), toggles);

        std::vector<std::pair<QString, QWidget*>> links;
        for (State state : states) {
            auto* link = new PaperLinkButton(QStringLiteral("打开设置"));
            // Resting controls are queued too. enter does nothing for them, so the loop needs no
            // special case.
            pending_.push_back({link, state});
            links.push_back({QString::fromUtf8(stateName(state)), link});
            expected.push_back({R::Button, QStringLiteral("打开设置"), QString()});
        }
        line(QStringLiteral("链接"), links);

        std::vector<std::pair<QString, QWidget*>> choices;
        for (bool selected : {false, true}) {
            auto* choice = new PaperChoiceButton(QStringLiteral("港股"));
            choice->setIsSelected(selected);
            choices.push_back({selected ? QStringLiteral("选中") : QStringLiteral("未选"), choice});
            expected.push_back({R::RadioButton, QStringLiteral("港股"), selected ? "1" : "0"});
        }
        for (State state : {State::hovered, State::pressed, State::focused, State::disabled}) {
            auto* choice = new PaperChoiceButton(QStringLiteral("港股"));
            // Starts selected even for the press: pressing a selected choice leaves it selected,
            // so all four entries expect "1".
            choice->setIsSelected(true);
            pending_.push_back({choice, state});
            choices.push_back({QString::fromUtf8(stateName(state)), choice});
            expected.push_back({R::RadioButton, QStringLiteral("港股"), "1"});
        }
        line(QStringLiteral("选项"), choices);

        std::vector<std::pair<QString, QWidget*>> options;
        for (const auto& [selected, state] :
             {std::pair{false, State::resting}, std::pair{true, State::resting},
              std::pair{false, State::hovered}, std::pair{true, State::disabled},
              std::pair{false, State::disabled}}) {
            auto* option = new PaperOptionButton(QStringLiteral("可转债"));
            option->setIsSelected(selected);
            pending_.push_back({option, state});
            options.push_back({QString::fromUtf8(stateName(state)) +
                                   (selected ? QStringLiteral("·选中") : QStringLiteral("·未选")),
                               option});
            expected.push_back({R::CheckBox, QStringLiteral("可转债"), selected ? "1" : "0"});
        }
        line(QStringLiteral("多选"), options);

        auto* group = new PaperChoiceGroup(
            {QStringLiteral("雪球"), QStringLiteral("腾讯"), QStringLiteral("同花顺")});
        // Selects by index from zero, so the second title is the one expected to report "1" below.
        group->select(1);
        auto* partly =
            new PaperChoiceGroup({QStringLiteral("自动配对"), QStringLiteral("手动配对")});
        // The group keeps its initial selection, the first item. The disabled second item is still
        // spoken, with value "0".
        partly->setItemEnabled(false, 1, QStringLiteral("需要先配对"));
        auto* flow = new PaperChoiceFlowView();
        std::vector<PaperChoiceButton*> kinds;
        for (const char* kind : {"A 股", "B 股", "ETF / 场内基金", "可转债", "港股", "美股"}) {
            auto* option = new PaperOptionButton(QString::fromUtf8(kind), 11);
            // kinds.size() is read before the push, so it is the index of this option: 0, 2 and 4
            // are selected, 1, 3 and 5 are not. enterStates repeats the same even-index rule when
            // it writes the expected values, so the two must change together.
            option->setIsSelected(kinds.size() % 2 == 0);
            kinds.push_back(option);
        }
        flow->setButtons(kinds);
        flow->setMaxWidth(110 * s); // room for "…" after the second row
        line(QStringLiteral("单选组"), {{QStringLiteral("第二项选中"), group},
                                        {QStringLiteral("一项停用"), partly},
                                        {QStringLiteral("两行后省略"), flow}});
        for (int i = 0; i < 3; ++i) {
            expected.push_back({R::RadioButton, group->titles()[i], i == 1 ? "1" : "0"});
        }
        expected.push_back({R::RadioButton, QStringLiteral("自动配对"), "1"});
        expected.push_back({R::RadioButton, QStringLiteral("手动配对"), "0"});
        // Which kinds fit is the layout's to say; those it hides are not spoken.
        kinds_ = kinds;
        // The place in expected where the entries of the visible kinds belong, after 6 toggles, 5
        // links, 6 choices, 5 options and 5 group items, which makes 27. An index is kept because
        // later pushes may reallocate the vector and would invalidate an iterator.
        kindsAt_ = expected.size();

        std::vector<std::pair<QString, QWidget*>> sliders;
        for (State state : states) {
            // Runs from 0 to 1 in steps of 0.05, shown with two decimals, starting at 0.35. The
            // middle of the track is 0.5, which is itself a step, so the pressed slider reads
            // "0.50".
            auto* slider = new PaperNumberSlider(0, 1, 0.05, 2, 0.35);
            slider->setAccessibleName(QStringLiteral("选中后等待"));
            pending_.push_back({slider, state});
            sliders.push_back({QString::fromUtf8(stateName(state)), slider});
            // A press moves the knob to the pointer, the middle of the track.
            expected.push_back({R::Slider, QStringLiteral("选中后等待"),
                                state == State::pressed ? "0.50" : "0.35"});
        }
        line(QStringLiteral("滑块"), sliders);

        std::vector<std::pair<QString, QWidget*>> dots;
        for (const auto& [index, title] :
             {std::pair{0, QStringLiteral("100%")}, std::pair{2, QStringLiteral("悬停")},
              std::pair{5, QStringLiteral("键盘焦点")}}) {
            auto* view = new PaperScaleDotsView();
            view->setSelectedIndex(index);
            dots.push_back({title, view});
            // These two views are not queued in pending_. One needs a pointer movement to a
            // particular spot and the other the real keyboard focus, so enterStates handles both
            // by name.
            if (index == 2) {
                hoveredDots_ = view;
            }
            if (index == 5) {
                focusedDots = view;
            }
            // A view speaks as a group first and then as its six steps, which makes seven entries.
            // walk records a parent before its children, so the group's entry has to precede the
            // loop.
            expected.push_back({R::Grouping, QStringLiteral("界面字号"),
                                PaperScaleDotsView::stepAccessibilityValue(index)});
            for (int i = 0; i < 6; ++i) {
                expected.push_back(
                    {R::RadioButton, PaperScaleDotsView::stepLabel(i), i == index ? "1" : "0"});
            }
        }
        line(QStringLiteral("字号"), dots);

        std::vector<std::pair<QString, QWidget*>> buttons;
        for (State state : states) {
            auto* button = new PaperPrimaryButton();
            button->setAttributedTitle(
                {QStringLiteral("开始使用"), T::font(T::captionSize, QFont::Medium), Qt::red});
            pending_.push_back({button, state});
            buttons.push_back({QString::fromUtf8(stateName(state)), button});
            expected.push_back({R::Button, QStringLiteral("开始使用"), QString()});
        }
        line(QStringLiteral("主按钮"), buttons);

        std::vector<std::pair<QString, QWidget*>> fields;
        for (const auto& [title, kind] :
             {std::pair{QStringLiteral("占位"), 0}, std::pair{QStringLiteral("焦点"), 1},
              std::pair{QStringLiteral("出错"), 2}, std::pair{QStringLiteral("停用"), 3}}) {
            auto* field = new PaperTextField();
            field->setFixedSize(int(150 * s), int(32 * s));
            if (kind == 0) {
                field->setPlaceholder(QStringLiteral("对方地址"));
            } else {
                field->setText(QStringLiteral("192.168.1.20"));
            }
            if (kind == 1) {
                // Kept aside because the focus event must reach the editor inside this control,
                // not the control that pending_ would address.
                focusedField_ = field;
            }
            field->setError(kind == 2);
            field->setEnabled(kind != 3);
            fields.push_back({title, field});
            // The gallery gives the fields no name. The placeholder does not count as a value, so
            // the first field is expected to report an empty one, while the disabled field still
            // reports its text.
            expected.push_back(
                {R::EditableText, QString(), kind == 0 ? QString() : "192.168.1.20"});
        }
        line(QStringLiteral("输入框"), fields);

        std::vector<std::pair<QString, QWidget*>> surfaces;
        // The tuples hold addresses of the theme's colours, so the theme functions must return
        // references that outlive the loop. Surfaces and the dashed line add nothing to expected:
        // they must not appear under any role that walk collects.
        for (const auto& [title, fill, stroke, corner] :
             {std::tuple{QStringLiteral("卡片"), &T::paperRaised(), &T::paperLineStrong(), 4.0},
              std::tuple{QStringLiteral("软底"), &T::softFill(), &T::paperLine(), 9.0},
              std::tuple{QStringLiteral("提示"), &T::noticeFill(), &T::noticeLine(), 16.0}}) {
            auto* surface = new PaperSurfaceView();
            surface->setFill(*fill);
            surface->setStroke(*stroke);
            surface->setBorderWidth(1);
            surface->setCorner(corner);
            surface->setFixedSize(int(110 * s), int(40 * s));
            surfaces.push_back({title, surface});
        }
        auto* leader = new PaperDashedLeader();
        leader->setFixedSize(int(110 * s), 1);
        surfaces.push_back({QStringLiteral("虚线"), leader});
        line(QStringLiteral("表面"), surfaces);
    }

    void buildRows(QVBoxLayout* column, platform::fake::ManualMainQueue& queue) {
        using R = QAccessible::Role;
        auto* rows = new PaperSurfaceView();
        rows->setFill(T::paperRaised());
        rows->setStroke(T::paperLine());
        rows->setBorderWidth(1);
        rows->setCorner(T::cornerRadiusSmall);
        auto* stack = new QVBoxLayout(rows);
        // The tall top margin, 60 at scale 1, keeps the surface bare above the first row. A help
        // tip sits above its button where there is room, so the first row's tip appears there
        // instead of over other controls.
        stack->setContentsMargins(int(16 * s), int(60 * s), int(16 * s), int(8 * s));
        stack->setSpacing(0);

        const QString helpText = QStringLiteral("识别到股票后直接跳转，不再弹出卡片");
        auto* toggle = new PaperToggleButton();
        toggle->setIsOn(true);
        auto* first = new PaperRowView(QStringLiteral("直接跳转"), helpText, {toggle});
        // Present because the row was given a help text; a row without one returns null here.
        help = first->helpButton();
        stack->addWidget(first);
        // Inside a row the toggle speaks the row's title and help text, not its own on or off
        // text.
        expected.push_back({R::CheckBox, first->spokenName(), "1"});

        auto* choice =
            new PaperChoiceGroup({QStringLiteral("弹出卡片"), QStringLiteral("直接跳转")});
        auto* off = new PaperToggleButton();
        // The toggle is passed first, yet the choice is expected first, because a row puts its
        // toggles last. The choices keep their own names, while the toggle takes the row's title.
        stack->addWidget(new PaperRowView(QStringLiteral("识别后"), std::nullopt, {off, choice}));
        expected.push_back({R::RadioButton, QStringLiteral("弹出卡片"), "1"});
        expected.push_back({R::RadioButton, QStringLiteral("直接跳转"), "0"});
        expected.push_back({R::CheckBox, QStringLiteral("识别后"), "0"});

        auto* slider = new PaperNumberSlider(0, 10, 1, 0, 4);
        // The text is taken from the slider once, here, and the label is not among the roles walk
        // collects.
        auto* readout = new PaperLabel(slider->valueText() + QStringLiteral(" 秒"),
                                       T::digitFont(T::monoSize), T::textBody());
        stack->addWidget(new PaperRowView(QStringLiteral("卡片自动消失"),
                                          QStringLiteral("0 表示不自动消失"), {slider, readout}));
        expected.push_back({R::Slider, QStringLiteral("卡片自动消失，0 表示不自动消失"), "4"});

        auto* link = new PaperLinkButton(QStringLiteral("3 个应用"), T::captionSize);
        stack->addWidget(new PaperRowView(
            QStringLiteral(
                "不在这些应用里识别文字，也不读取它们的剪贴板内容、窗口标题与选中的文字"),
            std::nullopt, {link}));
        // The link speaks the whole title of its row, even though the title is cut on screen, and
        // not the "3 个应用" it displays.
        expected.push_back(
            {R::Button,
             QStringLiteral(
                 "不在这些应用里识别文字，也不读取它们的剪贴板内容、窗口标题与选中的文字"),
             {}});
        // The note and the row without controls are there for the picture and add no entries to
        // expected.
        stack->addWidget(new PaperNoteRow(QStringLiteral("已授权：辅助功能 · 屏幕录制")));
        stack->addWidget(new PaperRowView(QStringLiteral("没有控件的行"), std::nullopt, {}));

        auto* actions = new QWidget();
        auto* actionsLayout = new QHBoxLayout(actions);
        actionsLayout->setContentsMargins(0, 0, 0, 0);
        actionsLayout->setSpacing(int(20 * s));
        for (const char* text : {"取消配对", "重新配对"}) {
            actionsLayout->addWidget(new PaperLinkButton(QString::fromUtf8(text)));
            // These links sit in a plain widget and not in a PaperRowView, so they speak their own
            // text.
            expected.push_back({R::Button, QString::fromUtf8(text), {}});
        }
        stack->addWidget(new CenteredActionRow(actions));
        // As narrow as a settings column, so that the long title is cut.
        rows->setFixedWidth(int(480 * s));
        column->addWidget(rows);
        (void)queue;
    }

public:
    // After the window is laid out: the states, the real focus, the hovered help button's tip.
    void enterStates(platform::fake::ManualMainQueue& queue) {
        // The flow view decides which kinds fit when it is laid out, so this can be read only
        // after the window has been shown and sized.
        std::vector<Spoken> shown;
        for (std::size_t i = 0; i < kinds_.size(); ++i) {
            if (!kinds_[i]->isHidden()) {
                shown.push_back({QAccessible::CheckBox, kinds_[i]->text(), i % 2 == 0 ? "1" : "0"});
            }
        }
        EXPECT_LT(shown.size(), kinds_.size()); // the gallery shows the ellipsis
        // Slips the visible kinds in at their place and shifts all later entries. A second call
        // would insert them again, so enterStates must run once for each gallery.
        expected.insert(expected.begin() + long(kindsAt_), shown.begin(), shown.end());

        for (const auto& [widget, state] : pending_) {
            enter(widget, state);
        }
        // Last: a press may take the focus.
        focusedDots->setFocus(Qt::TabFocusReason);
        // The pointer stops 12 to the right of the view's middle at scale 1, and 24 at scale 2, so
        // the spot scales with the control.
        ControlsTest::moveTo(hoveredDots_, QPointF(hoveredDots_->width() / 2.0 + 12 * s,
                                                   hoveredDots_->height() / 2.0));
        QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
        // Only an event, so the field looks focused while focusedDots keeps the real focus, which
        // the test checks afterwards.
        QCoreApplication::sendEvent(focusedField_->field(), &focus);
        ControlsTest::hover(help);
        // The hover above started the tip's 350 ms delay on this queue, so the advance must come
        // after it and reach the full delay. Stopping there also leaves the tip on screen for the
        // picture, since it hides itself 8 seconds later.
        queue.advance(350ms);
    }

private:
    // Filled while building and replayed by enterStates in the same order.
    std::vector<std::pair<QWidget*, State>> pending_;
    std::vector<PaperChoiceButton*> kinds_;
    std::size_t kindsAt_ = 0;
    PaperScaleDotsView* hoveredDots_ = nullptr;
    PaperTextField* focusedField_ = nullptr;
};

// Goes depth first and records a node before its children, which fixes the order expected must
// follow. A node with another role is not recorded, but its children are still visited, so
// controls inside surfaces and rows are found.
void walk(QAccessibleInterface* node, std::vector<Spoken>& out) {
    static const QAccessible::Role spoken[] = {QAccessible::Button,      QAccessible::CheckBox,
                                               QAccessible::RadioButton, QAccessible::Slider,
                                               QAccessible::Grouping,    QAccessible::EditableText};
    // An invisible node ends the branch, which keeps the kinds hidden by the flow view out of the
    // result.
    if (!node || node->state().invisible) {
        return;
    }
    if (std::find(std::begin(spoken), std::end(spoken), node->role()) != std::end(spoken)) {
        out.push_back(
            {node->role(), node->text(QAccessible::Name), node->text(QAccessible::Value)});
    }
    for (int i = 0; i < node->childCount(); ++i) {
        walk(node->child(i), out);
    }
}

using ControlGalleryTest = ControlsTest;

TEST_F(ControlGalleryTest, EveryControlInEachStateInBothAppearancesAtScalesOneAndTwo) {
    QDir folder(screenshotFolder());
    // Creates the folder itself, with any missing parents. Without it no picture could be saved,
    // so the test stops here.
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    for (const char* appearance : {"light", "dark"}) {
        for (double scale : {1.0, 2.0}) {
            // Appearance and scale come before the Gallery, whose constructor reads both for its
            // caption, sizes and margins.
            applyAppearancePreference(appearance);
            T::setUiScale(scale);
            Gallery gallery(*queue);
            // Built at the design sizes, then brought to the scale as the settings window does.
            SettingsFontScaler().apply(&gallery.window, scale);
            // The window must be active for setFocus in enterStates to give focusedDots the
            // keyboard.
            activate(&gallery.window);
            // The window is fitted after the fonts were scaled, then the background is stretched
            // over the result. The events processed next let the layouts settle before enterStates
            // reads sizes and hidden kinds.
            gallery.window.adjustSize();
            gallery.backgroundView->setGeometry(gallery.window.rect());
            QCoreApplication::processEvents();
            gallery.enterStates(*queue);
            ASSERT_NE(gallery.help->tooltipView(), nullptr);
            EXPECT_TRUE(gallery.focusedDots->hasFocus());

            const QImage image = gallery.window.grab().toImage();
            // The pixel lies within the window's outer margin, where nothing but the background is
            // drawn. It shows that the background covers the corner and has the colour of the
            // current appearance.
            EXPECT_EQ(image.pixel(2, 2), opaque(T::paper()));
            // One file for each pairing, for example controls-gallery-dark-2.0x.png.
            const QString file = folder.filePath(QStringLiteral("controls-gallery-%1-%2x.png")
                                                     .arg(appearance)
                                                     .arg(scale, 0, 'f', 1));
            EXPECT_TRUE(image.save(file)) << file.toStdString();

            // The spoken tree is compared at scale 1 only, once in each appearance. It has to
            // follow enterStates, which completes expected and changes the pressed toggle and
            // slider.
            if (scale == 1.0) {
                std::vector<Spoken> heard;
                walk(accessible(&gallery.window), heard);
                EXPECT_EQ(heard, gallery.expected) << appearance;
            }
            // All four rounds share one queue. Work still pending on it runs here, while this
            // round's gallery exists; the window is destroyed at the end of the loop body.
            queue->runPending();
        }
    }
}

} // namespace
