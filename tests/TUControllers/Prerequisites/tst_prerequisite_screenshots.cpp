// Renders the programmer tool's install prompt and the download progress, and checks what
// they show. With TU_SCREENSHOT_DIR set, it also writes each picture there as a PNG.
#include "TestEnvironment.h"
#include "WindowCheck.h"

#include "TUControllers/WindowShell/KeyCaptureWindow.h"

#include "TUControllers/Prerequisites/DownloadProgressView.h"
#include "TUControllers/Prerequisites/PrerequisiteDialogs.h"

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

// Each slot builds a real widget, checks what it shows, runs a window check on it, and only then
// hands it to save for an optional picture.
class PrerequisiteScreenshotsTest : public QObject
{
    Q_OBJECT

    static void save(QWidget* widget, const QString& name)
    {
        // A null grab fails the test; because QVERIFY returns from save alone, the calling slot
        // carries on after a failure here.
        const QImage image = widget->grab().toImage();
        QVERIFY(!image.isNull());
        const QString dir = qEnvironmentVariable("TU_SCREENSHOT_DIR");
        // Without TU_SCREENSHOT_DIR nothing is written; with it, a PNG that cannot be saved fails
        // the test.
        if (!dir.isEmpty())
            QVERIFY(image.save(QDir(dir).filePath(name)));
    }

private slots:
    void installPrompt()
    {
        TestEnvironment env;
        KeyCaptureWindow window;  // the app's window, as at the first start
        window.setContentViewController(new QWidget);
        window.show();
        std::optional<bool> answer;
        // The callback's flag is true for "Cancel", so answer holds false after "Ok".
        PrerequisiteDialogs::standard(&window).askOkCancel(
            "Tessaline Upgrade",
            "Tessaline Upgrade App requires STM32 Cube Program pre-installed. It will be installed now. It will take a "
            "couple of minutes to download the software. Then, follow the prompts to install it.",
            [&](bool cancelled) { answer = cancelled; });
        // The prompt is looked up among the window's children, so the dialog must be parented to
        // the window.
        QMessageBox* box = window.findChild<QMessageBox*>();
        QVERIFY(box);
        // Retried, since the box may only become visible once the event loop has run.
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QStringList buttons;
        for (QAbstractButton* button : box->buttons())
            buttons.append(button->text());
        QVERIFY(buttons.contains("Cancel") && buttons.contains("Ok"));
        WINDOW_CHECK(&window, "install prompt");
        save(box, "prerequisites-install-prompt.png");

        // The button is matched by its text; the check above only proves that a button with that
        // text exists, so ok is assumed non-null here.
        QPushButton* ok = nullptr;
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QLatin1String("Ok"))
                ok = qobject_cast<QPushButton*>(button);
        ok->click();
        QTRY_VERIFY(answer);
        QCOMPARE(*answer, false);
    }

    void downloadProgress()
    {
        QWidget screen;
        auto* title = new QLabel("Downloading STM32CubeProgrammer…", &screen);
        auto* view = new DownloadProgressView(&screen);
        auto* layout = new QVBoxLayout(&screen);
        layout->addWidget(title);
        layout->addWidget(view);
        screen.resize(480, 160);
        screen.show();
        // The report is given as text, and percent() must read "42" back as the number 42.
        view->showReport({"12.4 Mbps", "42", "1 Minutes"});
        QCOMPARE(view->percent(), 42);
        WINDOW_CHECK(&screen, "download progress");
        save(&screen, "prerequisites-download-progress.png");
    }
};

QTEST_MAIN(PrerequisiteScreenshotsTest)
#include "tst_prerequisite_screenshots.moc"
