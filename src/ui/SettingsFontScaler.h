#pragma once

// Brings the fonts of a whole view tree to an interface scale without rebuilding it. Each view's
// size is measured from the size it had when the scaler first met it, so repeated rescaling
// never compounds. The own text controls and the slider carry their design size themselves.

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace nerevo {

class SettingsFontScaler {
public:
    // Rescales the root and its descendants, depth first, each view before its subviews: labels
    // and line edits, buttons and the kit's text controls that have a font of their own get
    // base x scale (to the nearest half point); a slider gets the scale (at least 0.5). Other
    // views are skipped, their subviews still visited.
    void apply(QWidget* root, double scale);

    // The base size recorded for a view, if any (a released view has none).
    std::optional<double> baseFontSize(const QWidget* view) const;

private:
    void visit(QWidget* view, double scale);
    double baseSizeOf(QWidget* view);

    struct Entry {
        QPointer<QWidget> view;
        double size = 0;
    };
    // Keyed by address; the pointer tells a released view from a new one at the same address.
    QHash<const QWidget*, Entry> baseFontSizes_;
};

} // namespace nerevo
