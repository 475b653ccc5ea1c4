#include "platform/qt/QtAlerts.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <vector>

namespace nerevo::platform::qt {

namespace {

QString text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

class QtAlerts final : public Alerts {
public:
    std::size_t runModal(const Alert& alert) override {
        QMessageBox box;
        box.setObjectName(QStringLiteral("nerevoAlert"));
        box.setWindowTitle(QStringLiteral("禾鸢"));
        box.setIcon(alert.style == Alert::Style::warning ? QMessageBox::Warning
                                                         : QMessageBox::Information);
        box.setTextFormat(Qt::RichText);
        box.setText(QStringLiteral("<b>%1</b>").arg(text(alert.message).toHtmlEscaped()));
        box.setInformativeText(text(alert.informativeText));
        // Wide enough that a question of one sentence stays on one line.
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
            grid->addItem(new QSpacerItem(380, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                          grid->rowCount(), 0, 1, grid->columnCount());
        }
        // A tray program has no window of its own to stand in front of.
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        std::vector<QPushButton*> buttons;
        for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
            buttons.push_back(box.addButton(text(alert.buttons[i]), i == 0
                                                                        ? QMessageBox::AcceptRole
                                                                        : QMessageBox::RejectRole));
        }
        if (buttons.empty()) {
            return 0;
        }
        box.setDefaultButton(buttons.front());
        box.setEscapeButton(buttons.back());
        box.exec();
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (box.clickedButton() == buttons[i]) {
                return i;
            }
        }
        return buttons.size() - 1;
    }
};

} // namespace

std::unique_ptr<Alerts> makeQtAlerts() {
    return std::make_unique<QtAlerts>();
}

} // namespace nerevo::platform::qt
