#pragma once

#include "platform/fake/FakeSystemAppearance.h"
#include "support/QtTestApp.h"
#include "ui/AppAppearance.h"
#include "ui/SettingsTheme.h"

#include <QApplication>
#include <QImage>
#include <QString>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

namespace nerevo::test {

// An application with a fake desktop behind the appearance, the interface scale at 1 and no
// forced appearance; everything put back afterwards.
class UiQtTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp<QApplication>();
        desktop = std::make_shared<platform::fake::FakeSystemAppearance>();
        AppAppearance::shared().setApplicationAppearance(std::nullopt);
        AppAppearance::shared().setSystemSource(desktop);
        SettingsTheme::setUiScale(1.0);
    }
    void TearDown() override {
        AppAppearance::shared().setSystemSource(nullptr);
        AppAppearance::shared().setApplicationAppearance(std::nullopt);
        SettingsTheme::setUiScale(1.0);
    }

public:
    // Where review sheets go: NEREVO_SCREENSHOT_DIR when set, else the build's folder.
    static QString screenshotFolder() {
        if (const char* dir = std::getenv("NEREVO_SCREENSHOT_DIR"); dir && *dir) {
            return QString::fromLocal8Bit(dir);
        }
        return QStringLiteral(NEREVO_SCREENSHOT_DIR);
    }
    static QImage blankImage(int width, int height) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }
    // The smallest rectangle around every pixel that is not fully transparent.
    static QRect inkBounds(const QImage& image) {
        QRect bounds;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) > 0) {
                    bounds |= QRect(x, y, 1, 1);
                }
            }
        }
        return bounds;
    }

protected:
    std::shared_ptr<platform::fake::FakeSystemAppearance> desktop;
};

} // namespace nerevo::test
