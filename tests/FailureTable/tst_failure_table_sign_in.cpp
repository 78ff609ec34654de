// The failure table's sign-in row (docs/failure-table.md): the form filled in and sent, the
// chain up to the hand-over to the home screen failed each way, and what the window says.

#include "../TUControllers/CloudClient/CloudClientFixture.h"
#include "FailureTable.h"

#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "platform/Clock.h"
#include "platform/HttpSession.h"
#include "platform/Storyboard.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace FailureTable;

namespace {

// The token request carries the credentials and no token; the rest of the chain carries the
// token and only the application's own bytes.
const Route kToken{"POST", "/connect/token"};
const QList<Route> kWithToken{{"POST", "/api/Pel/GetFromPelAppConfig", true},
                              {"GET", "/api/OTW/GetUserFirmwareInformation", true},
                              {"GET", "/api/OTW/GetOTWFirmwareInfoV2", true}};

// The calls of the chain a failure is made on.
QList<Route> routesOf(const QString& failure)
{
    if (failure == QLatin1String("401 without token") || failure == QLatin1String("403 without token"))
        return {kToken};
    if (failure == QLatin1String("401 with token") || failure == QLatin1String("403 with token")
        || failure == QLatin1String("4xx"))
        return kWithToken;
    return QList<Route>{kToken} + kWithToken;
}

} // namespace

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
    void initTestCase()
    {
        m_page = readPage();
        // The home screen the window is handed over to: what it does is other stages' business.
        Storyboard::registerScene(QStringLiteral("TessalineHomeScreenViewController"), [](QWidget* parent) {
            auto* home = new QWidget(parent);
            home->setObjectName(QStringLiteral("homeScreen"));
            return home;
        });
    }
    void cleanup()
    {
        restoreNetwork();
        Clock::useRealTime();
    }

    void cells_data() { addCellRows(m_page, QStringLiteral("sign_in")); }

    void cells()
    {
        QFETCH(Cell, cell);
        // This family drives one stage: another one on the page needs a test of its own.
        QVERIFY2(cell.stage == QLatin1String("sign-in"), qPrintable(QStringLiteral("no test drives %1").arg(cell.stage)));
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

        // Nothing of an earlier row's sign-in is left: the version it read.
        currentAppVersionFromCloud.reset();

        Watch watch(m_page);
        std::unique_ptr<SlowCloud> slow;
        if (cell.failure == QLatin1String("never sent: cloud's data unusable")) {
            // The version's answer is well-formed and names no version: the rest of the chain
            // has nothing to go on, and is never sent.
            watch.failureOn(sim.sim(), kWithToken.mid(1));
            sim->setControl("POST", "/api/Pel/GetFromPelAppConfig", cloudsim::Control{.status = 200, .body = "[]"});
        } else {
            watch.failureOn(sim.sim(), routesOf(cell.failure));
            if (!makeFailure(cell, sim.sim(), routesOf(cell.failure), &hostAuthenticationUrl, &slow))
                QFAIL(qPrintable(QStringLiteral("the sign-in cannot make \"%1\"").arg(cell.failure)));
        }

        KeyCaptureWindow window;
        auto* login = new TessalineLoginViewController;
        window.setContentViewController(login);
        window.resize(1000, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A network gone before the press keeps the form from sending: the press must find the
        // state the failure left.
        signIn(*login);

        // The sign-in ends with its hand-over or a sheet, and once every call it made has ended:
        // a call that hangs ends at its time-out, and nothing may be said meanwhile or after.
        const auto handedOver = [&] { return window.contentViewController() != login; };
        const auto ended = [&] {
            return (handedOver() || !watch.seen().isEmpty()) && HttpSession::shared().inFlight() == 0;
        };
        runUntil(ended, std::chrono::seconds(150), &sim.sim(), &watch, slow.get());
        // Whatever comes after the first word is part of what the user is told.
        runUntil([] { return false; }, std::chrono::seconds(2), &sim.sim(), &watch, slow.get());
        const QString why = watch.verdict(cell, handedOver());
        QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("line %1: ").arg(cell.line) + why));
    }
};

QTEST_MAIN(TestFailureTableSignIn)
#include "tst_failure_table_sign_in.moc"
