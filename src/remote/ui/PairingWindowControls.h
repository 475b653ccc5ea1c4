#pragma once

// The pairing window's own controls: the underlined input of manual pairing, one row of the
// peer list, the paired page's address field, and the label that shows a six-digit code with a
// gap after its third digit.

#include "remote/ui/PairingWindowModel.h"
#include "ui/PaperTextField.h"
#include "ui/SettingsTheme.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

namespace nerevo {

const DynamicColor& inkColor(PairingWindowModel::Ink ink);
// Names as the file manager orders them: the user's locale, case ignored, numbers by value.
PairingWindowModel::NameLess localizedNameOrder();

// A borderless text input over a one-point line: the line is fieldBorder while idle and
// paperAccent while the field is being edited; the hint shows only while the field is idle and
// empty. Lengths are fixed points.
class UnderlineTextField final : public QWidget {
    Q_OBJECT

public:
    explicit UnderlineTextField(QWidget* parent = nullptr);

    FocusReportingTextField* field() const { return field_; }
    const QString& placeholder() const { return placeholder_; }
    void setPlaceholder(const QString& placeholder);
    // The text, its placeholder and the field's height at the window's interface scale.
    void setScale(double scale);
    bool isFocused() const { return isFocused_; }
    const DynamicColor& lineColor() const;

    // Its fixed width (120 without one) by 22.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyPlaceholder();
    void applyColors();
    void editingChanged(bool editing);

    FocusReportingTextField* field_;
    QString placeholder_;
    double height_ = 22;
    bool isFocused_ = false;
};

// One nearby computer: its icon and name, underlined, in an ink that is a pure function of
// whether it is available, hovered and chosen. An unavailable row takes no hover and no click.
class PeerRowButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit PeerRowButton(const QString& peerName, QWidget* parent = nullptr);

    const QString& peerName() const { return peerName_; }
    bool isAvailable() const { return isAvailable_; }
    void setAvailable(bool available) { isAvailable_ = available; }
    bool isChosen() const { return isChosen_; }
    void setChosen(bool chosen) { isChosen_ = chosen; }
    bool isHovering() const { return hovering_; }
    void setIcon(PairingWindowModel::PeerIcon icon);
    PairingWindowModel::PeerIcon peerIcon() const { return icon_; }
    const PairingWindowModel::PeerRowStyle& style() const { return style_; }
    // Title, ink and underline from the three flags; the cursor follows availability.
    void applyStyle();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString peerName_;
    bool isAvailable_ = true;
    bool isChosen_ = false;
    bool hovering_ = false;
    PairingWindowModel::PeerIcon icon_ = PairingWindowModel::PeerIcon::laptop;
    PairingWindowModel::PeerRowStyle style_;
};

// The paired page's connection address: drawn on fieldFill in a rounded fieldBorder frame.
class ThemedAddressField final : public QLineEdit {
    Q_OBJECT

public:
    explicit ThemedAddressField(QWidget* parent = nullptr);

    // The rows that hold it place it by its hint: a fixed size is the hint.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A code in large figures; six characters get a 4-point gap after the third, anything else is
// shown as it is. A click sends clicked().
class PairingCodeLabel final : public QWidget {
    Q_OBJECT

public:
    PairingCodeLabel(const QFont& font, const DynamicColor& color, QWidget* parent = nullptr);

    // The code with every space removed when six characters remain, else the text unchanged.
    void showCode(const QString& text);
    // What is shown, as the user reads it (without the gap).
    const QString& text() const { return text_; }
    bool isGrouped() const { return grouped_; }
    void setCentred(bool centred);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QFont font_;
    DynamicColor color_;
    QString text_;
    bool grouped_ = false;
    bool centred_ = false;
};

} // namespace nerevo
