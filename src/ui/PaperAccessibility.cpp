#include "ui/PaperAccessibility.h"

#include "ui/PaperNumberSlider.h"
#include "ui/PaperScaleDotsView.h"
#include "ui/PaperTextControl.h"
#include "ui/base/PaperLayouts.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>
#include <vector>

namespace nerevo {

namespace {

bool isCheckable(QAccessible::Role role) {
    return role == QAccessible::CheckBox || role == QAccessible::RadioButton;
}

class TextControlAccessible final : public QAccessibleWidget {
public:
    explicit TextControlAccessible(PaperTextControl* control)
        : QAccessibleWidget(control, control->controlAccessibilityRole()) {}

    QAccessible::Role role() const override { return control()->controlAccessibilityRole(); }

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name:
            return control()->accessibilityName();
        case QAccessible::Value: {
            const std::optional<int> value = control()->controlAccessibilityValue();
            return value ? QString::number(*value) : QString();
        }
        case QAccessible::Help:
            return control()->toolTip();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (isCheckable(role())) {
            state.checkable = true;
            state.checked = control()->controlAccessibilityValue().value_or(0) == 1;
        }
        return state;
    }

    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (isCheckable(role())) {
            names << toggleAction();
        }
        return names;
    }

    void doAction(const QString& name) override {
        if (name == pressAction() || name == toggleAction()) {
            control()->accessibilityPerformPress();
        }
    }

private:
    PaperTextControl* control() const { return static_cast<PaperTextControl*>(widget()); }
};

class SliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(PaperNumberSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return slider()->valueText();
        }
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant& value) override {
        if (slider()->isEnabled()) {
            slider()->setValue(value.toDouble(), true);
        }
    }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->step(); }

    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override {
        if (name == increaseAction()) {
            slider()->accessibilityPerformIncrement();
        } else if (name == decreaseAction()) {
            slider()->accessibilityPerformDecrement();
        }
    }

private:
    PaperNumberSlider* slider() const { return static_cast<PaperNumberSlider*>(widget()); }
};

// One dot of the scale row: a radio button whose frame is the whole row.
class ScaleDotAccessibilityElement final : public QAccessibleInterface,
                                           public QAccessibleActionInterface {
public:
    ScaleDotAccessibilityElement(PaperScaleDotsView* view, int index)
        : view_(view)
        , index_(index) {}

    // Selects this step as a key would.
    void press() const {
        if (view_) {
            view_->selectStep(index_);
        }
    }

    bool isValid() const override { return !view_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name:
            return PaperScaleDotsView::stepLabel(index_);
        case QAccessible::Value:
            return QString::number(isSelected() ? 1 : 0);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!view_) {
            return {};
        }
        // On screen when the row is shown in a window, else its bounds as they are.
        return view_->isVisible() ? QRect(view_->mapToGlobal(QPoint(0, 0)), view_->size())
                                  : view_->rect();
    }
    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.checkable = true;
        state.checked = isSelected();
        state.invisible = !view_ || !view_->isVisible();
        state.disabled = !view_ || !view_->isEnabled();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            press();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    bool isSelected() const { return view_ && view_->selectedIndex() == index_; }

    QPointer<PaperScaleDotsView> view_;
    int index_;
};

class ScaleDotsAccessible final : public QAccessibleWidget {
public:
    explicit ScaleDotsAccessible(PaperScaleDotsView* view)
        : QAccessibleWidget(view, QAccessible::Grouping) {
        for (int i = 0; i < int(PaperLayouts::ScaleDots::count()); ++i) {
            auto* dot = new ScaleDotAccessibilityElement(view, i);
            dots_.push_back(dot);
            ids_.push_back(QAccessible::registerAccessibleInterface(dot));
        }
    }
    ~ScaleDotsAccessible() override {
        for (QAccessible::Id id : ids_) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name:
            return QStringLiteral("界面字号");
        case QAccessible::Help:
        case QAccessible::Description:
            return QStringLiteral("左右方向键调整");
        case QAccessible::Value:
            return PaperScaleDotsView::stepAccessibilityValue(view()->selectedIndex());
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    int childCount() const override { return int(dots_.size()); }
    QAccessibleInterface* child(int index) const override {
        return index >= 0 && index < int(dots_.size()) ? dots_[std::size_t(index)] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < dots_.size(); ++i) {
            if (dots_[i] == child) {
                return int(i);
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!rect().contains(x, y)) {
            return nullptr;
        }
        const QPoint local = view()->mapFromGlobal(QPoint(x, y));
        const std::optional<std::size_t> dot = view()->dotIndex(local);
        return dot ? child(int(*dot)) : nullptr;
    }

private:
    PaperScaleDotsView* view() const { return static_cast<PaperScaleDotsView*>(widget()); }

    std::vector<ScaleDotAccessibilityElement*> dots_;
    std::vector<QAccessible::Id> ids_;
};

QAccessibleInterface* paperAccessibleFactory(const QString&, QObject* object) {
    if (auto* control = qobject_cast<PaperTextControl*>(object)) {
        return new TextControlAccessible(control);
    }
    if (auto* slider = qobject_cast<PaperNumberSlider*>(object)) {
        return new SliderAccessible(slider);
    }
    if (auto* dots = qobject_cast<PaperScaleDotsView*>(object)) {
        return new ScaleDotsAccessible(dots);
    }
    return nullptr;
}

} // namespace

void installPaperAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(paperAccessibleFactory);
        return true;
    }();
    (void)installed;
}

void notifyAccessibilityChanged(QObject* object, const QVariant& value) {
    if (!object || !QAccessible::isActive()) {
        return;
    }
    QAccessibleEvent name(object, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
    QAccessible::State changed;
    changed.checked = true;
    changed.disabled = true;
    QAccessibleStateChangeEvent state(object, changed);
    QAccessible::updateAccessibility(&state);
    if (value.isValid()) {
        QAccessibleValueChangeEvent valueChange(object, value);
        QAccessible::updateAccessibility(&valueChange);
    }
}

} // namespace nerevo
