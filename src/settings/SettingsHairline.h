#pragma once

#include "ui/SettingsTheme.h"

#include <QWidget>

namespace nerevo {

// A dividing line of 0.5 pt, never thinner than one device pixel, along the top of its one-point
// band, in a token colour.
class SettingsHairline final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsHairline(const DynamicColor& color, QWidget* parent = nullptr);

    const DynamicColor& color() const { return color_; }
    QSize sizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DynamicColor color_;
};

} // namespace nerevo
