#include "platform/qt/QtSaveDialog.h"

#include <QDir>
#include <QFileDialog>

namespace nerevo::platform::qt {

std::optional<std::filesystem::path> chooseSaveFile(const std::string& title,
                                                    const std::string& proposedName) {
    const QString chosen =
        QFileDialog::getSaveFileName(nullptr, QString::fromStdString(title),
                                     QDir::home().filePath(QString::fromStdString(proposedName)));
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(chosen.toStdString());
}

} // namespace nerevo::platform::qt
