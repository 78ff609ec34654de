// While an upgrade runs, and while the programmer tool writes the transmitter, the application
// is neither closed nor signed out, and the user is told why and until when: the signed-in
// window with the home screen that drives a real run (cloud-sim on loopback, tx-sim on a
// pseudo-terminal, programmer-sim writing one progress line per step the test lays down) and
// the progress page in the detail pane. With TU_SCREENSHOT_DIR set it writes the refusal over
// the progress page during the write there as a PNG.

#include "../Upgrade/UpgradeRunFixture.h"
#include "ScreenshotSupport.h"
#include "ShellFixture.h"
#include "WindowCheck.h"

#include "TUAppdelegate/SceneRegistry.h"
#include "TUControllers/Upgrade/TessalineCheckForUpgradesViewController.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUControllers/WindowShell/ShellHomeScreen.h"
#include "TUExtensions/TessalineAlerts.h"
#include "platform/Storyboard.h"

#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

using namespace UpgradeRunFixture;
using ShellFixture::sheetsSaying;
using namespace std::chrono_literals;

namespace {

const QString kCloseQuestion = QStringLiteral("Are you sure you want to close the application?");

} // namespace

class TestCloseRefusals : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;
    std::unique_ptr<Bench> m_bench;
    KeyCaptureWindow* m_window = nullptr;
    TessalineHomeScreenViewController* m_home = nullptr;

    QString programmerCalls() const
    {
        return QString::fromUtf8(TestEnvironment::readAll(m_bench->stateFolder() + QStringLiteral("/calls.txt")));
    }

    // The bench's home screen as the window's content, as after sign-in; false when the bench
    // did not come up.
    bool showSignedInWindow()
    {
        m_bench = std::make_unique<Bench>(m_env);
        if (!m_bench->start("pace: stepped\n"))
            return false;
        m_home = m_bench->screen.release();
        m_window = new KeyCaptureWindow;
        m_window->setContentViewController(m_home);
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window);
    }

    // The progress page in the detail pane, as the Upgrade page puts it there: it downloads the
    // offered file and starts the run.
    TessalineCheckForUpgradesViewController* startUpgrade()
    {
        QFile::remove(m_bench->firmwarePath());
        g_hexPath.clear();
        auto* page = qobject_cast<TessalineCheckForUpgradesViewController*>(
            Storyboard::instantiate(QStringLiteral("TessalineCheckForUpgradesViewController")));
        m_home->splitViewController()->transition(page, 0, false);
        return page;
    }

    // Lays down the programmer's steps until the run has ended.
    void finishTheRun(const RunRecord& run)
    {
        const QString step = m_bench->stateFolder() + QStringLiteral("/step");
        for (int line = 0; line < 20 && !run.ended(); ++line) {
            TestEnvironment::writeAll(step, "");
            (void)runUntil([&] { return !QFile::exists(step) || run.ended(); }, 60s);
        }
        QFile::remove(step);
        QVERIFY(runUntil([&] { return run.ended(); }, 300s));
    }

