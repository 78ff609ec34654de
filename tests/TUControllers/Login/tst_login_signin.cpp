#include "../CloudClient/CloudClientFixture.h"

#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUModels/StructTuaMessage.h"
#include "platform/Clock.h"

#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QtTest>

using namespace CloudClientFixture;

// The login window's own behaviour: its screens, the sign-in form and its checks, the
// failure messages, the licence gate and the bounded wait for the configuration.
class TestLoginSignIn : public QObject
{
    Q_OBJECT

    // The sign-in waits this long before it asks for a token.
    static constexpr std::chrono::seconds kPauseBeforeTokenRequest{1};

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<CloudSimFixture> m_sim;

    static QString userText(const QString& code)
    {
        return TessalineAlerts::catalogueMessage(code)->messagerDescriptionUserFriendly;
    }
    static QWidget* current(TessalineLoginViewController& login) { return login.viewMain->currentWidget(); }
    static void acceptEula(TessalineLoginViewController& login)
    {
        eulaVersionFromcloud = QStringLiteral("7");
        login.setAppUserDefault(QStringLiteral("builddate"), login.getBuildDate());
        login.setAppUserDefault(QStringLiteral("EulaAcceptedVersion"), QStringLiteral("7"));
    }
    static void signIn(TessalineLoginViewController& login, const QString& email, const QString& password)
    {
        login.tfEmailNew->setText(email);
        login.tfPasswordSecure->setText(password);
        login.btSignIn->click();
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_env->writeBundle({{QStringLiteral("OAUTH_CLIENT_SECRET"), QStringLiteral("qmvxtr")}});
        m_sim = std::make_unique<CloudSimFixture>();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        pointAt(m_sim->sim());
        g_accessToken.reset();
        g_loggedInUser.reset();
        LoginAttemptError.reset();
        eulaVersionFromcloud.reset();
    }
    void cleanup()
    {
        Clock::useRealTime();
        m_sim.reset();
        m_env.reset();
    }

