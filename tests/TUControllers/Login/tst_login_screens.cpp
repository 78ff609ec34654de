#include "LoginWindowFixture.h"

#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "platform/Clock.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace LoginWindowFixture;

// The login window's screens that no path of the application shows: what each shows when the
// switcher brings it, the OK buttons that lead back to the welcome screen, which controls may
// be used with and without a transmitter, and the slide of a new window content.

namespace {

// A button of a class of its own: the enabling rules leave it alone.
class CustomCursorButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};

// The texts of the visible labels, buttons and check boxes of a screen.
QStringList shownTexts(const QWidget* screen)
{
    QStringList texts;
    for (const QWidget* widget : screen->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(screen))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts << label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts << button->text();
    }
    return texts;
}

QPushButton* button(const QWidget* screen, const QString& name)
{
    return screen->findChild<QPushButton*>(name);
}

} // namespace

class TestLoginScreens : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    void init()
    {
        g_upgradeUnavailableReason = QStringLiteral("Your transmitter runs the newest firmware.");
        g_upgradeStartTime = 1234;
        g_upgradeInProgress = false;
        g_internet = true;
        g_authenticated = false;
        g_upgradeAvailable = false;
        g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis = false;
        g_TxIsPhysicallyConnectedToUsb = false;
        QuizQuestion question;
        Quizzes = {Quiz{}};
        Quizzes.first().QuizQuestions = {question, question, question};
    }
    void cleanup() { Clock::useRealTime(); }

    // Each screen as the switcher shows it: its texts with the serial numbers put in, and
    // nothing cut or overlapping.
    void screensShowTheirTexts_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("welcome") << "viewWelcomeAfterSignIn"
                                 << QStringList{"Your Tessaline transmitter SN 4712 is connected. Check whether a "
                                                "firmware upgrade is available for it.",
                                                "Check for Update"};
        QTest::newRow("review changes")
            << "viewReviewChanges"
            << QStringList{"Review the firmware changes for your transmitter 4711 before you upgrade it.",
                           "I have reviewed the changes", "Next", "Start Transmitter Upgrade", "Print"};
        QTest::newRow("too many attempts")
            << "viewQuizTooManyAttempts"
            << QStringList{"You have used all your quiz attempts. Please contact customer support.", "OK"};
        QTest::newRow("restart quiz") << "viewRestartQuiz"
                                      << QStringList{"Your quiz answers for your transmitter SN 4712 are saved. Restart "
                                                     "the quiz when you are ready.",
                                                     "Restart Quiz"};
        QTest::newRow("up to date") << "viewFirmwareUpToDate"
                                    << QStringList{"There are no upgrades available for transmitter SN 4711 \n Your "
                                                   "transmitter runs the newest firmware.",
                                                   "OK"};
        QTest::newRow("not active") << "viewTxNotActive"
                                    << QStringList{"The connected transmitter (4711) is not the transmitter linked to "
                                                   "your account (4712).",
                                                   "OK"};
        QTest::newRow("start quiz") << "viewStartQuiz"
                                    << QStringList{"There are 3 questions in this quiz. The estimated time to complete "
                                                   "this quiz is 10 minutes.",
                                                   "Start Quiz"};
        QTest::newRow("no update") << "viewNoUpdateAvailable"
                                   << QStringList{"There is no firmware upgrade available for your transmitter at this "
                                                  "time.",
                                                  "OK"};
        QTest::newRow("progress") << "viewProgressBar"
                                  << QStringList{"Upgrading your transmitter. Do not disconnect it.", "0%", "100%"};
        QTest::newRow("connect") << "viewConnectUsb" << QStringList{"Connect Your Transmitter", "Next"};
        QTest::newRow("checking") << "viewWaitWhileWeCheck" << QStringList{"Please wait while we check your transmitter…"};
        QTest::newRow("validating") << "viewWaitWhileWeValidateSignOn"
                                    << QStringList{"Please wait while we validate your sign-in…"};
        QTest::newRow("upgrading") << "viewFirmwareUpgradeProgressing" << QStringList{"Upgrade in Progress"};
        QTest::newRow("after upgrade") << "viewAfterUpgrade" << QStringList{"Sign out to finish.", "Sign Out"};
        QTest::newRow("resume") << "viewResumeQuizWelcome"
                                << QStringList{"You may finish the quiz you previously started.", "Resume Quiz"};
        QTest::newRow("passed") << "viewQuizSuccessful" << QStringList{"Quiz Complete!", "OK"};
        QTest::newRow("failed") << "viewQuizFailed"
                                << QStringList{"Sorry! All questions must be answered correctly and completely.",
                                               "Try Again", "Save and Continue Later"};
    }
    void screensShowTheirTexts()
    {
        QFETCH(QString, screen);
        QFETCH(QStringList, texts);
        LoginWindow shown;
        QVERIFY2(shown.ok(), qPrintable(shown.sim->error()));
        auto* view = shown.login->viewMain->findChild<QWidget*>(screen, Qt::FindDirectChildrenOnly);
        QVERIFY(view);
        shown.login->displayMainView(view);
        QCOMPARE(g_currentView.data(), view);  // recorded at the call, before the switch
        QVERIFY(settle());
        QCOMPARE(shown.shown(), view);
        const QStringList onScreen = shownTexts(view);
        for (const QString& text : texts)
            QVERIFY2(onScreen.contains(text), qPrintable(text + QStringLiteral(" not in ") + onScreen.join(QStringLiteral(" | "))));
        WINDOW_CHECK(&shown.window, screen);
    }

    // What the switcher prepares, and what it leaves: the review screen once titled keeps its
    // title, its box and start button start over; only the sign-in form keeps a password.
    void preparationsOnEveryShowing()
    {
        LoginWindow shown;
        QVERIFY2(shown.ok(), qPrintable(shown.sim->error()));
        TessalineLoginViewController& login = *shown.login;
        login.checkReviewChanges->setChecked(true);
        login.displayMainView(login.viewReviewChanges);
        QVERIFY(settle());
        QVERIFY(!login.checkReviewChanges->isChecked());
        QVERIFY(!login.startTransmitterUpdateBtn->isEnabled());
        QVERIFY(login.btReviewChanges->isVisible());
        g_deviceIDFromTx = QStringLiteral("5000");
        login.displayMainView(login.viewReviewChanges);
        QVERIFY(settle());
        QVERIFY(login.viewReviewChangesTitle->text().contains(u"transmitter 4711 "));

        login.tfPasswordSecure->setText(QStringLiteral("secret"));
        login.displayMainView(login.viewSignIn);
        QVERIFY(settle());
        QCOMPARE(login.tfPasswordSecure->text(), u"secret"_qs);
        QVERIFY(login.viewNavigation->isHidden());
        login.displayMainView(login.viewWelcomeAfterSignIn);
        QVERIFY(settle());
        QVERIFY(login.tfPasswordSecure->text().isEmpty());
        // The navigation bar comes with the welcome screen only.
        QVERIFY(login.viewNavigation->isVisible());
        // The welcome screen ends a running upgrade's start time and names the cloud's serial once.
        QCOMPARE(g_upgradeStartTime, OptInt(0));
        login.displayMainView(login.viewWelcomeAfterSignIn);
        QVERIFY(settle());
        QCOMPARE(login.lbInstruction->text().count(u"4712"), 1);

        // The update error ends the run: its start time, and history, help and sign-out usable again.
        g_upgradeStartTime = 1234;
        for (QPushButton* navigation : {login.btViewHistory.data(), login.btNeedHelp.data(), login.btSignOut.data()})
            navigation->setEnabled(false);
        login.displayMainView(login.viewUpdateError);
        QVERIFY(settle());
        QCOMPARE(g_upgradeStartTime, OptInt(0));
        for (QPushButton* navigation : {login.btViewHistory.data(), login.btNeedHelp.data(), login.btSignOut.data()})
            QVERIFY2(navigation->isEnabled(), qPrintable(navigation->objectName()));
    }

    // A hand-over that cannot take place (the login window is in no application window) leaves
    // the login window as it is, with the signed-in header on view and no review button.
    void handOverWithoutAWindowShowsTheSignedInHeader()
    {
        TessalineLoginViewController login;
        login.moveUI();
        login.btReviewChanges->setEnabled(true);
        login.btReviewChanges->show();
        QVERIFY(settle());
        QVERIFY(!login.lblLoggedInUser->isVisibleTo(&login) && !login.btSignOut->isVisibleTo(&login));

        login.UiAfterLogIn();
        QVERIFY(settle());
        for (QWidget* header : QList<QWidget*>{login.lbYourTessalineCGMSystem, login.lbActiveTransmitterSn,
                                               login.lbActiveTransmitterSnValue, login.lbCurrentTransmitterVer,
                                               login.lbCurrentTransmitterVerValue, login.lbTessalineMobileAppSoftwareVer,
                                               login.lbTessalineMobileAppSoftwareVerValue, login.lblLoggedInUser,
                                               login.lblLoggedInUserValue, login.btSignOut, login.btViewHistory})
            QVERIFY2(header->isVisibleTo(&login), qPrintable(header->objectName()));
        QVERIFY(!login.btReviewChanges->isVisibleTo(&login) && !login.btReviewChanges->isEnabled());
        QCOMPARE(login.viewMain->currentWidget(), login.viewSignIn.data());
    }

    // The transmitter-not-active screen audits and words its text only while the transmitter's
    // serial is known; otherwise it shows what it showed before.
    void notActiveNeedsTheTransmittersSerial_data()
    {
        QTest::addColumn<bool>("serialKnown");
        QTest::newRow("serial known") << true;
        QTest::newRow("no serial") << false;
    }
    void notActiveNeedsTheTransmittersSerial()
    {
        QFETCH(bool, serialKnown);
        LoginWindow shown;
        QVERIFY2(shown.ok(), qPrintable(shown.sim->error()));
        if (!serialKnown)
            g_deviceIDFromTx.reset();
        shown.login->txNotActiveTextField->setText(QStringLiteral("earlier text"));
        shown.login->displayMainView(shown.login->viewTxNotActive);
        QVERIFY(settle());
        QCOMPARE(shown.shown(), shown.login->viewTxNotActive.data());
        QCOMPARE(shown.audits(), serialKnown ? QStringList{u"5000023/1"_qs} : QStringList{});
        QCOMPARE(shown.login->txNotActiveTextField->text() == u"earlier text", !serialKnown);
        QCOMPARE(logText().contains("Transmitter serial number differs from the cloud record."), serialKnown);
    }

    // The OK buttons of the three screens that say why nothing is upgraded lead back to the
    // welcome screen, online only.
    void okButtonsLeadToTheWelcomeScreen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<bool>("online");
        for (bool online : {true, false}) {
            const char* state = online ? "online" : "offline";
            QTest::addRow("no update, %s", state) << "viewNoUpdateAvailable" << "btOkFromViewNoUpdaetAvailable" << online;
            QTest::addRow("not active, %s", state) << "viewTxNotActive" << "btOk_ViewTxNotActive" << online;
            QTest::addRow("up to date, %s", state) << "viewFirmwareUpToDate" << "btOk_ViewFirmwareUpToDate" << online;
        }
    }
    void okButtonsLeadToTheWelcomeScreen()
    {
        QFETCH(QString, screen);
        QFETCH(QString, ok);
        QFETCH(bool, online);
        LoginWindow shown;
        QVERIFY2(shown.ok(), qPrintable(shown.sim->error()));
        auto* view = shown.login->viewMain->findChild<QWidget*>(screen, Qt::FindDirectChildrenOnly);
        shown.login->displayMainView(view);
        QVERIFY(settle());
        g_internet = online;
        button(view, ok)->click();
        QVERIFY(settle());
        QCOMPARE(shown.shown(), online ? shown.login->viewWelcomeAfterSignIn.data() : view);
        WINDOW_CHECK(&shown.window, screen + QStringLiteral(" OK"));
    }

    void reviewCheckBoxEnablesTheStart()
    {
        LoginWindow shown;
        QVERIFY2(shown.ok(), qPrintable(shown.sim->error()));
        TessalineLoginViewController& login = *shown.login;
        login.displayMainView(login.viewReviewChanges);
        QVERIFY(settle());
        login.checkReviewChanges->click();
        QVERIFY(login.startTransmitterUpdateBtn->isEnabled());
        login.checkReviewChanges->click();
        QVERIFY(!login.startTransmitterUpdateBtn->isEnabled());
        login.checkReviewChanges->setTristate(true);
        login.checkReviewChanges->setCheckState(Qt::PartiallyChecked);
        login.reviewChangesCheckClicked();
        QVERIFY(!login.startTransmitterUpdateBtn->isEnabled());
    }

    // Which controls may be used follows whether a transmitter was read over USB; the sign-in
    // form stays usable without one, and a button of its own class keeps its state.
    void controlsFollowTheTransmitter_data()
    {
        QTest::addColumn<bool>("transmitterRead");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("upgradeAvailable");
        QTest::newRow("no transmitter") << false << false << true;
        QTest::newRow("transmitter, not signed in") << true << false << false;
        QTest::newRow("transmitter, signed in") << true << true << true;
    }
    void controlsFollowTheTransmitter()
    {
        QFETCH(bool, transmitterRead);
        QFETCH(bool, signedIn);
        QFETCH(bool, upgradeAvailable);
        LoginWindow shown;
        QVERIFY2(shown.ok(), qPrintable(shown.sim->error()));
        TessalineLoginViewController& login = *shown.login;
        auto* custom = new CustomCursorButton(QStringLiteral("Custom"), login.viewConnectUsb);
        custom->setEnabled(!transmitterRead);
        auto* previous = new QPushButton(QStringLiteral("Review Previous Changes"), login.viewQuizSuccessful);
        login.btCheckForUpdateFromWelcomeView->setEnabled(true);
        login.btSignIn->setEnabled(false);
        login.startTransmitterUpdateBtn->setEnabled(false);
        g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis = transmitterRead;
        g_TxIsPhysicallyConnectedToUsb = false;
        g_authenticated = signedIn;
        g_upgradeAvailable = upgradeAvailable;

        login.showUiBasedOnTxConnectionToUsbStatus();
        QVERIFY(settle());
        QCOMPARE(login.btNextFromViewConnectUsb->isEnabled(), transmitterRead);
        QCOMPARE(login.quizQuestion->isEnabled(), transmitterRead);
        QCOMPARE(login.incorrectAnswerTextField->isEnabled(), transmitterRead);
        QCOMPARE(custom->isEnabled(), !transmitterRead);  // untouched either way
        QCOMPARE(previous->isEnabled(), transmitterRead ? upgradeAvailable : false);
        QVERIFY(login.btCheckForUpdateFromWelcomeView->isEnabled());
        QCOMPARE(login.btSignIn->isEnabled(), false);  // the sign-in form's own gate holds it
        QVERIFY(login.startTransmitterUpdateBtn->isEnabled());
        QCOMPARE(g_TxIsPhysicallyConnectedToUsb, transmitterRead);
        QCOMPARE(shown.cloud().requestCount("/api/pel/GetPelAuditHistory"), signedIn ? 1 : 0);
        if (!transmitterRead)
            QVERIFY(login.btReviewChanges->isHidden());

        // The update error screen is never switched off.
        login.btRetry_ViewUpdateError->setEnabled(true);
        login.startTransmitterUpdateBtn->setEnabled(false);
        login.disableAllButtons(login.viewUpdateError);
        QVERIFY(login.btRetry_ViewUpdateError->isEnabled());
        QVERIFY(!login.startTransmitterUpdateBtn->isEnabled());
    }

    // The start state: the sign-in form the one screen shown, the review button hidden; offline
    // the flag is held false.
    void startStateLeavesTheSignInForm_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }
    void startStateLeavesTheSignInForm()
    {
        QFETCH(bool, online);
        LoginWindow shown;
        QVERIFY2(shown.ok(), qPrintable(shown.sim->error()));
        shown.login->displayMainView(shown.login->viewWelcomeAfterSignIn);
        shown.login->displayMainView(shown.login->viewReviewChanges);
        shown.login->lblLoggedInUser->show();
        QVERIFY(settle());
        g_internet = online;
        shown.login->moveUI();
        g_internet = true;  // the network monitor's word in between does not undo the offline state
        QVERIFY(settle());
        QCOMPARE(shown.shown(), shown.login->viewSignIn.data());
        QVERIFY(shown.login->btReviewChanges->isHidden());
        QVERIFY(shown.login->viewNavigation->isHidden());
        QVERIFY(shown.login->lblLoggedInUser->isHidden());
        QCOMPARE(g_internet, online);
        WINDOW_CHECK(&shown.window, "start state");
    }

    // A new content slides in from the right over one second of the app clock; the login window
    // lives on, hidden.
    void contentSlidesInOnTheAppClock()
    {
        LoginWindow shown;
        QVERIFY2(shown.ok(), qPrintable(shown.sim->error()));
        Clock::useManualTime();
        auto* next = new QWidget;
        shown.login->animateTransition(next);
        QCOMPARE(shown.window.contentViewController(), next);
        const int width = next->width();
        QVERIFY(width > 0);
        QCOMPARE(next->x(), width);
        Clock::advance(std::chrono::milliseconds(496));
        QVERIFY(qAbs(next->x() - width / 2) <= width / 50);
        Clock::advance(std::chrono::milliseconds(520));
        QCOMPARE(next->x(), 0);
        QVERIFY(shown.login);
        QVERIFY(shown.login->isHidden());
    }

    // The direct switches push the screen they show in from their side over 0.4 s of the app
    // clock; it then fills the window's screen area again. The sign-in form's links work from
    // the first frame on, before the start-up has built the other screens.
    void directSwitchesPushTheirScreenIn_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QPoint>("side");
        QTest::addColumn<bool>("beforeStartUp");
        QTest::newRow("licence accepted") << "viewEula" << "btAccept_ViewEula" << "viewSignIn" << QPoint(1, 0) << false;
        QTest::newRow("trouble signing in")
            << "viewSignIn" << "btForgotPassword_ViewSignIn" << "viewForgotPassword" << QPoint(0, 1) << false;
        QTest::newRow("trouble signing in before the start-up")
            << "viewSignIn" << "btForgotPassword_ViewSignIn" << "viewForgotPassword" << QPoint(0, 1) << true;
        QTest::newRow("back from forgot password")
            << "viewForgotPassword" << "btBack_ViewForgotPassword" << "viewSignIn" << QPoint(0, -1) << false;
    }
    void directSwitchesPushTheirScreenIn()
    {
        QFETCH(QString, from);
        QFETCH(QString, action);
        QFETCH(QString, screen);
        QFETCH(QPoint, side);
        QFETCH(bool, beforeStartUp);
        using Screens = TessalineLoginViewController::Screens;
        LoginWindow shown(beforeStartUp ? Screens::firstFrame : Screens::all);
        QVERIFY2(shown.ok(), qPrintable(shown.sim->error()));
        shown.login->displayMainView(shown.login->viewMain->findChild<QWidget*>(from, Qt::FindDirectChildrenOnly));
        QVERIFY(settle());
        auto* clicked = shown.login->findChild<QPushButton*>(action);
        Clock::useManualTime();
        auto* view = shown.login->viewMain->findChild<QWidget*>(screen, Qt::FindDirectChildrenOnly);
        QVERIFY(view);
        // A page fills the screen area once shown; one never shown yet has no size of its own.
        const QPoint home(0, 0);
        const QSize area = shown.login->viewMain->size();
        const QPoint full(side.x() * area.width(), side.y() * area.height());
        clicked->click();
        QVERIFY(settle());
        QCOMPARE(shown.shown(), view);
        QCOMPARE(view->pos(), home + full);
        Clock::advance(std::chrono::milliseconds(208));
        QVERIFY((view->pos() - (home + full / 2)).manhattanLength() <= area.height() / 20);
        Clock::advance(std::chrono::milliseconds(208));
        QCOMPARE(view->pos(), home);
        WINDOW_CHECK(&shown.window, action);
    }

    // Once the programmer tool is in place: the quiz starts at its first question, the upgrade
    // bar is reset and no download screen is left.
    void afterTheProgrammerToolIsInPlace()
    {
        LoginWindow shown;
        QVERIFY2(shown.ok(), qPrintable(shown.sim->error()));
        currentQuizQuestionIndex = 4;
        shown.login->progressBar->setRange(0, 10);
        shown.login->progressBar->setValue(7);
        shown.login->displayMainView(shown.login->viewStmDownload);
        QVERIFY(settle());
        shown.login->displayMainView(shown.login->viewSignIn);
        shown.login->viewDidLoadAfterSTMInstallation();
        QCOMPARE(currentQuizQuestionIndex, OptInt(0));
        QVERIFY(settle());
        QCOMPARE(shown.login->progressBar->minimum(), 0);
        QCOMPARE(shown.login->progressBar->maximum(), 100);
        QCOMPARE(shown.login->progressBar->value(), 0);
        QVERIFY(shown.login->viewStmDownload->isHidden());
    }

    void printOpensThePrintPanel()
    {
        LoginWindow shown;
        QVERIFY2(shown.ok(), qPrintable(shown.sim->error()));
        shown.login->displayMainView(shown.login->viewReviewChanges);
        QVERIFY(settle());
        button(shown.login->viewReviewChanges, u"btPrint_ViewReviewChanges"_qs)->click();
        auto* panel = shown.login->findChild<QPrintDialog*>(u"printReviewChanges"_qs);
        QVERIFY(panel);
        QTRY_VERIFY(panel->isVisible());
        panel->reject();
        QTRY_VERIFY(!shown.login->findChild<QPrintDialog*>(u"printReviewChanges"_qs));
    }
};

QTEST_MAIN(TestLoginScreens)
#include "tst_login_screens.moc"
