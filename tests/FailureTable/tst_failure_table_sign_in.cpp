// The failure table's sign-in row (docs/failure-table.md): the form filled in and sent, its token
// request failed each way, and what the window says.

#include "../TUControllers/CloudClient/CloudClientFixture.h"
#include "FailureTable.h"

#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "platform/Clock.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace FailureTable;

class TestFailureTableSignIn : public QObject
{
    Q_OBJECT
    Page m_page;

    // The sign-in as the user makes it: the form open with the licence accepted, the account's
    // address and password typed, the button pressed.
    static void signIn(TessalineLoginViewController& login)
    {
        eulaVersionFromcloud = QStringLiteral("7");
        login.setAppUserDefault(QStringLiteral("builddate"), login.getBuildDate());
        login.setAppUserDefault(QStringLiteral("EulaAcceptedVersion"), QStringLiteral("7"));
        login.checkEula();
        login.tfEmailNew->setText(CloudClientFixture::kEmail);
        login.tfPasswordSecure->setText(CloudClientFixture::kPassword);
        login.btSignIn->click();
    }

private slots:
    void initTestCase() { m_page = readPage(); }
    void cleanup()
    {
        restoreNetwork();
        Clock::useRealTime();
    }

    void cells_data()
    {
        QTest::addColumn<Cell>("cell");
        for (const Cell& cell : cellsOf(m_page, QStringLiteral("sign_in")))
            QTest::newRow(qPrintable(cell.name())) << cell;
    }

    void cells()
    {
        QFETCH(Cell, cell);
        TestEnvironment env;
        env.writeBundle({{QStringLiteral("OAUTH_CLIENT_SECRET"), QStringLiteral("qmvxtr")}});
        Clock::useManualTime();
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        CloudClientFixture::pointAt(sim.sim());
        markCatalogue(sim.sim());
        g_accessToken.reset();
        g_loggedInUser.reset();
        LoginAttemptError.reset();
        g_authenticated = false;

        Watch watch(m_page);
        std::unique_ptr<SlowCloud> slow;
        const QString& failure = cell.failure;
        if (const std::optional<cloudsim::Control> control = controlFor(failure))
            sim->setControl("POST", "/connect/token", *control);
        else if (failure == QLatin1String("no network"))
            goOffline(sim.sim());
        else if (failure == QLatin1String("refused"))
            refuseConnections(sim.sim());
        else if (failure == QLatin1String("never sent"))
            hostAuthenticationUrl.reset();
        else if (failure == QLatin1String("slow cloud"))
            slow = std::make_unique<SlowCloud>(sim.sim());
        else
            QFAIL(qPrintable(QStringLiteral("the sign-in cannot make \"%1\"").arg(failure)));

        KeyCaptureWindow window;
        auto* login = new TessalineLoginViewController;
        window.setContentViewController(login);
        window.resize(1000, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A network gone before the press keeps the form from sending: the press must find the
        // state the failure left.
        signIn(*login);

        // The sign-in ends with its hand-over or a sheet; a call that hangs ends at its time-out.
        const auto ended = [&] { return g_authenticated || !watch.seen().isEmpty(); };
        runUntil(ended, std::chrono::seconds(150), &sim.sim(), &watch, slow.get());
        // Whatever comes after the first word is part of what the user is told.
        runUntil([] { return false; }, std::chrono::seconds(2), &sim.sim(), &watch, slow.get());
        const QString why = watch.verdict(cell, g_authenticated);
        QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("line %1: ").arg(cell.line) + why));
    }
};

QTEST_MAIN(TestFailureTableSignIn)
#include "tst_failure_table_sign_in.moc"
