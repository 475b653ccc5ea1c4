#pragma once

// The kit's bordered single-line text input: a rounded frame that turns to the accent while the
// field has the keyboard focus and to the danger colour while its owner marks the content wrong,
// around a borderless line edit that reports its focus changes.

#include <QLineEdit>
#include <QWidget>
#include <functional>

namespace nerevo {

// A borderless line edit that tells its owner when it gains (true) or loses (false) the focus,
// whatever took or gave it (the window's activation too: the border tells where typing goes).
class FocusReportingTextField final : public QLineEdit {
    Q_OBJECT

public:
    explicit FocusReportingTextField(QWidget* parent = nullptr);

    std::function<void(bool)> onFocusChange;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void report(bool focused);
};

class PaperTextField final : public QWidget {
    Q_OBJECT

public:
    // The text in the 13 pt figures font, 10 pt inside the left and right edges; the height is
    // the caller's.
    explicit PaperTextField(double fontSize = 13, double inset = 10, QWidget* parent = nullptr);
    ~PaperTextField() override;

    // After every edit the user makes (not after text set from code).
    std::function<void()> onTextChange;

    FocusReportingTextField* field() const { return field_; }
    QString text() const;
    // Keeps an error mark and calls nothing.
    void setText(const QString& text);
    // Disabled (QWidget::setEnabled), the text is muted at full opacity and the focused look
    // goes.
    void setPlaceholder(const QString& placeholder);
    void focus();
    // Clears the focused look whatever the real focus is.
    void clearFocusState();
    bool isFocused() const { return isFocused_; }
    bool isError() const { return isError_; }
    void setError(bool error);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColors();
    void layoutField();

    FocusReportingTextField* field_;
    double inset_;
    bool isFocused_ = false;
    bool isError_ = false;
};

} // namespace nerevo