private slots:
    void initTestCase()
    {
        SceneRegistry::registerScenes();
    }

    void cleanup()
    {
        // A row that failed mid-write leaves the programmer waiting for its steps; the next row
        // needs it free.
        if (m_bench) {
            const QString step = m_bench->stateFolder() + QStringLiteral("/step");
            for (int line = 0; line < 20 && ProgrammerTool::isBusy(); ++line) {
                TestEnvironment::writeAll(step, "");
                (void)QTest::qWaitFor([&] { return !QFile::exists(step) || !ProgrammerTool::isBusy(); }, 5000);
            }
            QFile::remove(step);
        }
        ShellFixture::destroy(m_window);
        m_window = nullptr;
        m_home = nullptr;
        if (m_bench)
            m_bench->stop();
        m_bench.reset();
        g_upgradeInProgress = false;
    }

    // Every way of asking to close the application or to sign out, while a run prepares the
    // transmitter and while the programmer writes it: refused, with one sheet that says why
    // and until when however often the user asks again; the run goes on to "Upgrade Complete",
    // which the sheet does not cover; then the window can be closed again.
    void refusedAndToldWhy_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("whileWriting");
        for (const char* way : {"title bar", "Alt+F4", "close question's Yes", "Log out"}) {
            QTest::addRow("%s, before the write", way) << QString::fromLatin1(way) << false;
            QTest::addRow("%s, while writing", way) << QString::fromLatin1(way) << true;
        }
    }

    void refusedAndToldWhy()
    {
        QFETCH(QString, way);
        QFETCH(bool, whileWriting);
        QVERIFY2(showSignedInWindow(), qPrintable(m_bench->error));
        ShellFixture::NotificationRecorder asked({Notifications::CloseTheApp});

        // The questions are asked just before the run begins, and answered during it.
        TessalineCustomAlertView* question = nullptr;
        if (way == u"close question's Yes") {
            QVERIFY(!m_window->close());
            question = sheetsSaying(m_window, kCloseQuestion).value(0);
        } else if (way == u"Log out") {
            QTest::mouseClick(m_home->buttonLogout, Qt::LeftButton);
            question = sheetsSaying(m_window, QStringLiteral("Are you sure you want to log out?")).value(0);
        }
        const qsizetype askedBefore = asked.posted.size();

        RunRecord run;
        TessalineCheckForUpgradesViewController* page = startUpgrade();
        if (whileWriting)
            QVERIFY(runUntil([&] { return ProgrammerTool::isWriting() && programmerCalls().contains(u" -w "); }, 120s));
        else
            QVERIFY(runUntil([&] { return !run.progress.isEmpty(); }, 60s));
        QCOMPARE(ProgrammerTool::isWriting(), whileWriting);
        QCOMPARE(programmerCalls().contains(QStringLiteral(" -w ")), whileWriting);

        const auto ask = [&](const QString& how) {
            if (how == u"title bar")
                QVERIFY(!m_window->windowHandle()->close());
            else if (how == u"Alt+F4")
                QTest::keyClick(m_window->windowHandle(), Qt::Key_F4, Qt::AltModifier);
            else
                QTest::mouseClick(question->firstButton, Qt::LeftButton);
        };
        ask(way);
        QCoreApplication::processEvents();

        const QList<TessalineCustomAlertView*> told = ShellFixture::openSheets(m_window);
        QCOMPARE(told.size(), 1);
        TessalineCustomAlertView* notice = told.first();
        QCOMPARE(notice->labelHeaderPrimary->text(), QStringLiteral("Notification"));
        QCOMPARE(notice->labelAlertText->text(), ShellFixture::kUpgradeRefusal);
        QCOMPARE(notice->firstButton->text(), QStringLiteral("OK"));
        QVERIFY(notice->secondButton->isHidden());
        WINDOW_CHECK(m_window, QStringLiteral("%1 refused").arg(way));
        if (whileWriting && way == u"title bar")
            ScreenshotSupport::saveWithSheet(m_window, notice, QStringLiteral("upgrade-close-refused"));

        // Asked again: still the one sheet; nothing was asked, nobody signed out.
        for (const QString& again : {QStringLiteral("title bar"), QStringLiteral("Alt+F4"), QStringLiteral("title bar")})
            ask(again);
        QCoreApplication::processEvents();
        QCOMPARE(ShellFixture::openSheets(m_window), QList<TessalineCustomAlertView*>{notice});
        QCOMPARE(asked.posted.size(), askedBefore);
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->contentViewController(), static_cast<QWidget*>(m_home));
        QCOMPARE(g_loggedInUser, std::optional<QString>(CloudClientFixture::kEmail));

        // The run goes on under the sheet to its end, the truth, which the sheet leaves to be seen.
        finishTheRun(run);
        QCOMPARE(run.failures + run.internetLosses, 0);
        QVERIFY(runUntil([&] { return page->viewUpgradeComplete->isVisible(); }, 10s));
        QCOMPARE(page->labelTitle->text(), QStringLiteral("Upgrade Complete"));
        QCOMPARE(m_bench->tx->sim().registers().firmware.dotted(), QStringLiteral("2.4.1"));
        QTRY_VERIFY(ShellFixture::openSheets(m_window).isEmpty());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->buttonOkUgradeComplete));
        WINDOW_CHECK(m_window, QStringLiteral("Upgrade Complete after %1 was refused").arg(way));

        // Then the window may be closed: it asks first, as it does outside a run.
        QTRY_VERIFY(!TessalineAlerts::upgradeHoldsTheApplication(m_window));
        QVERIFY(!m_window->windowHandle()->close());
        QCOMPARE(asked.posted.size(), askedBefore + 1);
        QCOMPARE(sheetsSaying(m_window, kCloseQuestion).size(), 1);
    }
};

QTEST_MAIN(TestCloseRefusals)
#include "tst_close_refusals.moc"
