// The app runs once per user: a later start hands over to the running app, which brings its
// window forward, and ends; an app killed outright does not keep the next start from running.
#include "AppUnderTest.h"
#include "CloudSimFixture.h"

#include "TUAppdelegate/AppDelegate.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "platform/Bundle.h"
#include "platform/SingleInstance.h"

#include <QSignalSpy>
#include <QtTest>

class OneInstanceTest : public QObject
{
    Q_OBJECT

    // A later start of the real executable, beside the one `app` runs; it gets a test driver
    // of its own, which it would open with its window.
    static void startAgain(AppUnderTest& app, QProcess& later, const QString& driver)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TESSALINE_TEST_DRIVER"), driver);
        environment.insert(QStringLiteral("TESSALINE_SERIAL_DIR"), app.serialDir());
        later.setProcessEnvironment(environment);
        later.start(QStringLiteral(TU_APP_EXE), {});
    }

    static void expectHandOver(AppUnderTest& app, int raisedBefore)
    {
        const QString driver = app.environment().runtimeFolder() + QStringLiteral("/later-driver.sock");
        QProcess later;
        startAgain(app, later, driver);
        QVERIFY(later.waitForFinished(30000));
        const QByteArray output = later.readAllStandardOutput() + later.readAllStandardError();
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QVERIFY2(later.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("already running"), output.constData());
        QVERIFY2(!QFileInfo::exists(driver), "the later start opened a window of its own");
        // The running app was asked for its window and still shows it.
        QCOMPARE(app.environment().dailyLogs().count(QStringLiteral("brought its window to the front")),
                 raisedBefore + 1);
        QVERIFY(!app.visibleTexts().isEmpty());
    }

private slots:
    void startsOnceAndAfterAKill()
    {
        AppUnderTest app;
        QVERIFY2(app.start(), qPrintable(app.error()));
        expectHandOver(app, 0);
        if (QTest::currentTestFailed())
            return;
        // SIGKILL leaves the lock file and the socket behind; the next start takes them over.
        app.killApp();
        QVERIFY(QFileInfo::exists(app.environment().runtimeFolder() + QStringLiteral("/com.tessaline.upgrade.lock")));
        QVERIFY2(app.restartApp(), qPrintable(app.error()));
        QVERIFY(!app.visibleTexts().isEmpty());
        expectHandOver(app, 1);
    }

    void reopenRestoresTheMinimisedWindow()
    {
        TestEnvironment env;
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        env.writeCloudBundle(sim->baseUrl());
        AppDelegate delegate;
        delegate.showInitialWindow();
        KeyCaptureWindow* window = delegate.window();
        QVERIFY(window);
        window->showMinimized();
        QVERIFY(window->windowState() & Qt::WindowMinimized);

        SingleInstance running(QLatin1String(Bundle::kIdentifier));
        connect(&running, &SingleInstance::activationRequested, &delegate, &AppDelegate::applicationShouldHandleReopen);
        running.start();
        SingleInstance later(QLatin1String(Bundle::kIdentifier));
        QSignalSpy handedOver(&later, &SingleInstance::handedOver);
        later.start();
        QTRY_COMPARE(handedOver.size(), 1);
        QVERIFY(!(window->windowState() & Qt::WindowMinimized));
        QVERIFY(window->isVisible());
    }
};

QTEST_MAIN(OneInstanceTest)
#include "tst_one_instance.moc"