    void everyScreenIsBuiltAndOnlySignInIsShown()
    {
        TessalineLoginViewController login;
        QCOMPARE(current(login), login.viewSignIn.data());
        const QStringList names{"viewSignIn", "viewEula", "viewForgotPassword", "viewForgotUsername",
                                "viewStmDownload", "viewNewVersionDownload", "viewJavaDownload", "viewUpdateError",
                                "viewWelcomeAfterSignIn", "viewReviewChanges", "viewQuizQuestion", "viewStartQuiz",
                                "viewFimwareUpToDate", "viewAfterUpgrade"};
        for (const QString& name : names)
            QVERIFY2(login.viewMain->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly), qPrintable(name));
        QCOMPARE(login.viewMain->count(), 26);
        QVERIFY(login.eulaWebView->openLinks() == false);
    }

    void signInChecksInOrder_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        QTest::newRow("offline before anything") << false << QString() << QString() << "5000025";
        QTest::newRow("empty address") << true << QString() << QString() << "5000038";
        QTest::newRow("blank around the address") << true << " patient+tx@example.com" << "x" << "5000026";
        QTest::newRow("two at signs") << true << "a@b@example.com" << "x" << "5000026";
        QTest::newRow("one-letter ending") << true << "a@example.c" << "x" << "5000026";
        QTest::newRow("empty password") << true << "patient+tx@example.com" << QString() << "5000020";
    }

    void signInChecksInOrder()
    {
        QFETCH(bool, online);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, code);
        TessalineLoginViewController login;
        acceptEula(login);
        g_internet = online;
        signIn(login, email, password);
        QTRY_COMPARE(sheetMessages(&login), QStringList{userText(code)});
        QVERIFY(!g_accessToken);
        QCOMPARE(login.tfEmailNew->text(), email);
    }

    // The password typed into the clear field, with characters a form body must escape,
    // signs in; the address sent is the one recorded, and no password stays in the form.
    void passwordRoundTripThroughTheForm()
    {
        TessalineLoginViewController login;
        acceptEula(login);
        login.tfEmailNew->setText(kEmail);
        login.buttonPasswordVisibility->click();
        QVERIFY(login.tfPassword->isVisibleTo(&login) && !login.tfPasswordSecure->isVisibleTo(&login));
        login.tfPassword->setText(kPassword);
        login.btSignIn->click();
        login.tfEmailNew->setText(QStringLiteral("edited@example.com"));
        QTRY_COMPARE_WITH_TIMEOUT(g_accessToken, OptString(kToken), 10000);
        QCOMPARE(g_loggedInUser, OptString(kEmail));
        QVERIFY(login.tfPassword->text().isEmpty() && login.tfPasswordSecure->text().isEmpty());
    }

    void toggleKeepsBothFieldsInStep()
    {
        TessalineLoginViewController login;
        login.tfPasswordSecure->setText(QStringLiteral("abc"));
        login.buttonPasswordVisibility->click();
        QCOMPARE(login.tfPassword->text(), QStringLiteral("abc"));
        login.tfPassword->setText(QStringLiteral("abcd"));
        login.buttonPasswordVisibility->click();
        QCOMPARE(login.tfPasswordSecure->text(), QStringLiteral("abcd"));
        QVERIFY(login.tfPasswordSecure->isVisibleTo(&login) && !login.tfPassword->isVisibleTo(&login));
    }

    void remainingAttemptsAreTheTrailingDigits_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("count");
        QTest::newRow("one digit") << "RemainingAttempts: 3" << "3";
        QTest::newRow("two digits") << "RemainingAttempts: 10" << "10";
        QTest::newRow("full stop") << "RemainingAttempts: 3." << "";
        QTest::newRow("no digits") << "remainingattempt" << "";
    }

    void remainingAttemptsAreTheTrailingDigits()
    {
        QFETCH(QString, description);
        QTEST(TessalineLoginViewController::remainingAttempts(description), "count");
    }

    // Refusals from the simulator, and a transport failure after a refusal.
    void failureMessages_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("attempts");
        QTest::newRow("remaining attempts") << kEmail << QStringList{"5000065", "5000066"} << "2";
        QTest::newRow("ten remaining") << "ten@example.com" << QStringList{"5000065", "5000066"} << "10";
        QTest::newRow("locked out") << "locked@example.com" << QStringList{"5000061", "5000067"} << "";
        QTest::newRow("unknown refusal") << "nobody@example.com" << QStringList{} << "";
    }

    void failureMessages()
    {
        QFETCH(QString, email);
        QFETCH(QStringList, codes);
        QFETCH(QString, attempts);
        TuaMessage << StructTuaMessage{};
        TuaMessage.last().messageCode = QStringLiteral("5000065");
        TuaMessage.last().messagerDescriptionUserFriendly = QStringLiteral("You have XXXX attempts left.");
        TessalineLoginViewController login;
        acceptEula(login);
        signIn(login, email, QStringLiteral("wrong"));
        QStringList expected;
        for (const QString& code : codes)
            expected << (code == u"5000065" ? QStringLiteral("You have %1 attempts left.").arg(attempts) : userText(code));
        if (expected.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(LoginAttemptError.has_value(), 10000);
            QTest::qWait(50);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(sheetMessages(&login), expected, 10000);
        }
        QCOMPARE(sheetMessages(&login), expected);
        QTRY_COMPARE(current(login), login.viewSignIn.data());
    }

    void transportFailureAfterARefusalShowsNoStaleRefusal()
    {
        Clock::useManualTime();
        TessalineLoginViewController login;
        acceptEula(login);
        signIn(login, QStringLiteral("locked@example.com"), QStringLiteral("wrong"));
        Clock::advance(kPauseBeforeTokenRequest);
        QTRY_VERIFY_WITH_TIMEOUT(!sheetMessages(&login).isEmpty(), 10000);
        qDeleteAll(login.findChildren<TessalineCustomAlertView*>());
        hostAuthenticationUrl = QStringLiteral("http://127.0.0.1:1");
        signIn(login, QStringLiteral("locked@example.com"), QStringLiteral("wrong"));
        QVERIFY(!LoginAttemptError.has_value());
        Clock::advance(kPauseBeforeTokenRequest);
        QVERIFY(settle());
        QCOMPARE(sheetMessages(&login), QStringList());
    }

    // The gate: no token request goes out until the current version is accepted.
    void eulaGate_data()
    {
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<OptString>("cloudVersion");
        QTest::addColumn<bool>("signsIn");
        QTest::newRow("first start") << QString() << OptString(QStringLiteral("7")) << false;
        QTest::newRow("same version accepted") << "7" << OptString(QStringLiteral("7")) << true;
        QTest::newRow("new version") << "6" << OptString(QStringLiteral("7")) << false;
        QTest::newRow("lookup failed") << "7" << OptString() << false;
    }

    void eulaGate()
    {
        QFETCH(QString, accepted);
        QFETCH(OptString, cloudVersion);
        QFETCH(bool, signsIn);
        Clock::useManualTime();
        TessalineLoginViewController login;
        login.setAppUserDefault(QStringLiteral("builddate"), login.getBuildDate());
        login.setAppUserDefault(QStringLiteral("EulaAcceptedVersion"), accepted);
        eulaVersionFromcloud = cloudVersion;
        if (cloudVersion) {
            login.checkEula();
            QTRY_COMPARE(current(login), signsIn ? login.viewSignIn.data() : login.viewEula.data());
        }
        signIn(login, kEmail, kPassword);
        Clock::advance(kPauseBeforeTokenRequest);
        if (signsIn) {
            QTRY_COMPARE_WITH_TIMEOUT(g_accessToken, OptString(kToken), 10000);
            return;
        }
        QTRY_COMPARE(current(login), login.viewEula.data());
        QCOMPARE(login.btRetry_ViewEula->isVisibleTo(&login), !cloudVersion);
        QCOMPARE(login.btAccept_ViewEula->isEnabled(), cloudVersion.has_value());
        QVERIFY(settle());
        QVERIFY(!g_accessToken);
        QCOMPARE(m_sim->sim().requestCount("/connect/token"), 0);
        if (cloudVersion) {
            login.btAccept_ViewEula->click();
            QCOMPARE(login.getAppUserDefault(QStringLiteral("EulaAcceptedVersion")), *cloudVersion);
            QTRY_COMPARE(current(login), login.viewSignIn.data());
        }
    }

    // The sign-in form shows while the start-up still asks for the licence's version: a click
    // then waits for the answer instead of being taken for a failed lookup. The version
    // accepted before lets it go on; a newer one puts the licence first.
    void signInClickedBeforeTheLicenceLookupAnswers_data()
    {
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<bool>("signsIn");
        QTest::newRow("accepted before") << "7" << true;
        QTest::newRow("newer version") << "6" << false;
    }

    void signInClickedBeforeTheLicenceLookupAnswers()
    {
        QFETCH(QString, accepted);
        QFETCH(bool, signsIn);
        Clock::useManualTime();
        TessalineLoginViewController login;
        login.setAppUserDefault(QStringLiteral("builddate"), login.getBuildDate());
        login.setAppUserDefault(QStringLiteral("EulaAcceptedVersion"), accepted);
        m_sim->sim().setControl("POST", "/api/Pel/GetEULAFromPelAppConfig", {.delayMs = 400});
        login.callApiGetEulaPathAndVersion(QString());
        signIn(login, kEmail, kPassword);
        QCOMPARE(current(login), login.viewSignIn.data());
        QVERIFY(!login.btRetry_ViewEula->isVisibleTo(&login));

        QTRY_COMPARE_WITH_TIMEOUT(eulaVersionFromcloud, OptString(QStringLiteral("7")), 10000);
        Clock::advance(kPauseBeforeTokenRequest);
        if (signsIn) {
            QTRY_COMPARE_WITH_TIMEOUT(g_accessToken, OptString(kToken), 10000);
            return;
        }
        QTRY_COMPARE(current(login), login.viewEula.data());
        QVERIFY(login.btAccept_ViewEula->isEnabled());
        QVERIFY(settle());
        QVERIFY(!g_accessToken);
        QCOMPARE(m_sim->sim().requestCount("/connect/token"), 0);
    }

    void eulaLinksOpenOnlyOnTheWeb()
    {
        TessalineLoginViewController login;
        QList<QUrl> opened;
        login.urlOpener = [&opened](const QUrl& url) { opened << url; };
        for (const char* link : {"https://example.com/a", "http://example.com/b", "file:///etc/passwd",
                                 "javascript:alert(1)", "mailto:someone@example.com"})
            emit login.eulaWebView->anchorClicked(QUrl(QString::fromLatin1(link)));
        QCOMPARE(opened, (QList<QUrl>{QUrl("https://example.com/a"), QUrl("http://example.com/b")}));
    }

    // The wait for the programmer tool's versions is bounded on the app clock.
    void configurationWaitIsBounded()
    {
        Clock::useManualTime();
        g_MacStmVersionFromCloud.clear();
        g_MacValidStmVersionsFromCloud.clear();
        TessalineLoginViewController login;
        // No programmer tool in the test's home: the check asks to install it.
        int checks = 0;
        PrerequisiteDialogs dialogs;
        dialogs.askOkCancel = [&checks](const QString&, const QString&, std::function<void(bool)>) { ++checks; };
        dialogs.failure = [](const QString&, const QString&, bool, std::function<void(bool)>) {};
        dialogs.quit = [] {};
        login.prerequisiteDialogs = dialogs;
        login.waitForConfiguration();
        Clock::advance(std::chrono::seconds(29));
        QCoreApplication::processEvents();
        QCOMPARE(current(login), login.viewSignIn.data());
        Clock::advance(std::chrono::seconds(1));
        QTRY_COMPARE(current(login), login.viewUpdateError.data());
        QCOMPARE(checks, 0);

        // Retry, and the values arrive: the prerequisites check runs once.
        g_MacStmVersionFromCloud = QStringLiteral("1.0");
        g_MacValidStmVersionsFromCloud = QStringLiteral("1.0");
        login.btRetry_ViewUpdateError->click();
        Clock::advance(std::chrono::seconds(1));
        QTRY_COMPARE(checks, 1);
        QTRY_COMPARE(current(login), login.viewStmDownload.data());
        Clock::advance(std::chrono::seconds(40));
        QCoreApplication::processEvents();
        QCOMPARE(checks, 1);
    }

    // With TU_SCREENSHOT_DIR set, the sign-in form and the licence screen as PNGs.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("TU_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("TU_SCREENSHOT_DIR is not set");
        TessalineLoginViewController login;
        login.resize(1000, 700);
        login.tfEmailNew->setText(kEmail);
        login.tfPasswordSecure->setText(QStringLiteral("secret"));
        QVERIFY(login.grab().save(folder + QStringLiteral("/login-signin.png")));
        login.eulaLookupFailed();
        QTRY_COMPARE(current(login), login.viewEula.data());
        QVERIFY(login.grab().save(folder + QStringLiteral("/login-eula-unavailable.png")));

        eulaPathFromCloud = QStringLiteral("https://www.tessaline.example/legal/eula-v7.html");
        login.initEulaWebViewAndDisplay();
        login.eulaWebView->setHtml(QStringLiteral(
            "<h3>Tessaline Upgrade End User License Agreement</h3><p>Version 7</p>"
            "<p>Please read this agreement carefully before you use Tessaline Upgrade to update the firmware of "
            "your transmitter. By pressing Accept you agree to its terms.</p>"
            "<p>1. Use. The software may be used only to update a Tessaline transmitter that you own.</p>"
            "<p>2. Data. The software sends your sign-in and the results of each update to the Tessaline cloud.</p>"));
        QTRY_COMPARE(current(login), login.viewEula.data());
        QVERIFY(login.grab().save(folder + QStringLiteral("/login-eula.png")));

        // The sheets over the sign-in form: a refusal, and the version gate.
        const auto withSheet = [&login](const QString& file) {
            QPixmap picture = login.grab();
            const QList<TessalineCustomAlertView*> sheets = login.findChildren<TessalineCustomAlertView*>();
            if (sheets.isEmpty())
                return false;
            TessalineCustomAlertView* sheet = sheets.last();
            sheet->adjustSize();
            QPainter painter(&picture);
            painter.fillRect(picture.rect(), QColor(0, 0, 0, 60));
            painter.drawPixmap((picture.width() - sheet->width()) / 2, 120, sheet->grab());
            painter.end();
            qDeleteAll(sheets);
            return picture.save(file);
        };
        login.CallApiGetTuaMessageFromCloud();
        QTRY_VERIFY_WITH_TIMEOUT(TessalineAlerts::catalogueMessage(QStringLiteral("5000019")).has_value(), 10000);
        acceptEula(login);
        login.displayMainView(login.viewSignIn);
        signIn(login, kEmail, QStringLiteral("wrong"));
        QTRY_VERIFY_WITH_TIMEOUT(sheetMessages(&login).size() == 2, 10000);
        QVERIFY(withSheet(folder + QStringLiteral("/login-failure.png")));
        currentAppVersionFromCloud = QStringLiteral("1.1.0");
        login.checkAppVersion();
        QTRY_VERIFY(!sheetMessages(&login).isEmpty());
        QVERIFY(withSheet(folder + QStringLiteral("/login-version-gate.png")));
    }
};

QTEST_MAIN(TestLoginSignIn)
#include "tst_login_signin.moc"
