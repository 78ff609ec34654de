#pragma once

// What the screenshot tests share: no visible button may cut its title off, and with
// TU_SCREENSHOT_DIR set each picture is written there as a PNG (for docs/screenshots/).

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace ScreenshotSupport {

inline void verifyButtonsWhole(QWidget* root)
{
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (!button->isVisible())
            continue;
        QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= button->width(),
                 qPrintable(QStringLiteral("button cut off: ") + button->text()));
    }
}

inline void save(QWidget* page, const QString& name)
{
    const QString dir = qEnvironmentVariable("TU_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QVERIFY(page->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

} // namespace ScreenshotSupport
