/*
 * Tests what the login window shows and asks outside its sign-in form. Each test builds a fresh
 * controller inside a shown KeyCaptureWindow (the Shown helper), calls one presenter or clicks one
 * button, then finds the result among the controller's children: a QMessageBox for questions, or a
 * TessalineCustomAlertView sheet for notices. It checks the texts, the buttons and the globals,
 * and answers the dialog. init gives every test a new environment whose bundle version is 3.2.1, a
 * cloud simulator, two catalogue entries, a transmitter and a user. cleanup puts back the globals
 * that single tests change, then destroys the simulator before the environment.
 */
#include "../CloudClient/CloudClientFixture.h"
#include "AuditRecords.h"
#include "DrawnText.h"
#include "TxSimFixture.h"
#include "WindowCheck.h"

#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUExtensions/TessalineAlerts.h"
#include "platform/SerialPortList.h"
#include "platform/UserDefaults.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

using namespace CloudClientFixture;

namespace {

// Builds a catalogue entry whose on-screen text and logged text differ. A test can then tell which
// of the two reached the sheet and which reached the log, because the "DEV ..." texts should only
// ever appear in the log.
StructTuaMessage entry(const QString& code, const QString& shown, const QString& logged)
{
    StructTuaMessage message;
    message.messageCode = code;
    message.messagerDescriptionUserFriendly = shown;
    message.messageDescription = logged;
    return message;
}

// The login window as the content of the application's window, on display.
struct Shown
{
    // login is held through a QPointer, so it reads null instead of dangling once the controller
    // is destroyed.
    Shown()
    {
        login = new TessalineLoginViewController;
        window.setContentViewController(login);
        window.resize(900, 700);
        window.show();
    }
    // Returns the box only when exactly one QMessageBox exists under the controller. Zero boxes
    // and two boxes both read as null, so `!box()` waits for a question to close. titles() and
    // button() use box() directly and need exactly one box open.
    QMessageBox* box() const
    {
        const QList<QMessageBox*> boxes = login->findChildren<QMessageBox*>();
        return boxes.size() == 1 ? boxes.first() : nullptr;
    }
    QStringList titles() const
    {
        // Button texts are gathered in the order buttons() returns them, which is the order the
        // data rows compare against.
        QStringList titles;
        for (QAbstractButton* button : box()->buttons())
            titles << button->text();
        return titles;
    }
    QAbstractButton* button(const QString& title) const
    {
        // Returns the first button whose text matches exactly, or null when no button does.
        for (QAbstractButton* button : box()->buttons())
            if (button->text() == title)
                return button;
        return nullptr;
    }
    KeyCaptureWindow window;
    QPointer<TessalineLoginViewController> login;
};

} // namespace

// What the login window says and asks outside the sign-in form: its questions and notices,
// closing the application, its own sign-out, the version label and the transmitter status.
class TestLoginPresenters : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<CloudSimFixture> m_sim;

