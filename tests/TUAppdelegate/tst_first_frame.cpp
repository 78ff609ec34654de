// The window comes first: the first screen's start (its folders, its log, the cloud's first
// requests) and the window's icon wait until the window has been painted; what waits for the
// first frame runs after it, in order. (The offscreen platform exposes a window as it is
// shown, so the start's fallback for a window the window system does not show is not reached
// here.)
#include "CloudSimFixture.h"
#include "TestEnvironment.h"

#include "TUAppdelegate/AppDelegate.h"
#include "TUAppdelegate/FirstFrame.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "platform/Clock.h"

#include <QtTest>

namespace {

const QString kStarted = QStringLiteral("Tessaline Upgrade App Started");

} // namespace

class FirstFrameTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Clock::useRealTime(); }

    void callbacksRunAfterThePaintInOrder()
    {
        QStringList ran;
        QWidget window;
        FirstFrame::whenPainted(&window, [&] { ran << QStringLiteral("first"); });
        FirstFrame::whenPainted(&window, [&] { ran << QStringLiteral("second"); });
        QCoreApplication::processEvents();
        QVERIFY(ran.isEmpty());
        window.show();
        QTRY_COMPARE(ran, QStringList({QStringLiteral("first"), QStringLiteral("second")}));
        window.hide();
        window.show();
        QCoreApplication::processEvents();
        QCOMPARE(ran.size(), 2);
    }

    void nothingRunsForAWindowGoneBeforeItsPaint()
    {
        bool ran = false;
        auto* window = new QWidget;
        FirstFrame::whenPainted(window, [&] { ran = true; });
        window->show();
        delete window;
        QTest::qWait(50);
        QVERIFY(!ran);
    }

    void theFirstScreenStartsOnceTheWindowIsShown()
    {
        TestEnvironment env;
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        env.writeCloudBundle(sim->baseUrl());
        Clock::useManualTime();
        AppDelegate delegate;
        delegate.showInitialWindow();
        QVERIFY(delegate.window()->isVisible());
        QVERIFY2(!env.dailyLogs().contains(kStarted), "the screen started before the window was painted");
        QVERIFY2(delegate.window()->windowIcon().isNull(), "the icon was drawn before the window was painted");
        QTRY_VERIFY(env.dailyLogs().contains(kStarted));
        const QImage icon = delegate.window()->windowIcon().pixmap(QSize(32, 32)).toImage();
        QCOMPARE(icon.size(), QSize(32, 32));
        QVERIFY(icon.pixelColor(16, 16).alpha() > 0);
        // Once: the fallback for an unshown window does not start it again.
        Clock::advance(std::chrono::milliseconds(1000));
        QCoreApplication::processEvents();
        QCOMPARE(env.dailyLogs().count(kStarted), 1);
    }
};

QTEST_MAIN(FirstFrameTest)
#include "tst_first_frame.moc"
