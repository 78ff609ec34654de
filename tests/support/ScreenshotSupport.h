#pragma once

// What the screenshot tests share: the signed-in window with a page of the test's own in its
// detail pane, the check of what that window shows (WindowCheck), and, with
// TU_SCREENSHOT_DIR set, each picture written there as a PNG (for docs/screenshots/), a sheet
// drawn over its window the way a window-modal dialog sits on a desktop.

#include "WindowCheck.h"

#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUControllers/WindowShell/TessalineListViewController.h"
#include "TUControllers/WindowShell/ShellHomeScreen.h"
#include "TUControllers/WindowShell/TessalineSplitViewController.h"
#include "TUExtensions/ShellPalette.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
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

// Every visible push button under `root` carries the application's styling: none is left as
// the platform's default grey button beside styled ones.
inline void verifyButtonsStyled(QWidget* root)
{
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->isVisible())
            QVERIFY2(!button->styleSheet().isEmpty(),
                     qPrintable(QStringLiteral("a default button: ") + button->text()));
    }
}

inline void saveImage(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("TU_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QVERIFY(image.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

inline void save(QWidget* page, const QString& name)
{
    saveImage(page->grab().toImage(), name);
}

// The window with the sheet over it, placed where the sheet is, with a shadow.
inline QImage composeWithSheet(QWidget* window, QWidget* sheet)
{
    const QPixmap shown = window->grab();
    QImage canvas(shown.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(shown.devicePixelRatio());
    QPainter painter(&canvas);
    painter.drawPixmap(0, 0, shown);
    painter.fillRect(QRect(QPoint(0, 0), window->size()), QColor(0, 0, 0, 70));
    const QRect at(sheet->geometry().topLeft() - window->geometry().topLeft(), sheet->size());
    painter.setRenderHint(QPainter::Antialiasing);
    for (int spread = 20; spread > 0; spread -= 2) {
        QPainterPath shadow;
        shadow.addRoundedRect(QRectF(at).adjusted(-spread, -spread + 8, spread, spread + 8), 10 + spread, 10 + spread);
        painter.fillPath(shadow, QColor(0, 0, 0, 4));
    }
    QPainterPath clip;
    clip.addRoundedRect(QRectF(at), 10, 10);
    painter.setClipPath(clip);
    painter.drawPixmap(at.topLeft(), sheet->grab());
    painter.end();
    return canvas;
}

inline void saveWithSheet(QWidget* window, QWidget* sheet, const QString& name)
{
    saveImage(composeWithSheet(window, sheet), name);
}

// The signed-in window at its default size: the title bar, the sidebar and the detail pane.
// The caller has set the signed-in state; `show` puts a page of its own into the pane, as a
// sidebar selection does.
class SignedInWindow
{
public:
    SignedInWindow()
    {
        QApplication::setFont(ShellPalette::applicationFont());
        window = new KeyCaptureWindow;
        home = new ShellHomeScreen;
        window->setContentViewController(home);
        window->show();
    }
    ~SignedInWindow()
    {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    SignedInWindow(const SignedInWindow&) = delete;
    SignedInWindow& operator=(const SignedInWindow&) = delete;

    TessalineSplitViewController* split() const { return home->splitViewController(); }

    // `page` takes the detail pane for sidebar row `row`, without the push, and the sidebar
    // draws that row as the selected one.
    template <typename Page>
    Page* show(Page* page, int row)
    {
        split()->transition(page, row, false);
        TessalineListViewController* sidebar = split()->listViewController();
        sidebar->selectedItem = sidebar->sidebarItems.value(row);
        sidebar->sourceList->viewport()->update();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page;
    }

    // Brings every running slide of the detail pane to its end, so the picture and the check
    // see where the screens come to rest without waiting for the animation to play out.
    void finishTransitions() const
    {
        for (QAbstractAnimation* animation : window->findChildren<QAbstractAnimation*>())
            if (animation->state() == QAbstractAnimation::Running)
                animation->setCurrentTime(animation->totalDuration());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    KeyCaptureWindow* window = nullptr;
    ShellHomeScreen* home = nullptr;
};

} // namespace ScreenshotSupport