private slots:
    void init()
    {
        // The bundle version written here (3.2.1) is the one versionLabel later expects in the
        // defaults and on the label.
        m_env = std::make_unique<TestEnvironment>();
        m_env->writeBundle({{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("3.2.1")}});
        m_sim = std::make_unique<CloudSimFixture>();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        pointAt(m_sim->sim());
        // The entries are added to the catalogue. 5000010 is the code that gets audited and
        // 5000027 is the one showAlertPurple displays.
        TuaMessage << entry(QStringLiteral("5000010"), QStringLiteral("The transmitter did not answer."),
                            QStringLiteral("DEV transmitter silent"))
                   << entry(QStringLiteral("5000027"), QStringLiteral("Please keep the cradle plugged in."),
                            QStringLiteral("DEV cradle"));
        // A transmitter and a user to attribute audit records to.
        g_deviceID = QStringLiteral("4711");
        g_fullVersionFromTxForAudit = QStringLiteral("2.3.9");
        // Audit records need a user and a transmitter to be attributed to, so the simulator's user
        // is given firmware id 12.
        UserFirmwareInfo = simUser();
        UserFirmwareInfo->firmwareID = QStringLiteral("12");
        // With no leftover status reason, catalogueNotice's comparison only sees the code its own
        // call sets. With no upgrade flag, closeApp is able to end the loop.
        g_statusTextReason.reset();
        g_upgradeInProgress = false;
        g_authenticated = false;
    }
    void cleanup()
    {
        // Several tests change these globals: endingTheApplication sets the upgrade flag,
        // forgotUserNameOpensOnline sets the internet flag, and signOut sets the serial folder
        // variable. The simulator is reset before the environment, which is the reverse of the
        // order init made them in.
        g_upgradeInProgress = false;
        g_internet = true;
        qunsetenv(SerialPortList::kSerialDirVariable);
        m_sim.reset();
        m_env.reset();
    }

    // The questions open over the window and answer later; Return is the first button, Escape
    // the safe one.
    void questions_data()
    {
        QTest::addColumn<QString>("presenter");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("press");  // a title, or "Return" / "Escape"
        // These are the values the callback receives, in order. The row stays empty for the purple
        // notice, which takes no callback.
        QTest::addColumn<QList<bool>>("answers");
        const QStringList yesNo{"Yes", "No"};
        QTest::newRow("Yes") << "okCancel" << yesNo << "Yes" << QList<bool>{true};
        QTest::newRow("No") << "okCancel" << yesNo << "No" << QList<bool>{false};
        QTest::newRow("Return is Yes") << "okCancel" << yesNo << "Return" << QList<bool>{true};
        QTest::newRow("Escape is No") << "okCancel" << yesNo << "Escape" << QList<bool>{false};
        QTest::newRow("Ok") << "stmOk" << QStringList{"Ok"} << "Ok" << QList<bool>{true};
        // On a box with a single Ok button, Escape still reports an acknowledgement (true) rather
        // than a refusal.
        QTest::newRow("Escape acknowledges") << "stmOk" << QStringList{"Ok"} << "Escape" << QList<bool>{true};
        const QStringList cancelOk{"Cancel", "Ok"};
        // For the Cancel/Ok installation question the callback's true means Cancel, which is the
        // reverse of okCancel, where true means Yes.
        QTest::newRow("Cancel refuses") << "stmOkCancel" << cancelOk << "Cancel" << QList<bool>{true};
        QTest::newRow("Ok") << "stmOkCancel" << cancelOk << "Ok" << QList<bool>{false};
        QTest::newRow("Escape is Cancel") << "stmOkCancel" << cancelOk << "Escape" << QList<bool>{true};
        QTest::newRow("Download and Install")
            << "withCompletion" << QStringList{"Download and Install"} << "Download and Install" << QList<bool>{true};
        // showAlertPurple is called with throwaway arguments. The row still expects catalogue
        // entry 5000027's text, which shows the presenter picks its own text.
        QTest::newRow("catalogue warning") << "purple" << QStringList{"OK"} << "Return" << QList<bool>{};
    }

    void questions()
    {
        QFETCH(QString, presenter);
        QFETCH(QStringList, titles);
        QFETCH(QString, press);
        QFETCH(QList<bool>, answers);
        Shown shown;
        QList<bool> answered;
        // Each call of the callback appends one value. A callback that fired twice, or fired
        // before the answer, would therefore fail the comparison at the end.
        const auto record = [&answered](bool answer) { answered << answer; };
        // Texts that carry what the cloud or a file says, shown as written.
        const QString body = QStringLiteral("Version <b>1.1</b> is in <i>x<b>&amp;.deb");
        if (presenter == u"okCancel")
            shown.login->showAlertOkCancel(QStringLiteral("mykey"), QStringLiteral("Header"), body, record);
        else if (presenter == u"stmOk")
            shown.login->showStmInstallationOk(QStringLiteral("mykey"), QStringLiteral("Header"), body, record);
        else if (presenter == u"stmOkCancel")
            shown.login->showStmInstallationOkCancel(QStringLiteral("mykey"), QStringLiteral("Header"), body, record);
        else if (presenter == u"withCompletion")
            shown.login->showAlertWithCompletion(QStringLiteral("mykey"), QStringLiteral("Header"), body, record);
        else
            shown.login->showAlertPurple(QStringLiteral("ignored"), QStringLiteral("ignored too"));
        // The box may open on a later pass of the event loop. Checking that answered is still
        // empty proves the callback waits for the user.
        QTRY_VERIFY(shown.box() && shown.box()->isVisible());
        QVERIFY(answered.isEmpty());
        QCOMPARE(shown.titles(), titles);
        QCOMPARE(shown.box()->icon(), QMessageBox::Warning);
        if (presenter == u"purple") {
            QCOMPARE(shown.box()->text(), QStringLiteral("Please keep the cradle plugged in."));
        } else {
            QCOMPARE(drawnMessageText(shown.box()), QStringLiteral("Header"));
            QCOMPARE(drawnInformativeText(shown.box()), body);
        }
        WINDOW_CHECK(&shown.window, "question shown");
        // The key goes to the focused widget when there is one, otherwise to the box. Return has
        // to reach the default first button and Escape the box's escape button.
        if (press == u"Return" || press == u"Escape")
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shown.box(),
                            press == u"Return" ? Qt::Key_Return : Qt::Key_Escape);
        else
            shown.button(press)->click();
        // The box must be gone before the answers are compared, so the callback has had its chance
        // to run.
        QTRY_VERIFY(!shown.box());
        QCOMPARE(answered, answers);
    }

    // A catalogue notice in a sheet; its code is kept as the status reason, and 5000010 is also
    // audited. A code the catalogue lacks shows the fallback entry.
    void catalogueNotice_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("audits");
        // An audit is recorded as "<code>/<state>" from the body the simulator received.
        QTest::newRow("audited") << "5000010" << "The transmitter did not answer." << QStringList{"5000010/1"};
        QTest::newRow("not audited") << "5000027" << "Please keep the cradle plugged in." << QStringList{};
        // The code 4242 is not in the catalogue, so the expected text is the fallback entry's
        // user-facing text with "CCCC" replaced by 4242.
        QTest::newRow("not in the catalogue")
            << "4242"
            << tuaMessageFallbackEntry(QString(), QString()).messagerDescriptionUserFriendly.replace("CCCC", "4242")
            << QStringList{};
    }

    void catalogueNotice()
    {
        QFETCH(QString, code);
        QFETCH(QString, shown);
        QFETCH(QStringList, audits);
        Shown on;
        // The sheet is looked for right after the call without waiting, so showAlertAuditCode
        // creates it synchronously.
        on.login->showAlertAuditCode(code);
        const QList<TessalineCustomAlertView*> sheets = on.login->findChildren<TessalineCustomAlertView*>();
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(*sheets.first()->dataInfo->message, shown);
        QCOMPARE(sheets.first()->dataInfo->isHeaderSecondaryHidden, std::optional<bool>(true));
        QCOMPARE(g_statusTextReason, OptString(code));
        QTRY_VERIFY(sheets.first()->isVisible());
        WINDOW_CHECK(&on.window, "notice shown");
        // An audit reaches the simulator over the network, so the test waits up to 10 s for it.
        // When no audit is expected the check is immediate and only proves none has arrived yet.
        if (!audits.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(auditsReceived(m_sim->sim()), audits, 10000);
        else
            QCOMPARE(auditsReceived(m_sim->sim()), audits);
        // Only the audited code also writes its developer text to the log. For 5000027 the text is
        // shown but not logged.
        QCOMPARE(logText().contains("DEV transmitter silent"), code == u"5000010");
    }

    // The "Notification" sheets of the sign-in checks and of a missing network: the caller's
    // text as it stands, else the catalogue's with "CCCC" filled, else a fallback.
    void notificationSheets_data()
    {
        QTest::addColumn<QString>("presenter");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("logged");
        const QString fallback = tuaMessageFallbackEntry(QString(), QString()).messagerDescriptionUserFriendly;
        // With no caller text, the catalogue text is used and CCCC is filled: "Enter your e-mail,
        // code CCCC." becomes "Enter your e-mail, code 5000038."
        QTest::newRow("catalogue text") << "error" << "5000038" << "" << "Enter your e-mail, code 5000038." << false;
        // When the caller supplies text, it wins and its CCCC is left unfilled.
        QTest::newRow("caller's text") << "error" << "5000065" << "3 attempts CCCC left" << "3 attempts CCCC left"
                                       << false;
        QTest::newRow("code not in the catalogue") << "error" << "4242" << "" << QString(fallback).replace("CCCC", "4242")
                                                   << false;
        // The no-internet presenter is given no code. The code column only decides whether entry
        // 5000025 is added to the catalogue, and that entry's developer text is then logged.
        QTest::newRow("no internet") << "noInternet" << "5000025" << "" << "You are offline." << true;
        // With the code empty, 5000025 is never added. The sheet then falls back to a fixed
        // connection message rather than the catalogue fallback, and nothing is logged.
        QTest::newRow("no internet, no entry")
            << "noInternet" << "" << "" << "Please check your internet connection and try again." << false;
    }

    void notificationSheets()
    {
        QFETCH(QString, presenter);
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(bool, logged);
        // 5000038's developer text must never reach the log, whichever presenter runs.
        TuaMessage << entry(QStringLiteral("5000038"), QStringLiteral("Enter your e-mail, code CCCC."),
                            QStringLiteral("DEV no e-mail"));
        if (!code.isEmpty())
            TuaMessage << entry(QStringLiteral("5000025"), QStringLiteral("You are offline."), QStringLiteral("DEV offline"));
        Shown on;
        if (presenter == u"error")
            on.login->showErrorMessageLoginScreen(code, text);
        else
            on.login->showAlertNoInternet(true);
        // The error sheet comes on the next pass of the event loop, never before the call returns.
        QCOMPARE(on.login->findChildren<TessalineCustomAlertView*>().isEmpty(), presenter == u"error");
        // The no-internet sheet, by contrast, already exists when its call returns. Both paths end
        // with exactly one sheet.
        QTRY_COMPARE(on.login->findChildren<TessalineCustomAlertView*>().size(), 1);
        const TessalineCustomAlertView* sheet = on.login->findChildren<TessalineCustomAlertView*>().first();
        QCOMPARE(*sheet->dataInfo->message, shown);
        QCOMPARE(sheet->dataInfo->headerPrimaryText, std::optional<QString>(u"Notification"_qs));
        // The error presenter hides the secondary header. The no-internet presenter leaves that
        // field unset.
        QCOMPARE(sheet->dataInfo->isHeaderSecondaryHidden,
                 presenter == u"error" ? std::optional<bool>(true) : std::optional<bool>());
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(logText().contains("DEV offline"), logged);
        QVERIFY(!logText().contains("DEV no e-mail"));
        QVERIFY(on.window.isVisible());
    }

    // The window's close button only asks: the close confirmation, the window left open.
    void closeButtonAsksFirst()
    {
        Shown shown;
        shown.login->takeOverFromEarlierController();
        // windowShouldClose returns false, which refuses the close. The confirmation then opens as
        // a sheet while the window stays up.
        QVERIFY(!shown.login->windowShouldClose(&shown.window));
        QTRY_COMPARE(shown.login->findChildren<TessalineCustomAlertView*>().size(), 1);
        const TessalineCustomAlertView* sheet = shown.login->findChildren<TessalineCustomAlertView*>().first();
        QCOMPARE(*sheet->dataInfo->message, u"Are you sure you want to close the application?"_qs);
        QTRY_VERIFY(sheet->isVisible());
        QVERIFY(shown.window.isVisible());
    }

    // The roads that end the application end it with status 0, and never during an upgrade;
    // "No" to the cross button's question leaves it running.
    void endingTheApplication_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("upgrading");
        // The status column expects 0 where a road must end the loop and 99 where the watchdog
        // below must end it.
        QTest::addColumn<int>("status");  // 99: still running
        QTest::newRow("cross button, Yes") << "crossYes" << false << 0;
        QTest::newRow("cross button, No") << "crossNo" << false << 99;
        QTest::newRow("licence rejection confirmed") << "eula" << false << 0;
        QTest::newRow("closeApp") << "closeApp" << false << 0;
        // closeApp does nothing while an upgrade is in progress, so the loop runs on until the
        // watchdog fires.
        QTest::newRow("closeApp during an upgrade") << "closeApp" << true << 99;
    }

    void endingTheApplication()
    {
        QFETCH(QString, road);
        QFETCH(bool, upgrading);
        QFETCH(int, status);
        Shown shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        g_upgradeInProgress = upgrading;
        // Only the cross-button roads ask first, through a QMessageBox headed "Tessaline Upgrade".
        if (road.startsWith(u"cross")) {
            shown.login->closeCrossBtnClicked();
            QTRY_VERIFY(shown.box() && shown.box()->isVisible());
            QCOMPARE(shown.box()->text(), QStringLiteral("Tessaline Upgrade"));
            QCOMPARE(shown.box()->informativeText(), QStringLiteral("Are you sure you want to close the application?"));
            WINDOW_CHECK(&shown.window, "close question");
        }
        // The answer button is set only for the cross roads. The eula and closeApp roads are
        // driven by direct calls instead.
        QAbstractButton* answer = road == u"crossYes" ? shown.button("Yes") : road == u"crossNo" ? shown.button("No") : nullptr;
        // The application's own loop, which ends with the status the product gives it.
        QTimer::singleShot(0, shown.login, [&] {
            if (answer)
                answer->click();
            else if (road == u"eula")
                shown.login->showAlertEulaOkCancelAction(true);
            else
                shown.login->closeApp(false);
        });
        QTimer stillRunning;
        stillRunning.setSingleShot(true);
        connect(&stillRunning, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        // The watchdog waits 10 s where an exit is expected, so a missing exit fails with 99. It
        // waits 300 ms where nothing should end the loop, so 99 there means the application kept
        // running.
        stillRunning.start(status == 0 ? 10000 : 300);
        QCOMPARE(QCoreApplication::exec(), status);
        // Exiting the loop does not close the window, so it is still visible on every road.
        QVERIFY(shown.window.isVisible());
        QCOMPARE(logText().contains("Eula rejected."), road == u"eula");
    }

    // The sign-out button asks, and "Yes" signs out: the sign-in screen, the user and, with no
    // transmitter plugged in, its labels at "N/A", the close button allowed again.
    void signOut_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("plugged");
        QTest::newRow("No") << false << false;
        QTest::newRow("Yes, no transmitter") << true << false;
        QTest::newRow("Yes, transmitter plugged in") << true << true;
    }

    void signOut()
    {
        QFETCH(bool, yes);
        QFETCH(bool, plugged);
        TxSimFixture tx;
        // A plugged-in transmitter is simulated by pointing the serial folder at the simulator's
        // ports. Otherwise the folder is the environment root, where no transmitter is found.
        if (plugged) {
            QVERIFY2(tx.ok(), qPrintable(tx.error()));
            qputenv(SerialPortList::kSerialDirVariable, tx.serialDir().toUtf8());
        } else {
            qputenv(SerialPortList::kSerialDirVariable, m_env->root().toUtf8());
        }
        Shown shown;
        TessalineLoginViewController& login = *shown.login;
        // The controller starts away from the sign-in screen, with filled labels, signed in and
        // upgrading, and with the window's close button disabled. Every change the answer makes is
        // then visible.
        login.viewMain->setCurrentWidget(login.viewForgotUsername);
        login.lblLoggedInUserValue->setText(kEmail);
        login.lbActiveTransmitterSnValue->setText(QStringLiteral("4711"));
        login.lbCurrentTransmitterVerValue->setText(QStringLiteral("2.3.9"));
        g_authenticated = true;
        g_upgradeInProgress = true;
        TessalineAlerts::setWindowCloseButtonEnabled(&login, false);
        // Disabling the close button shows up as a property on the window, and the test waits
        // until that property reads false.
        QTRY_VERIFY(!shown.window.property(TessalineAlerts::kCloseButtonEnabledProperty).toBool());

        login.btSignOut->click();
        QTRY_VERIFY(shown.box() && shown.box()->isVisible());
        QCOMPARE(shown.box()->informativeText(),
                 QStringLiteral("Are you sure you want to sign out? \nNote: Any progress on a quiz will be saved."));
        QCOMPARE(shown.titles(), (QStringList{"Yes", "No"}));
        WINDOW_CHECK(&shown.window, "sign-out question");
        shown.button(yes ? "Yes" : "No")->click();
        QTRY_VERIFY(!shown.box());
        // Lets updates queued by the answer land before the state is read.
        QCoreApplication::processEvents();

        QCOMPARE(g_authenticated, !yes);
        QCOMPARE(login.lblLoggedInUserValue->text(), yes ? QStringLiteral("N/A") : kEmail);
        // The transmitter labels fall back to "N/A" only after Yes with nothing plugged in. With a
        // transmitter present they keep 4711 and 2.3.9.
        const bool toNA = yes && !plugged;
        QCOMPARE(login.lbActiveTransmitterSnValue->text(), toNA ? QStringLiteral("N/A") : QStringLiteral("4711"));
        QCOMPARE(login.lbCurrentTransmitterVerValue->text(), toNA ? QStringLiteral("N/A") : QStringLiteral("2.3.9"));
        // After Yes the USB flag must match plugged. After No the flag is compared with itself, so
        // that case leaves it unchecked.
        QCOMPARE(g_TxIsPhysicallyConnectedToUsb, yes ? plugged : g_TxIsPhysicallyConnectedToUsb);
        QTRY_COMPARE(login.viewMain->currentWidget(), yes ? login.viewSignIn.data() : login.viewForgotUsername.data());
        // The close button is enabled again only after Yes, even though the upgrade flag was left
        // set.
        QCOMPARE(shown.window.property(TessalineAlerts::kCloseButtonEnabledProperty).toBool(), yes);
        WINDOW_CHECK(&shown.window, "after the answer");
    }

    // The after-upgrade button gives the window to the home screen and signs nobody out.
    void afterUpgradeButtonShowsTheHomeScreen()
    {
        Shown shown;
        g_authenticated = true;
        shown.login->btSignOutAfterUpGrade->click();
        // The home screen is recognised by the object name of the window's new content.
        QTRY_COMPARE(shown.window.contentViewController()->objectName(), QStringLiteral("TessalineHomeScreenViewController"));
        QVERIFY(g_authenticated);
        QVERIFY(shown.login->viewAfterUpgrade->isHidden());
    }

    // The version label holds the application's version only; the phone app's version, once
    // signed in, has a label of its own.
    void versionLabel()
    {
        Shown shown;
        TessalineLoginViewController& login = *shown.login;
        // The version comes from the bundle written in init and is stored in the defaults before
        // the label is drawn.
        login.updateAppVersionFromBundle();
        QCOMPARE(defaults.string(QString::fromLatin1(DefaultsKeys::kCurrentAppVersion)), std::optional<QString>("3.2.1"));
        QTRY_VERIFY(!login.textFieldAppVersion->text().isEmpty());
        // The label holds rich text. Parsing it into a document drops the markup, so the plain
        // words can be compared.
        QTextDocument shownText;
        shownText.setHtml(login.textFieldAppVersion->text());
        QCOMPARE(shownText.toPlainText(), QStringLiteral("Upgrade App Version: v3.2.1"));
        // The prefix is drawn in the palette's grey and the version in its blue. The test matches
        // the colour that comes before each text.
        const QString grey = ShellPalette::named(QStringLiteral("grey"))->name();
        const QString blue = ShellPalette::named(QStringLiteral("blue"))->name();
        QVERIFY(login.textFieldAppVersion->text().contains(QStringLiteral("color:%1\">Upgrade App Version: <").arg(grey)));
        QVERIFY(login.textFieldAppVersion->text().contains(QStringLiteral("color:%1\">v3.2.1<").arg(blue)));
        QVERIFY(login.textFieldAppVersion->isVisible());
        WINDOW_CHECK(&shown.window, "version shown");

        // Asks the simulator for the user record. The phone app version 3.2.0 from that reply goes
        // to its own label and leaves the version label as it was.
        login.CallApiGetUserFirmwareInformation(false);
        QTRY_COMPARE_WITH_TIMEOUT(login.lbTessalineMobileAppSoftwareVerValue->text(), QStringLiteral("3.2.0"), 10000);
        shownText.setHtml(login.textFieldAppVersion->text());
        QCOMPARE(shownText.toPlainText(), QStringLiteral("Upgrade App Version: v3.2.1"));
    }

    // The gate passed clears the sign-in error panel when the last status was the empty
    // password (5000020), and only then.
    void versionGatePassedClearsTheErrorPanel_data()
    {
        QTest::addColumn<OptString>("reason");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("empty password before") << OptString("5000020") << true;
        QTest::newRow("another reason") << OptString("5000026") << false;
        QTest::newRow("none") << OptString() << false;
    }

    void versionGatePassedClearsTheErrorPanel()
    {
        QFETCH(OptString, reason);
        QFETCH(bool, hidden);
        TessalineLoginViewController login;
        login.viewErrorMessage->show();
        g_statusTextReason = reason;
        currentAppVersionFromCloud = QStringLiteral("3.2.1");
        // The cloud version equals the bundle's 3.2.1, so the gate passes and marks the user
        // authenticated.
        login.checkAppVersion();
        QVERIFY(g_authenticated);
        QCoreApplication::processEvents();
        // The panel was shown explicitly. It is hidden again only when the stored reason was
        // 5000020.
        QCOMPARE(login.viewErrorMessage->isHidden(), hidden);
    }

    // The user-friendly log takes a text unless it is the one it took last.
    void userFriendlyLog_data()
    {
        QTest::addColumn<QList<OptString>>("texts");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<OptString>("last");
        const OptString a("A\n"), b("B\n"), none;
        // Taking {A, A} shows A once. Taking {A, B, A} shows all three, because only the text
        // taken immediately before is compared.
        QTest::newRow("twice in a row") << QList<OptString>{a, a} << "A\n" << a;
        QTest::newRow("again after another") << QList<OptString>{a, b, a} << "A\nB\nA\n" << a;
        QTest::newRow("none after none") << QList<OptString>{none, none} << "" << none;
        // An empty text after A adds nothing to the view but still replaces the remembered last
        // text.
        QTest::newRow("none after a text") << QList<OptString>{a, none} << "A\n" << none;
    }

    void userFriendlyLog()
    {
        QFETCH(QList<OptString>, texts);
        QFETCH(QString, shown);
        QFETCH(OptString, last);
        TessalineLoginViewController login;
        QTextEdit view;
        // The log view is reached through a global pointer, which is cleared again before the view
        // goes out of scope.
        g_logTextView = &view;
        // Clearing the remembered text means a previous test's last entry cannot suppress this
        // test's first one.
        lastPrint.reset();
        for (const OptString& text : texts)
            login.addToLogUserFriendly(text);
        QCoreApplication::processEvents();
        QCOMPARE(view.toPlainText(), shown);
        QCOMPARE(lastPrint, last);
        g_logTextView = nullptr;
        lastPrint.reset();
    }

    // The navigation buttons follow the upgrade.
    void navigationButtonsFollowTheUpgrade_data()
    {
        QTest::addColumn<bool>("upgrading");
        QTest::newRow("upgrade in progress") << true;
        QTest::newRow("no upgrade") << false;
    }

    void navigationButtonsFollowTheUpgrade()
    {
        QFETCH(bool, upgrading);
        TessalineLoginViewController login;
        // Every button is first put in the opposite state to the expected one, so the call has to
        // change each of them.
        for (QPushButton* button : {login.btReviewChanges.data(), login.btViewHistory.data(), login.btNeedHelp.data(),
                                    login.btSignOut.data()})
            button->setEnabled(upgrading);
        login.btReviewChanges->setHidden(!upgrading);
        g_upgradeInProgress = upgrading;
        login.enableDisableNavigationButtonsDuringOrAfterUpgradeProcess();
        for (QPushButton* button : {login.btReviewChanges.data(), login.btViewHistory.data(), login.btNeedHelp.data(),
                                    login.btSignOut.data()})
            QVERIFY2(button->isEnabled() == !upgrading, qPrintable(button->objectName()));
        // The review-changes button is hidden while an upgrade runs and visible otherwise.
        QCOMPARE(login.btReviewChanges->isHidden(), upgrading);
    }

    // The forgot-user-name screen opens only online; offline the sign-in screen stays and the
    // status line goes.
    void forgotUserNameOpensOnline_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }

    void forgotUserNameOpensOnline()
    {
        QFETCH(bool, online);
        Shown shown;
        TessalineLoginViewController& login = *shown.login;
        // The status line starts shown with a text, so the test can prove that both the online and
        // the offline path hide it.
        login.statusTextField->setText(QStringLiteral("No internet connection."));
        login.statusTextField->show();
        g_internet = online;
        login.btForgotUserName_ViewSignIn->click();
        QCoreApplication::processEvents();
        // The new controller starts on the sign-in screen. Only with the internet flag set does
        // the click move it to the forgot-user-name screen.
        QTRY_COMPARE(login.viewMain->currentWidget(), online ? login.viewForgotUsername.data() : login.viewSignIn.data());
        QVERIFY(login.statusTextField->isHidden());
        WINDOW_CHECK(&shown.window, "forgot user name pressed");
    }
};

QTEST_MAIN(TestLoginPresenters)
#include "tst_login_presenters.moc"
