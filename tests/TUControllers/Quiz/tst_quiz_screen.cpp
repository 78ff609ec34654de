#include "DrawnTitle.h"
#include "ScreenshotSupport.h"
#include "QuizTestFixture.h"
#include "../UpgradeCheck/UpgradeCheckFixture.h"
#include "SimUpgrade.h"

#include "TUAppdelegate/SceneRegistry.h"
#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/Upgrade/TessalineCheckForUpgradesViewController.h"
#include "TUControllers/Quiz/QuizAnswers.h"
#include "TUControllers/Quiz/QuizTrackerQueue.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUControllers/WindowShell/ShellHomeScreen.h"
#include "TUControllers/WindowShell/TessalineSplitViewController.h"
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "TUExtensions/PushTransition.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/AppUserDefaultFile.h"
#include "TUHelpers/CloudSession/CloudRequest.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

using namespace CloudClientFixture;
using namespace QuizTestFixture;
using cloudsim::Control;

// The quiz screen against the simulator: what a click records and writes, the order of the
// tracker's requests, the submission as the cloud reads it, what each kind of reply does,
// the retry and the way out. The simulator's quiz 7 is a checkbox question (31: 112 and 115
// right, 113 wrong), a true-or-false question (40: 120 right) and a radio question (44: 130
// right); its tracker starts with 112 and 115 saved.

namespace {

// When the cloud's upgrade offer is read again, as the home screen reads it for a transmitter
// plugged in again on another version, around a quiz opened from the upgrade check screen.
enum class OfferRead {
    same,                 // after the pass, the cloud answers as before
    otherAfterThePass,    // after the pass, the offer is the next version, whose quiz nobody took
    otherDuringTheQuiz,   // that other offer, read while the questions are answered
    otherWhileSaved,      // that other offer, read while the quiz is saved for later, then resumed
    failedAfterThePass,   // after the pass, the read fails; the cloud answers as before next time
};

} // namespace

Q_DECLARE_METATYPE(Control)
Q_DECLARE_METATYPE(QList<StructQuizChoicesSubmit>)
Q_DECLARE_METATYPE(OfferRead)

namespace {

const QByteArray kSubmit = "/api/quiz/SubmitQuizResults";
const QByteArray kTrackerRead = "/api/QUIZ/GetUserQuizTracker";
const QByteArray kTrackerWrite = "/api/QUIZ/SetUserQuizTracker";

QString header(TessalineQuizViewController* quiz)
{
    return quiz->labelQuestionsTitle->text();
}

// The tracker requests the simulator received under this bearer token.
int trackerRequestsOf(cloudsim::CloudSim& sim, const QByteArray& path, const QString& token)
{
    int count = 0;
    for (const cloudsim::Request& request : sim.requests(path))
        if (request.header("Authorization") == "Bearer " + token.toUtf8())
            ++count;
    return count;
}

// Lets a third of a slide pass on the app clock, once the cloud has answered and the layouts
// are done: a view that slides is then on its way.
bool partOfASlide()
{
    if (!settle())
        return false;
    Clock::advance(std::chrono::milliseconds(PushTransition::kDurationMs / 3));
    return true;
}

// Lets every slide run to its end on the app clock.
void passTheSlides()
{
    QCoreApplication::processEvents();
    Clock::advance(std::chrono::milliseconds(PushTransition::kDurationMs + 100));
    QCoreApplication::processEvents();
}

// A window the user signs out of: the home screen's "Log out", its question answered "Log
// out", or the login window's own sign-out, its question answered "Yes".
struct SignOutWindow
{
    KeyCaptureWindow window;
    QPointer<ShellHomeScreen> home;
    QPointer<TessalineLoginViewController> login;

    bool signOut(bool fromHomeScreen)
    {
        if (fromHomeScreen)
            window.setContentViewController(home = new ShellHomeScreen);
        else
            window.setContentViewController(login = new TessalineLoginViewController);
        window.show();
        if (login) {
            login->signOutOrStaySgignIn(true);
            return true;
        }
        home->buttonLogout->click();
        for (TessalineCustomAlertView* shown : home->findChildren<TessalineCustomAlertView*>()) {
            if (shown->firstButton->text() == u"Log out") {
                shown->firstButton->click();
                return true;
            }
        }
        return false;
    }

    // Signed out, the window showing the sign-in form again.
    bool signInFormBack() const
    {
        const QWidget* shown = window.contentViewController();
        if (g_accessToken || !QuizChoices.isEmpty() || !shown || !shown->isVisible())
            return false;
        if (login)
            return shown == login && login->viewMain->currentWidget() == login->viewSignIn.data()
                && login->lblLoggedInUserValue->text() == u"N/A";
        return shown->objectName() == u"LoginViewController";
    }

    // The sheets on show over the screen the window shows, as "header: message".
    QStringList sheetsShown() const
    {
        QStringList shown;
        for (const TessalineCustomAlertView* sheet : window.findChildren<TessalineCustomAlertView*>())
            if (sheet->isVisible() && sheet->parentWidget() == window.contentViewController())
                shown << sheet->labelHeaderPrimary->text() + u": "_qs + sheet->labelAlertText->text();
        return shown;
    }
};

} // namespace

class TestQuizScreen : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;
    std::unique_ptr<CloudSimFixture> m_sim;

    cloudsim::CloudSim& sim() { return m_sim->sim(); }

    // Answers the question on screen with these choices (clicked in this order) and moves on.
    bool answerAndNext(TessalineQuizViewController* quiz, const QList<qint64>& choices)
    {
        for (qint64 choice : choices)
            if (!click(quiz, choice))
                return false;
        quiz->buttonNext->click();
        return settle();
    }

    // The questions of quiz 7 answered as given (the checkbox question's saved 112 and 115
    // are taken back first) and handed in.
    bool takeQuiz(TessalineQuizViewController* quiz, const QList<qint64>& q31, qint64 q40, qint64 q44)
    {
        for (qint64 saved : checkedChoices(quiz))
            click(quiz, saved);
        return answerAndNext(quiz, q31) && answerAndNext(quiz, {q40}) && answerAndNext(quiz, {q44});
    }

    // The first question as saved, 120 and 130 chosen on the others: one Next from handing in.
    bool answerAllButTheLastNext(TessalineQuizViewController* quiz)
    {
        return settle() && answerAndNext(quiz, {}) && answerAndNext(quiz, {120}) && click(quiz, 130) && settle();
    }

    // The application's screens, with a stand-in for the login window a sign-out puts in the
    // window (its start-up is not what these tests are about).
    static void registerScenesForSignOut()
    {
        SceneRegistry::registerScenes();
        Storyboard::registerScene(u"LoginViewController"_qs, [](QWidget* parent) {
            auto* next = new QWidget(parent);
            next->setObjectName(u"LoginViewController"_qs);
            return next;
        });
    }

private slots:
    void init()
    {
        m_sim = std::make_unique<CloudSimFixture>();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        pointAt(sim());
        Quizzes = simQuiz(sim());
        QCOMPARE(Quizzes.size(), 1);
        QuizChoices.clear();
        QuizResult.clear();
        GetUserQuizTracker.clear();
        g_quizFailAttempts = 0;
        g_resumeQuiz = false;
        g_deviceID = QStringLiteral("4711");
        g_fullVersionFromTxForAudit = QStringLiteral("2.3.9");
        // What an audit record is made from.
        g_deviceIDFromTx = QStringLiteral("4711");
        g_deviceIDFromCloud = QStringLiteral("4711");
        g_fullVersionFromTx = QStringLiteral("2.3.9");
        UserFirmwareInfo = simUser();
        UserFirmwareInfo->firmwareID = QStringLiteral("12");
    }

    void cleanup()
    {
        QVERIFY(settle());
        CloudRequest::setTimeoutForTesting(0);
        Clock::useRealTime();
        m_sim.reset();
    }

    void recordingRules_data()
    {
        using Q = QuizAnswers::QuizType;
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<StructQuizChoicesSubmit>>("clicks");  // questiontypeid -1: a take-back
        QTest::addColumn<QList<qint64>>("recorded");
        QTest::newRow("radio: a change of mind keeps the latest")
            << int(Q::radio) << QList<StructQuizChoicesSubmit>{{44, 130, 2}, {44, 131, 2}} << QList<qint64>{131};
        QTest::newRow("radio: clicked again, once, at the end")
            << int(Q::radio) << QList<StructQuizChoicesSubmit>{{40, 120, 3}, {44, 130, 2}, {40, 120, 3}}
            << QList<qint64>{130, 120};
        QTest::newRow("checkbox: two on") << int(Q::multiCheckbox)
                                          << QList<StructQuizChoicesSubmit>{{31, 112, 1}, {31, 115, 1}}
                                          << QList<qint64>{112, 115};
        QTest::newRow("checkbox: the first taken back")
            << int(Q::multiCheckbox) << QList<StructQuizChoicesSubmit>{{31, 112, 1}, {31, 115, 1}, {31, 112, -1}}
            << QList<qint64>{115};
        QTest::newRow("checkbox: on again goes to the end")
            << int(Q::multiCheckbox) << QList<StructQuizChoicesSubmit>{{31, 112, 1}, {31, 115, 1}, {31, 112, 1}}
            << QList<qint64>{115, 112};
    }

    void recordingRules()
    {
        QFETCH(int, kind);
        QFETCH(QList<StructQuizChoicesSubmit>, clicks);
        QList<StructQuizChoicesSubmit> answers;
        for (StructQuizChoicesSubmit click : clicks) {
            const bool takeBack = click.questiontypeid < 0;
            click.questiontypeid = std::abs(click.questiontypeid);
            QuizAnswers::recordChoice(answers, QuizAnswers::QuizType(kind), click, takeBack);
        }
        QList<qint64> ids;
        for (const auto& answer : answers)
            ids << answer.choiceid;
        QTEST(ids, "recorded");
    }

    void trackerText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("none") << "[]" << QList<qint64>{};
        QTest::newRow("as written") << R"([{"ChoiceID":12},{"ChoiceID":15}])" << QList<qint64>{12, 15};
        QTest::newRow("login window's form") << "[{ChoiceID:112},{ChoiceID:115}]" << QList<qint64>{112, 115};
        QTest::newRow("blanks and signs") << R"([{ "ChoiceID" : -7 }, { "ChoiceID":	+8}])" << QList<qint64>{-7, 8};
        QTest::newRow("empty") << "" << QList<qint64>{};
        QTest::newRow("one character") << "[" << QList<qint64>{};
        QTest::newRow("beyond 64 bits") << R"([{"ChoiceID":99999999999999999999},{"ChoiceID":3}])"
                                        << QList<qint64>{3};
        QTest::newRow("text values") << R"([{"ChoiceID":"12"}])" << QList<qint64>{};
    }

    void trackerText()
    {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, ids);
        QCOMPARE(QuizAnswers::convertStringToArrayOfDictionaries(text), ids);
        // What the screen writes reads back as the same choices.
        QList<StructQuizChoicesSubmit> answers;
        for (qint64 id : ids)
            answers.append({1, id, 1});
        QCOMPARE(QuizAnswers::convertStringToArrayOfDictionaries(quizTrackerChoiceSelectionJSON(answers)), ids);
    }

    // Drawn from the tracker, clicked, written back whole: the tracker holds exactly the marks.
    void clicksAreWrittenWhole()
    {
        Host host;
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(quiz);
        QVERIFY(settle());
        QCOMPARE(header(quiz), u"Question 1 of 3"_qs);
        QVERIFY(quiz->viewMultipleCheckboxQuestion->isVisibleTo(quiz));
        QCOMPARE(checkedChoices(quiz), (QList<qint64>{112, 115}));
        QCOMPARE(recordedChoiceIds(), (QList<qint64>{112, 115}));
        QCOMPARE(sim().requestCount(kTrackerWrite), 0);  // drawing records, it does not write

        QVERIFY(click(quiz, 112));  // taken back
        QVERIFY(settle());
        QCOMPARE(checkedChoices(quiz), QList<qint64>{115});
        QCOMPARE(sim().lastRequest(kTrackerWrite).formValue(u"ChoiceSelectionJSON"_qs),
                 std::optional(uR"([{"ChoiceID":115}])"_qs));

        quiz->buttonNext->click();
        QVERIFY(settle());
        QCOMPARE(header(quiz), u"Question 2 of 3"_qs);
        QVERIFY(quiz->viewRadioButtonQuestion->isVisibleTo(quiz));
        QVERIFY(!quiz->viewMultipleCheckboxQuestion->isVisibleTo(quiz));
        QVERIFY(quiz->buttonPrevious->isEnabled());
        QVERIFY(click(quiz, 120));
        QVERIFY(click(quiz, 121));
        QVERIFY(click(quiz, 121));  // clicked again: stays on
        QCOMPARE(checkedChoices(quiz), QList<qint64>{121});
        QVERIFY(settle());
        QCOMPARE(recordedChoiceIds(), (QList<qint64>{115, 121}));
        QCOMPARE(sim().lastRequest(kTrackerWrite).formValue(u"ChoiceSelectionJSON"_qs),
                 std::optional(uR"([{"ChoiceID":115},{"ChoiceID":121}])"_qs));

        // Back: the checkbox question comes up as the tracker now holds it.
        quiz->buttonPrevious->click();
        QVERIFY(settle());
        QCOMPARE(header(quiz), u"Question 1 of 3"_qs);
        QCOMPARE(checkedChoices(quiz), QList<qint64>{115});
        QVERIFY(!quiz->buttonPrevious->isEnabled());
    }

    // A read asked for after a click waits for the click's write, so a choice taken back
    // does not come back with the answers from before it.
    void readWaitsForWrite()
    {
        Host host;
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(settle());
        QCOMPARE(checkedChoices(quiz), (QList<qint64>{112, 115}));
        sim().clearRequests();
        sim().setControl("POST", kTrackerWrite, Control{.delayMs = 300, .times = 1});
        QVERIFY(click(quiz, 112));
        quiz->displayQuestion(true);  // the question drawn again while the write is under way
        QVERIFY(settle());
        QCOMPARE(checkedChoices(quiz), QList<qint64>{115});
        QCOMPARE(recordedChoiceIds(), QList<qint64>{115});
        const QList<cloudsim::Request> requests = sim().requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].path, kTrackerWrite);
        QCOMPARE(requests[1].path, kTrackerRead);
    }

    // A reply for an earlier question never draws over a later one; a reply that is no
    // tracker list restores nothing: only what was chosen here is on.
    void staleAndBadTrackerReplies()
    {
        sim().setControl("POST", kTrackerRead, Control{.body = "[{\"QuizID\":7}]", .times = 1});
        Host host;
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(settle());
        QCOMPARE(marks(quiz).size(), 3);
        QCOMPARE(checkedChoices(quiz), QList<qint64>{});
        QVERIFY(QuizChoices.isEmpty());

        QVERIFY(click(quiz, 113));
        quiz->buttonNext->click();
        quiz->buttonPrevious->click();
        quiz->buttonNext->click();
        QVERIFY(settle());
        QCOMPARE(header(quiz), u"Question 2 of 3"_qs);
        QVERIFY(quiz->viewRadioButtonQuestion->isVisibleTo(quiz));
        QVERIFY(!quiz->viewMultipleCheckboxQuestion->isVisibleTo(quiz));
        QCOMPARE(marks(quiz).size(), 2);
        QCOMPARE(checkedChoices(quiz), QList<qint64>{});
    }

    // Moving on while the tracker is busy: the question named in the header shows its own text
    // at once and no choice of the question left, and of the reads asked for meanwhile only
    // the newest display's goes out, after the write before it.
    void movingOnWhileTheTrackerIsBusy()
    {
        Host host;
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(settle());
        sim().clearRequests();
        sim().setControl("POST", kTrackerWrite, Control{.delayMs = 400, .times = 1});
        QVERIFY(click(quiz, 113));
        quiz->buttonNext->click();
        quiz->buttonPrevious->click();
        quiz->buttonNext->click();
        QCOMPARE(header(quiz), u"Question 2 of 3"_qs);
        QVERIFY(quiz->viewRadioButtonQuestion->isVisibleTo(quiz));
        QVERIFY(!quiz->viewMultipleCheckboxQuestion->isVisibleTo(quiz));
        QCOMPARE(quiz->viewRadioTitleLabel->text(),
                 u"Your sensor keeps reading glucose while the transmitter upgrades."_qs);
        QVERIFY(marks(quiz).isEmpty());

        QVERIFY(settle());
        const QList<cloudsim::Request> requests = sim().requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].path, kTrackerWrite);
        QCOMPARE(requests[1].path, kTrackerRead);
        QCOMPARE(marks(quiz).size(), 2);
        QVERIFY(click(quiz, 120));
        QVERIFY(settle());
        QCOMPARE(sim().requestCount(kTrackerWrite), 2);
    }

    // A read for a question the user has left does not hold the next one's, even when the
    // cloud never answers it.
    void aReadLeftBehindHoldsNothing()
    {
        Host host;
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(settle());
        Clock::useManualTime();
        CloudRequest::setTimeoutForTesting(500);
        sim().clearRequests();
        sim().setControl("POST", kTrackerRead, Control{.silent = true, .times = 1});
        quiz->buttonNext->click();
        QTRY_COMPARE(sim().requestCount(kTrackerRead), 1);
        quiz->buttonPrevious->click();
        QTRY_COMPARE(marks(quiz).size(), 3);
        QCOMPARE(header(quiz), u"Question 1 of 3"_qs);
        QCOMPARE(checkedChoices(quiz), (QList<qint64>{112, 115}));
        Clock::advance(std::chrono::milliseconds(501));  // the unanswered read ends
        QVERIFY(settle());
        QCOMPARE(sim().requestCount(kTrackerRead), 2);
        QCOMPARE(checkedChoices(quiz), (QList<qint64>{112, 115}));
    }

    // A tracker write still waiting when its user signs out never goes out, under that user's
    // token or the next one's, and the next user's quiz does not wait behind it.
    void trackerRequestsEndWithTheirSignIn()
    {
        auto first = std::make_unique<Host>();
        TessalineQuizViewController* quiz = first->quiz;
        QVERIFY(settle());
        Clock::useManualTime();
        CloudRequest::setTimeoutForTesting(500);
        sim().clearRequests();
        sim().setControl("POST", kTrackerWrite, Control{.silent = true, .times = 1});
        QVERIFY(click(quiz, 112));  // on the wire, unanswered
        QVERIFY(click(quiz, 115));  // waits behind it
        QTRY_COMPARE(sim().requestCount(kTrackerWrite), 1);

        first.reset();
        TessalineCustomAlertView().resetGlobalVariables();
        const QString nextUser = QStringLiteral("token-of-the-next-user");
        g_accessToken = nextUser;
        g_fullVersionFromTxForAudit = QStringLiteral("2.3.9");
        Quizzes = simQuiz(sim());
        Host second;
        QTRY_COMPARE(trackerRequestsOf(sim(), kTrackerRead, nextUser), 1);
        QTRY_COMPARE(marks(second.quiz).size(), 3);
        Clock::advance(std::chrono::milliseconds(501));  // the first user's write ends unanswered
        QVERIFY(settle());
        QCOMPARE(sim().requestCount(kTrackerWrite), 1);
        QCOMPARE(trackerRequestsOf(sim(), kTrackerWrite, kToken), 1);
        QCOMPARE(trackerRequestsOf(sim(), kTrackerWrite, nextUser), 0);
        QCOMPARE(sim().lastRequest(kTrackerWrite).formValue(u"ChoiceSelectionJSON"_qs),
                 std::optional(uR"([{"ChoiceID":115}])"_qs));
    }

    // The sign-out's question promises that quiz progress is saved: the answers still on their
    // way go out first, under the user's own token, whichever sign-out it is. A read ahead of
    // them is given up; a write ahead of them is waited for, the newest answers following it;
    // a cloud that does not answer gets kProgressBeforeSignOut on the app clock, and then the
    // user is signed out all the same.
    void signOutSendsTheQuizProgressFirst_data()
    {
        QTest::addColumn<bool>("fromHomeScreen");  // else the login window's own sign-out
        QTest::addColumn<QByteArray>("aheadPath");  // the request on the wire ahead of the answers
        QTest::addColumn<Control>("aheadAnswer");
        for (const bool fromHomeScreen : {true, false}) {
            const char* path = fromHomeScreen ? "home screen's Log out" : "login window's sign-out";
            QTest::addRow("%s, behind a read", path) << fromHomeScreen << kTrackerRead << Control{.held = true, .times = 1};
            QTest::addRow("%s, behind a write", path) << fromHomeScreen << kTrackerWrite << Control{.held = true, .times = 1};
            QTest::addRow("%s, behind a write never answered", path)
                << fromHomeScreen << kTrackerWrite << Control{.silent = true, .times = 1};
        }
    }

    void signOutSendsTheQuizProgressFirst()
    {
        QFETCH(bool, fromHomeScreen);
        QFETCH(QByteArray, aheadPath);
        QFETCH(Control, aheadAnswer);
        registerScenesForSignOut();
        Host host;
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(settle());
        Clock::useManualTime();
        // Longer than the sign-out waits, so that it is the sign-out's bound that ends the wait.
        CloudRequest::setTimeoutForTesting(30000);
        sim().clearRequests();
        sim().setControl("POST", aheadPath, aheadAnswer);
        // Ahead of the answers: another display's read, or the write of a click before.
        QObject otherDisplay;
        if (aheadPath == kTrackerRead)
            QuizTrackerQueue::shared().read({Quizzes.first().QuizID, u"2.3.9"_qs, u"4711"_qs}, &otherDisplay, {});
        else
            QVERIFY(click(quiz, 113));
        const QString ahead = quizTrackerChoiceSelectionJSON(QuizChoices);
        QTRY_COMPARE(sim().requestCount(aheadPath), 1);
        QVERIFY(click(quiz, aheadPath == kTrackerRead ? 113 : 112));
        const QString waiting = quizTrackerChoiceSelectionJSON(QuizChoices);
        QCOMPARE(waiting, aheadPath == kTrackerRead ? uR"([{"ChoiceID":112},{"ChoiceID":115},{"ChoiceID":113}])"_qs
                                                    : uR"([{"ChoiceID":115},{"ChoiceID":113}])"_qs);

        SignOutWindow scene;
        QVERIFY(scene.signOut(fromHomeScreen));
        ShellHomeScreen* home = scene.home;
        const auto written = [&](const QString& selection) {
            const QList<cloudsim::Request> writes = sim().requests(kTrackerWrite);
            return std::count_if(writes.cbegin(), writes.cend(), [&](const cloudsim::Request& write) {
                return write.header("Authorization") == "Bearer " + kToken.toUtf8()
                    && write.formValue(u"ChoiceSelectionJSON"_qs) == selection;
            });
        };

        if (aheadAnswer.held && aheadPath == kTrackerWrite) {
            // The answers wait for the write ahead of them, the user still signed in; the
            // window says why nothing has happened yet.
            QCOMPARE(g_accessToken, OptString(kToken));
            QCOMPARE(sim().requestCount(kTrackerWrite), 1);
            if (fromHomeScreen) {
                QCOMPARE(home->buttonLogout->text(), u"Saving quiz progress\u2026"_qs);
                QVERIFY(!home->buttonLogout->isEnabled());
                QVERIFY(!home->splitViewController()->isEnabled());
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QVERIFY(home->buttonLogout->width() >= home->buttonLogout->sizeHint().width());
                if (const QString folder = qEnvironmentVariable("TU_SCREENSHOT_DIR"); !folder.isEmpty())
                    QVERIFY(scene.window.grab().save(folder + u"/home-signing-out-saves-quiz.png"_qs));
            }
            sim().releaseHeld("POST", kTrackerWrite);
        } else if (aheadAnswer.silent) {
            QCOMPARE(g_accessToken, OptString(kToken));
            Clock::advance(QuizTrackerQueue::kProgressBeforeSignOut - std::chrono::milliseconds(1));
            QCOMPARE(g_accessToken, OptString(kToken));
            Clock::advance(std::chrono::milliseconds(1));
        }
        QTRY_VERIFY(scene.signInFormBack());
        if (aheadAnswer.silent) {
            // The cloud never answered the write ahead: the answers behind it are not sent
            // once their user has gone.
            QCOMPARE(written(ahead), 1);
            QCOMPARE(sim().requestCount(kTrackerWrite), 1);
            Clock::advance(std::chrono::seconds(30));  // the unanswered write ends
        } else {
            QCOMPARE(written(waiting), 1);
        }
        if (aheadPath == kTrackerRead)
            sim().releaseHeld("POST", kTrackerRead);
        QVERIFY(settle());
        // Nothing went out after the sign-out, under any token.
        QCOMPARE(sim().requestCount(kTrackerWrite), aheadPath == kTrackerWrite && !aheadAnswer.silent ? 2 : 1);
    }

    // When the cloud has not taken the user's newest answers by the time the sign-out goes on
    // (it failed them, or did not answer within the sign-out's wait), the promise of the
    // sign-out's question did not hold: the sign-in form says so, once, whichever sign-out it
    // was. When the newest answers were taken, the form comes back with nothing to say. With
    // TU_SCREENSHOT_DIR set, the notice over the login window's sign-in form is pictured.
    void signOutTellsWhenTheQuizProgressWasNotSaved_data()
    {
        QTest::addColumn<bool>("fromHomeScreen");  // else the login window's own sign-out
        QTest::addColumn<bool>("earlierSaveFails");  // a save before the sign-out is answered 500
        QTest::addColumn<bool>("onTheWire");  // the newest answers are on their way at the sign-out
        QTest::addColumn<Control>("answer");  // the cloud's answer to them
        QTest::addColumn<bool>("told");
        const Control ok{.held = true, .times = 1};
        const Control serverError{.status = 500, .held = true, .times = 1};
        const Control never{.silent = true, .times = 1};
        for (const bool fromHomeScreen : {true, false}) {
            const char* path = fromHomeScreen ? "home screen's Log out" : "login window's sign-out";
            QTest::addRow("%s, answered 200", path) << fromHomeScreen << false << true << ok << false;
            QTest::addRow("%s, answered 500", path) << fromHomeScreen << false << true << serverError << true;
            QTest::addRow("%s, never answered", path) << fromHomeScreen << false << true << never << true;
            QTest::addRow("%s, an earlier save failed, nothing on its way", path)
                << fromHomeScreen << true << false << Control{} << true;
            QTest::addRow("%s, an earlier save failed, the newest answered 200", path)
                << fromHomeScreen << true << true << ok << false;
        }
    }

    void signOutTellsWhenTheQuizProgressWasNotSaved()
    {
        QFETCH(bool, fromHomeScreen);
        QFETCH(bool, earlierSaveFails);
        QFETCH(bool, onTheWire);
        QFETCH(Control, answer);
        QFETCH(bool, told);
        registerScenesForSignOut();
        Host host;
        QVERIFY(settle());
        Clock::useManualTime();
        // Longer than the sign-out waits, so that it is the sign-out's bound that ends the wait.
        CloudRequest::setTimeoutForTesting(30000);
        sim().clearRequests();
        if (earlierSaveFails) {
            sim().setControl("POST", kTrackerWrite, Control{.status = 500, .times = 1});
            QVERIFY(click(host.quiz, 113));
            QVERIFY(settle());
            QTRY_VERIFY(QuizTrackerQueue::shared().isIdle());
        }
        if (onTheWire) {
            sim().setControl("POST", kTrackerWrite, answer);
            QVERIFY(click(host.quiz, 112));
            QTRY_COMPARE(sim().requestCount(kTrackerWrite), earlierSaveFails ? 2 : 1);
        }

        SignOutWindow scene;
        QVERIFY(scene.signOut(fromHomeScreen));
        if (onTheWire && answer.held) {
            QCOMPARE(g_accessToken, OptString(kToken));
            sim().releaseHeld("POST", kTrackerWrite);
        } else if (answer.silent) {
            Clock::advance(QuizTrackerQueue::kProgressBeforeSignOut - std::chrono::milliseconds(1));
            QCoreApplication::processEvents();
            QCOMPARE(g_accessToken, OptString(kToken));
            QCOMPARE(scene.sheetsShown(), QStringList());
            Clock::advance(std::chrono::milliseconds(1));
        }
        QTRY_VERIFY(scene.signInFormBack());
        const QString notice = u"Notification: Your latest quiz answers may not have been saved: the Tessaline "
                               u"cloud service did not confirm that it saved them before you were signed out.\n\n"
                               u"When you sign in again and open the quiz, it shows the answers the Tessaline "
                               u"cloud service has saved. Please check them and choose again any answer that is "
                               u"missing."_qs;
        if (told) {
            QTRY_COMPARE(scene.sheetsShown(), QStringList{notice});
            WINDOW_CHECK(&scene.window, "signed out, the quiz progress not confirmed");
            if (!fromHomeScreen && answer.status)
                ScreenshotSupport::saveWithSheet(&scene.window, scene.window.findChild<TessalineCustomAlertView*>(),
                                                 u"signed-out-quiz-progress-not-saved"_qs);
        }
        if (answer.silent)
            Clock::advance(std::chrono::seconds(30));  // the unanswered write ends
        QVERIFY(settle());
        QCOMPARE(scene.sheetsShown(), told ? QStringList{notice} : QStringList());
    }

    // While the home screen's sign-out waits for the quiz progress, what its pages said meanwhile
    // can still be read and answered: a notice that came while the question was open shows, and
    // its button closes it; with it answered, the window's close asks as it always does.
    void aNoticeDuringTheSignOutWaitCanBeAnswered()
    {
        registerScenesForSignOut();
        Host host;
        QVERIFY(settle());
        Clock::useManualTime();
        sim().setControl("POST", kTrackerWrite, Control{.held = true, .times = 1});
        QVERIFY(click(host.quiz, 113));
        QTRY_COMPARE(sim().requestCount(kTrackerWrite), 1);

        KeyCaptureWindow window;
        auto* home = new ShellHomeScreen;
        window.setContentViewController(home);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        home->buttonLogout->click();
        addAlertView(home->splitViewController()->detailViewController(), u"Notification"_qs, std::nullopt,
                     u"A page's notice"_qs, true);
        const auto sheetSaying = [&](const QString& text) -> TessalineCustomAlertView* {
            for (TessalineCustomAlertView* shown : window.findChildren<TessalineCustomAlertView*>())
                if (shown->isVisible() && shown->labelAlertText->text() == text)
                    return shown;
            return nullptr;
        };
        TessalineCustomAlertView* question = sheetSaying(u"Are you sure you want to log out?"_qs);
        QVERIFY(question);
        question->firstButton->click();

        TessalineCustomAlertView* notice = nullptr;
        QTRY_VERIFY((notice = sheetSaying(u"A page's notice"_qs)));
        QCOMPARE(home->buttonLogout->text(), u"Saving quiz progress\u2026"_qs);
        QVERIFY(notice->isEnabled() && notice->firstButton->isEnabled());
        QTest::mouseClick(notice->firstButton, Qt::LeftButton);
        QTRY_VERIFY(!sheetSaying(u"A page's notice"_qs));
        QVERIFY(!window.close());
        TessalineCustomAlertView* closing = nullptr;
        QTRY_VERIFY((closing = sheetSaying(u"Are you sure you want to close the application?"_qs)));
        QTest::mouseClick(closing->secondButton, Qt::LeftButton);

        sim().releaseHeld("POST", kTrackerWrite);
        QTRY_VERIFY(window.contentViewController() && window.contentViewController()->objectName() == u"LoginViewController");
        QVERIFY(!g_accessToken);
    }

    // The question slides in: the screen from the right as it opens, each question from the
    // right on Next and from the left on Previous, the quiz-complete view from the right.
    void pushTransitions()
    {
        Clock::useManualTime();
        Host host;
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(partOfASlide());
        QVERIFY(PushTransition::isRunning(quiz));
        QVERIFY(quiz->x() > 0);
        passTheSlides();
        QCOMPARE(quiz->pos(), QPoint(0, 0));
        QVERIFY(!PushTransition::isRunning(quiz));
        const QPoint place = quiz->viewMultipleCheckboxQuestion->pos();

        const auto slidesIn = [&](QWidget* view, bool fromRight) {
            if (!partOfASlide() || !PushTransition::isRunning(view))
                return false;
            const int start = view->x();
            passTheSlides();
            return (fromRight ? start > view->x() : start < view->x()) && !PushTransition::isRunning(view);
        };
        quiz->buttonNext->click();
        QVERIFY(slidesIn(quiz->viewRadioButtonQuestion, true));
        QVERIFY(settle());
        QCOMPARE(quiz->viewRadioButtonQuestion->pos(), place);
        quiz->buttonPrevious->click();
        QVERIFY(slidesIn(quiz->viewMultipleCheckboxQuestion, false));
        QVERIFY(settle());
        QCOMPARE(quiz->viewMultipleCheckboxQuestion->pos(), place);

        QVERIFY(answerAndNext(quiz, {}));
        QVERIFY(answerAndNext(quiz, {120}));
        QVERIFY(answerAndNext(quiz, {130}));
        QCOMPARE(header(quiz), u"Quiz Complete!"_qs);
        QVERIFY(slidesIn(quiz->quizCompleteView, true));
    }

    // The screen slides in again when a failed quiz is taken once more.
    void retrySlidesIn()
    {
        Clock::useManualTime();
        Host host;
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(settle());
        passTheSlides();
        QVERIFY(takeQuiz(quiz, {113}, 120, 131));
        passTheSlides();
        QCOMPARE(quiz->pos(), QPoint(0, 0));
        openQuizSheets(quiz).first()->buttonResumeQuiz->click();
        QVERIFY(partOfASlide());
        QVERIFY(PushTransition::isRunning(quiz));
        QVERIFY(quiz->x() > 0);
        passTheSlides();
        QCOMPARE(quiz->pos(), QPoint(0, 0));
        QCOMPARE(header(quiz), u"Question 1 of 2"_qs);
    }

    // The answers go out one object per question, in the order first answered, also when a
    // question's answers were recorded apart (here: tracker reads that do not decode leave the
    // earlier answers where they were).
    void submissionBody()
    {
        Host host;
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(settle());
        QVERIFY(click(quiz, 115));  // off: 112 stays
        QVERIFY(answerAndNext(quiz, {}));
        QVERIFY(click(quiz, 121));
        QVERIFY(click(quiz, 120));
        QVERIFY(settle());
        QCOMPARE(recordedChoiceIds(), (QList<qint64>{112, 120}));
        sim().setControl("POST", kTrackerRead, Control{.body = "{}"});
        quiz->buttonPrevious->click();
        quiz->buttonPrevious->click();
        QVERIFY(settle());
        QCOMPARE(header(quiz), u"Question 1 of 3"_qs);
        QCOMPARE(checkedChoices(quiz), QList<qint64>{112});
        QVERIFY(click(quiz, 115));  // a change of mind on the first question, after the second
        QVERIFY(answerAndNext(quiz, {}));
        QVERIFY(answerAndNext(quiz, {}));
        QVERIFY(answerAndNext(quiz, {130}));
        QCOMPARE(recordedChoiceIds(), (QList<qint64>{112, 120, 115, 130}));
        QCOMPARE(sim().requestCount(kSubmit), 1);
        QCOMPARE(sim().lastRequest(kSubmit).body,
                 QByteArray(R"({"QuizQuestions":[{"QuizID":7,"questionID":31,"QuestionTypeId":1,"QuizChoices":)"
                            R"([{"choiceID":112},{"choiceID":115}]},{"QuizID":7,"questionID":40,"QuestionTypeId":3,)"
                            R"("QuizChoices":[{"choiceID":120}]},{"QuizID":7,"questionID":44,"QuestionTypeId":2,)"
                            R"("QuizChoices":[{"choiceID":130}]}]})"));
        QCOMPARE(header(quiz), u"Quiz Complete!"_qs);
    }

    void unusableVerdicts_data()
    {
        QTest::addColumn<Control>("reply");
        QTest::addColumn<bool>("timesOut");
        QTest::addColumn<bool>("neverSent");  // no address of the cloud is configured
        QTest::addColumn<QString>("code");    // the message the user is told, by the party that failed
        const QString cloudError = QString::fromLatin1(AppConstants::CloudFailure::answeredWithError);
        const QString unreachable = QString::fromLatin1(AppConstants::CloudFailure::unreachable);
        QTest::newRow("empty list") << Control{.body = "[]"} << false << false << cloudError;
        QTest::newRow("not JSON") << Control{.body = "<html>busy</html>"} << false << false << cloudError;
        QTest::newRow("a choice text where only null may stand")
            << Control{.body = R"([{"QuizResult":false,"WrongQuizChoices":[{"ChoiceID":1,"QuestionID":31,)"
                               R"("ImageFlag":false,"VideoFlag":false,"ChoiceText":"x"}]}])"}
            << false << false << cloudError;
        QTest::newRow("error status") << Control{.status = 500, .body = R"([{"QuizResult":true}])"} << false << false
                                      << cloudError;
        QTest::newRow("no such route") << Control{.status = 404, .body = cloudsim::htmlErrorPage(404)} << false << false
                                       << cloudError;
        QTest::newRow("connection lost") << Control{.drop = true} << false << false << unreachable;
        QTest::newRow("no answer in time") << Control{.silent = true} << true << false << unreachable;
        // The sign-in's token refused: the user is told to sign in again, not that the quiz failed.
        QTest::newRow("token refused")
            << Control{.status = 401, .body = R"({"Message":"Authorization has been denied for this request."})"} << false
            << false << QString::fromLatin1(AppConstants::CloudFailure::signInExpired);
        QTest::newRow("account refused")
            << Control{.status = 403, .body = R"({"Message":"Access to this resource is denied."})"} << false << false
            << QString::fromLatin1(AppConstants::CloudFailure::accountRefused);
        QTest::newRow("request refused") << Control{.status = 400, .body = R"({"Message":"The request is invalid."})"}
                                         << false << false << QString::fromLatin1(AppConstants::CloudFailure::requestRefused);
        QTest::newRow("never sent") << Control{} << false << true
                                    << QString::fromLatin1(AppConstants::CloudFailure::notConfigured);
    }

    // No verdict: the quiz stays as it was, nothing is audited, the user is told who failed,
    // and the answers can be handed in again.
    void unusableVerdicts()
    {
        QFETCH(Control, reply);
        QFETCH(bool, timesOut);
        QFETCH(bool, neverSent);
        QFETCH(QString, code);
        Host host;
        TessalineQuizViewController* quiz = host.quiz;
        host.show();
        QVERIFY(settle());
        QVERIFY(answerAllButTheLastNext(quiz));
        QVERIFY(settle());
        sim().clearRequests();
        sim().setControl("POST", kSubmit, reply);
        const OptString configured = hostApiUrl;
        if (neverSent)
            hostApiUrl.reset();
        if (timesOut) {
            Clock::useManualTime();
            CloudRequest::setTimeoutForTesting(500);
        }
        quiz->buttonNext->click();
        if (timesOut) {
            QTRY_COMPARE(sim().requestCount(kSubmit), 1);
            Clock::advance(std::chrono::milliseconds(501));
        }
        QVERIFY(settle());
        QVERIFY(!quiz->isSubmitting());
        QCOMPARE(sim().requestCount("/api/Pel/SetPelAuditHistory"), 0);
        QCOMPARE(header(quiz), u"Question 3 of 3"_qs);
        QCOMPARE(Quizzes.first().QuizQuestions.size(), 3);
        QVERIFY(QuizResult.isEmpty());
        QVERIFY(openQuizSheets(quiz).isEmpty());
        const QStringList shown = sheetMessages(quiz);
        QCOMPARE(shown, QStringList{TessalineAlerts::catalogueMessage(code)->messagerDescriptionUserFriendly});

        hostApiUrl = configured;
        sim().clearControls();
        quiz->buttonNext->click();
        QVERIFY(settle());
        QCOMPARE(header(quiz), u"Quiz Complete!"_qs);
    }

    void failureNamingNoWrongAnswers_data()
    {
        QTest::addColumn<QByteArray>("verdict");
        QTest::newRow("null") << QByteArray(R"([{"QuizResult":false,"WrongQuizChoices":null}])");
        QTest::newRow("absent") << QByteArray(R"([{"QuizResult":false}])");
        QTest::newRow("empty") << QByteArray(R"([{"QuizResult":false,"WrongQuizChoices":[]}])");
    }

    // A failed quiz is failed also when the cloud names no wrong answer: the failure sheet,
    // which gives no count it does not have, and its audit; the retry asks every question again.
    void failureNamingNoWrongAnswers()
    {
        QFETCH(QByteArray, verdict);
        Host host;
        TessalineQuizViewController* quiz = host.quiz;
        host.show();
        QVERIFY(settle());
        QVERIFY(answerAllButTheLastNext(quiz));
        sim().setControl("POST", kSubmit, Control{.body = verdict, .times = 1});
        quiz->buttonNext->click();
        QVERIFY(settle());
        QCOMPARE(audits(sim(), "5000058"), 1);
        QVERIFY(sheetMessages(quiz).isEmpty());
        const QList<TessalineQuizAlertView*> sheets = openQuizSheets(quiz);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets.first()->dataInfo->headerSecondaryText,
                 std::optional(u"Sorry! All questions must be answered\ncorrectly and completely."_qs));
        QCOMPARE(sheets.first()->dataInfo->message, std::optional(u"The quiz was not passed."_qs));
        QTRY_VERIFY(sheets.first()->isVisible());
        QCOMPARE(sheets.first()->labelAlertText->text(), u"The quiz was not passed."_qs);
        QCOMPARE(QuizResult.size(), 1);

        sheets.first()->buttonResumeQuiz->click();
        QVERIFY(settle());
        QCOMPARE(g_quizFailAttempts, 1);
        QCOMPARE(header(quiz), u"Question 1 of 3"_qs);
    }

    // Offline, Next on the last question says so and sends nothing.
    void offlineSubmission()
    {
        Host host;
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(settle());
        QVERIFY(answerAllButTheLastNext(quiz));
        g_internet = false;
        quiz->buttonNext->click();
        QVERIFY(settle());
        QCOMPARE(sim().requestCount(kSubmit), 0);
        QCOMPARE(sheetMessages(quiz).size(), 1);
        QCOMPARE(sheetMessages(quiz).first(), u"Please check your internet connection and try again."_qs);
    }

    // An earlier run's stored position does not skip questions: the quiz opens at the first,
    // which becomes the stored position.
    void opensAtTheFirstQuestion()
    {
        Quizzes = simQuiz(sim(), QStringLiteral("quiz/GetFirmwareQuizFiveQuestions.json"));
        const QString key = u"4711-2.3.9-8"_qs;
        AppUserDefaultFile::set(key, u"4"_qs);
        sim().setControl("POST", kTrackerRead,
                         Control{.body = *sim().fixture(QStringLiteral("quiz/GetUserQuizTrackerAtQuestion4.json"))});
        Host host;
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(settle());
        QCOMPARE(header(quiz), u"Question 1 of 5"_qs);
        QCOMPARE(quiz->progressViews.size(), 5);
        QCOMPARE(AppUserDefaultFile::get(key), u"0"_qs);
        QCOMPARE(checkedChoices(quiz), QList<qint64>{510});
        for (int i = 0; i < 4; ++i) {
            quiz->buttonNext->click();
            QVERIFY(settle());
        }
        QCOMPARE(header(quiz), u"Question 5 of 5"_qs);
        QCOMPARE(AppUserDefaultFile::get(key), u"4"_qs);
        QCOMPARE(checkedChoices(quiz), QList<qint64>{});
        // Nothing chosen yet on the fifth: Next asks for an answer and stays.
        quiz->buttonNext->click();
        QVERIFY(settle());
        QCOMPARE(header(quiz), u"Question 5 of 5"_qs);
        QCOMPARE(sim().requestCount(kSubmit), 0);
        QCOMPARE(sheetMessages(quiz).size(), 1);
        QVERIFY(sheetMessages(quiz).first().contains(u"(5000027)"_qs));
    }

    // A choice is shown in the cloud's words: its "&" is a character, not a shortcut mark that
    // a button would swallow (the user answers on the text as written).
    void choiceTextsAsWritten()
    {
        QList<QuizChoice>& choices = Quizzes.first().QuizQuestions.first().QuizChoices;
        QVERIFY(choices.size() >= 3);
        choices[0].ChoiceText = u"Both A & B are true"_qs;
        choices[1].ChoiceText = u"R&D && QA"_qs;
        choices[2].ChoiceText = u"&"_qs;
        Host host;
        host.show();
        QVERIFY(settle());
        QStringList shown;
        for (QAbstractButton* choiceMark : marks(host.quiz)) {
            const QList<QPushButton*> texts = choiceMark->parentWidget()->findChildren<QPushButton*>();
            QCOMPARE(texts.size(), 1);
            QVERIFY2(!titleMarksAShortcut(texts.first()), qPrintable(texts.first()->text()));
            shown << drawnTitle(texts.first());
        }
        QCOMPARE(shown.mid(0, 3), (QStringList{"Both A & B are true", "R&D && QA", "&"}));
    }

    // A double click on the last Next hands the answers in once.
    void oneSubmissionPerDoubleClick()
    {
        Host host;
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(settle());
        QVERIFY(answerAllButTheLastNext(quiz));
        sim().setControl("POST", kSubmit, Control{.delayMs = 200, .times = 1});
        quiz->buttonNext->click();
        quiz->buttonNext->click();
        QVERIFY(settle());
        QCOMPARE(sim().requestCount(kSubmit), 1);
        QCOMPARE(audits(sim(), "5000051"), 1);
        QCOMPARE(header(quiz), u"Quiz Complete!"_qs);
        QVERIFY(quiz->quizCompleteView->isVisibleTo(quiz));
        for (QWidget* hidden : {static_cast<QWidget*>(quiz->buttonNext), static_cast<QWidget*>(quiz->buttonPrevious),
                                static_cast<QWidget*>(quiz->buttonSaveAndContinue)})
            QVERIFY(!hidden->isVisibleTo(quiz));
    }

    // A verdict that arrives after the quiz has gone is recorded all the same, and shows nothing.
    void verdictAfterTheScreenWent()
    {
        auto host = std::make_unique<Host>();
        QVERIFY(answerAllButTheLastNext(host->quiz));
        sim().setControl("POST", kSubmit, Control{.delayMs = 200, .times = 1});
        host->quiz->buttonNext->click();
        QTRY_COMPARE(sim().requestCount(kSubmit), 1);
        host.reset();
        QVERIFY(settle());
        QCOMPARE(audits(sim(), "5000051"), 1);
        QCOMPARE(QuizResult.size(), 1);
    }

    // Failed: the count of wrong answers, then a retry with only those questions, whose
    // earlier answers still count; then a pass.
    void failRetryPass()
    {
        Host host;
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(settle());
        QVERIFY(takeQuiz(quiz, {113}, 120, 131));
        QCOMPARE(audits(sim(), "5000058"), 1);
        const QList<TessalineQuizAlertView*> sheets = openQuizSheets(quiz);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets.first()->dataInfo->message, std::optional(u"2 of 3 questions answered incorrectly!"_qs));
        QCOMPARE(sheets.first()->dataInfo->headerSecondaryText,
                 std::optional(u"Sorry! All questions must be answered\ncorrectly and completely."_qs));
        QCOMPARE(sheets.first()->dataInfo->textAlignment, std::optional(AlertInfo::TextAlignment::left));

        sheets.first()->buttonResumeQuiz->click();
        QVERIFY(settle());
        QCOMPARE(g_quizFailAttempts, 1);
        QCOMPARE(header(quiz), u"Question 1 of 2"_qs);
        QCOMPARE(quiz->progressViews.size(), 2);
        QCOMPARE(checkedChoices(quiz), QList<qint64>{113});
        QVERIFY(click(quiz, 113));
        QVERIFY(answerAndNext(quiz, {112, 115}));
        QCOMPARE(header(quiz), u"Question 2 of 2"_qs);
        QVERIFY(answerAndNext(quiz, {130}));
        QCOMPARE(header(quiz), u"Quiz Complete!"_qs);
        QCOMPARE(audits(sim(), "5000051"), 1);
    }

    // The quiz answered by keys alone: Tab runs down the choices to the buttons below, Space
    // marks a choice and presses a button.
    void keyboardOnly()
    {
        Host host;
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(settle());
        QVERIFY(answerAndNext(quiz, {}));
        QCOMPARE(header(quiz), u"Question 2 of 3"_qs);
        QList<QAbstractButton*> shown = marks(quiz);
        QVERIFY(!shown.isEmpty());
        shown.first()->setFocus();
        const qint64 choice = shown.first()->property("choiceID").toLongLong();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(settle());
        QCOMPARE(checkedChoices(quiz), QList<qint64>{choice});
        for (qsizetype i = 1; i < shown.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), shown[i]);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), quiz->buttonSaveAndContinue.data());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), quiz->buttonPrevious.data());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), quiz->buttonNext.data());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(settle());
        QCOMPARE(header(quiz), u"Question 3 of 3"_qs);
    }

    // The failure sheet is left only by its buttons: Escape neither closes it nor costs an
    // attempt; Return retakes the quiz on the wrongly answered questions.
    void failureSheetKeys()
    {
        Host host;
        host.show();
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(settle());
        QVERIFY(takeQuiz(quiz, {113}, 120, 131));
        QList<TessalineQuizAlertView*> sheets = openQuizSheets(quiz);
        QCOMPARE(sheets.size(), 1);
        QVERIFY(QTest::qWaitForWindowExposed(sheets.first()));
        QTest::keyClick(sheets.first(), Qt::Key_Escape);
        QVERIFY(settle());
        QCOMPARE(openQuizSheets(quiz).size(), 1);
        QCOMPARE(g_quizFailAttempts, 0);
        QCOMPARE(Quizzes.first().QuizQuestions.size(), 3);
        QCOMPARE(sim().requestCount(kSubmit), 1);

        QTest::keyClick(sheets.first(), Qt::Key_Return);
        QVERIFY(settle());
        QVERIFY(openQuizSheets(quiz).isEmpty());
        QCOMPARE(g_quizFailAttempts, 1);
        QCOMPARE(header(quiz), u"Question 1 of 2"_qs);
    }

    // Failed, saved to continue later, taken up again: declining to leave then leaves the quiz
    // exactly as it was, and every click counts for the question on screen.
    void declineAfterAnEarlierFailure()
    {
        {
            Host failed;
            QVERIFY(settle());
            QVERIFY(takeQuiz(failed.quiz, {113}, 120, 131));
            QCOMPARE(openQuizSheets(failed.quiz).size(), 1);
            openQuizSheets(failed.quiz).first()->buttonSaveAndContinue->click();
            QVERIFY(settle());
            QCOMPARE(failed.removals, 1);
        }
        QCOMPARE(QuizResult.size(), 1);
        Host retaken;
        retaken.show();
        TessalineQuizViewController* quiz = retaken.quiz;
        QVERIFY(settle());
        QCOMPARE(header(quiz), u"Question 1 of 3"_qs);
        quiz->buttonSaveAndContinue->click();
        QList<TessalineQuizAlertView*> sheets = openQuizSheets(quiz);
        QCOMPARE(sheets.size(), 1);
        QVERIFY(QTest::qWaitForWindowExposed(sheets.first()));
        sheets.first()->buttonResumeQuiz->click();
        QVERIFY(settle());
        QCOMPARE(Quizzes.first().QuizQuestions.size(), 3);
        QCOMPARE(g_quizFailAttempts, 0);
        QCOMPARE(header(quiz), u"Question 1 of 3"_qs);
        QCOMPARE(quiz->currentQuestion()->QuestionID, 31);

        // Escape declines as well.
        quiz->buttonSaveAndContinue->click();
        QCOMPARE(openQuizSheets(quiz).size(), 1);
        QTest::keyClick(openQuizSheets(quiz).first(), Qt::Key_Escape);
        QVERIFY(settle());
        QVERIFY(openQuizSheets(quiz).isEmpty());
        QCOMPARE(Quizzes.first().QuizQuestions.size(), 3);
        QCOMPARE(header(quiz), u"Question 1 of 3"_qs);

        QVERIFY(answerAndNext(quiz, {}));
        QCOMPARE(header(quiz), u"Question 2 of 3"_qs);
        QVERIFY(click(quiz, 120));
        QVERIFY(settle());
        QCOMPARE(recordedChoiceIds().count(120), 1);
        for (const StructQuizChoicesSubmit& answer : QuizChoices)
            if (answer.choiceid == 120)
                QCOMPARE(answer.questionid, 40);
        QVERIFY(answerAndNext(quiz, {}));
        QCOMPARE(header(quiz), u"Question 3 of 3"_qs);
    }

    // The fourth retry after three warns of the lock and still restarts; a narrowing that
    // would leave nothing keeps the questions.
    void retries()
    {
        Host host;
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(settle());
        for (int attempt = 1; attempt <= 4; ++attempt) {
            QVERIFY(takeQuiz(quiz, {113}, 121, 131));
            QCOMPARE(openQuizSheets(quiz).size(), 1);
            // The cloud names a question this quiz does not hold.
            QuizChoice2 elsewhere;
            elsewhere.questionID = 999;
            QuizResult.first().wrongQuizChoices = QList<QuizChoice2>{elsewhere};
            openQuizSheets(quiz).first()->buttonResumeQuiz->click();
            QVERIFY(settle());
            QCOMPARE(g_quizFailAttempts, attempt);
            QCOMPARE(header(quiz), u"Question 1 of 3"_qs);
            QCOMPARE(sheetMessages(quiz).size(), attempt == 4 ? 1 : 0);
        }
        QVERIFY(sheetMessages(quiz).first().contains(u"(5000021)"_qs));
        // Each failure is one more failed attempt with the cloud: more than three lock the quiz.
        qsizetype failedAttempts = -1;
        CloudSession::shared().callApiGetPelQuizFailAttempts(nullptr, [&](const CallResult<qsizetype>& rows) {
            failedAttempts = rows ? rows.value() : -2;
        });
        QVERIFY(settle());
        QCOMPARE(failedAttempts, 5);
        QCOMPARE(audits(sim(), "5000021"), 1);
    }

    void saveAndContinueLater_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }

    void saveAndContinueLater()
    {
        QFETCH(bool, online);
        Host host;
        QPointer<TessalineQuizViewController> quiz = host.quiz;
        QVERIFY(settle());
        quiz->buttonSaveAndContinue->click();
        QList<TessalineQuizAlertView*> sheets = openQuizSheets(quiz);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets.first()->dataInfo->headerPrimaryText, std::optional(u"Save and continue later"_qs));
        QCOMPARE(sheets.first()->dataInfo->subHeading, std::nullopt);
        // Declining only closes the sheet: no retry is counted, the quiz stays where it was.
        sheets.first()->buttonResumeQuiz->click();
        QVERIFY(settle());
        QCOMPARE(g_quizFailAttempts, 0);
        QCOMPARE(header(quiz), u"Question 1 of 3"_qs);
        QVERIFY(answerAndNext(quiz, {}));
        QCOMPARE(header(quiz), u"Question 2 of 3"_qs);

        g_internet = online;
        quiz->buttonSaveAndContinue->click();
        openQuizSheets(quiz).first()->buttonSaveAndContinue->click();
        QVERIFY(settle());
        QCOMPARE(audits(sim(), "5000052"), online ? 1 : 0);
        QCOMPARE(g_resumeQuiz, online);
        QCOMPARE(host.removals, online ? 1 : 0);
        QCOMPARE(quiz.isNull(), online);
    }

    void startChecks_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("fromTx");
        QTest::addColumn<QString>("fromCloud");
        // What the sheet says: the app's own words for a lost connection, else the code in the
        // catalogue's fallback text; empty: the upgrade starts.
        QTest::addColumn<QString>("shown");
        QTest::newRow("offline and inactive") << false << false << "4711" << "4711"
                                              << "Please check your internet connection and try again.";
        QTest::newRow("inactive") << true << false << "4711" << "4711" << "(5000028)";
        QTest::newRow("other transmitter") << true << true << "1234" << "5678" << "(5000023)";
        QTest::newRow("no serials") << true << true << "" << "" << "(5000023)";
        QTest::newRow("serial only in the cloud") << true << true << "" << "4711" << "(5000023)";
        QTest::newRow("all well") << true << true << "4711" << "4711" << "";
    }

    // After a pass, the start button checks again before the upgrade screen takes over.
    void startChecks()
    {
        QFETCH(bool, online);
        QFETCH(bool, active);
        QFETCH(QString, fromTx);
        QFETCH(QString, fromCloud);
        QFETCH(QString, shown);
        int made = 0;
        Storyboard::registerScene(u"TessalineCheckForUpgradesViewController"_qs, [&made](QWidget* parent) {
            ++made;
            auto* upgrade = new QWidget(parent);
            upgrade->setObjectName(u"upgrade"_qs);
            return upgrade;
        });
        QVERIFY(UpgradeCheckFixture::fetchOffer(sim(), cloudsim::UpgradeCase::quizRequired));
        Host host;
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(settle());
        QVERIFY(takeQuiz(quiz, {112, 115}, 120, 130));
        QCOMPARE(header(quiz), u"Quiz Complete!"_qs);
        g_internet = online;
        g_TxIsActive = active;
        g_deviceIDFromTx = fromTx.isEmpty() ? OptString() : OptString(fromTx);
        g_deviceIDFromCloud = fromCloud.isEmpty() ? OptString() : OptString(fromCloud);
        quiz->buttonStartTransmitterUpgrade->click();
        const QStringList messages = sheetMessages(quiz);
        if (shown.isEmpty()) {
            QVERIFY(messages.isEmpty());
            QCOMPARE(made, 1);
            QCOMPARE(quiz->upgradeChildViewController->objectName(), u"upgrade"_qs);
            quiz->removeChildViewController();
            QVERIFY(!quiz->upgradeChildViewController);
            QVERIFY(g_isReturningFromUpgrade);
        } else {
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages.first().contains(shown), qPrintable(messages.first()));
            QCOMPARE(made, 0);
        }
    }

    void aStartStandsForTheOfferTheQuizWasOpenedFor_data()
    {
        QTest::addColumn<OfferRead>("read");
        QTest::addColumn<QString>("target");  // the version the page offers once it has checked again
        QTest::newRow("same offer") << OfferRead::same << QString();
        QTest::newRow("another offer after the pass") << OfferRead::otherAfterThePass << "2.5.0";
        QTest::newRow("another offer during the quiz") << OfferRead::otherDuringTheQuiz << "2.5.0";
        QTest::newRow("another offer while the quiz is saved") << OfferRead::otherWhileSaved << "2.5.0";
        QTest::newRow("failed read after the pass") << OfferRead::failedAfterThePass << "2.4.1";
    }

    // The quiz's own start, after a pass, starts the run only for the offer the upgrade check
    // screen opened the quiz for (whose release notes the user confirmed). Another offer read
    // since, or a read that failed, starts nothing: the quiz gives the page back, which says why
    // (a changed offer, checked again at once; or the cloud's failure, read again by Check for
    // Upgrades).
    void aStartStandsForTheOfferTheQuizWasOpenedFor()
    {
        QFETCH(OfferRead, read);
        QFETCH(QString, target);
        using UpgradeCheckFixture::kOfferPath;
        SceneRegistry::registerScenes();
        UpgradeCheckFixture::useCatalogue();
        UpgradeCheckFixture::identifiedTransmitter();
        g_internet = true;
        // The offered file is the simulator's, so a run that starts downloads it and goes on.
        std::optional<QByteArray> offerA = sim().fixture(u"upgrade-check/offer_quiz_required.json"_qs);
        QVERIFY(offerA);
        offerA->replace("https://files.tessaline.example/fw/2.4.1.hex",
                        sim().baseUrl().toUtf8() + cloudsim::kFirmwarePath);
        QByteArray offerB = *offerA;
        offerB.replace(R"("NextFWVersion": "2.4.1")", R"("NextFWVersion": "2.5.0")");
        offerB.replace(R"("NextFWVersionId": 15)", R"("NextFWVersionId": 16)");
        cloudsim::serveUpgradeCase(sim(), cloudsim::UpgradeCase::quizRequired);
        sim().addRoute("GET", kOfferPath, cloudsim::Response{200, "application/json", {}, *offerA});
        const auto readOfferAgain = [&](const QByteArray& offer) {
            sim().addRoute("GET", kOfferPath, cloudsim::Response{200, "application/json", {}, offer});
            if (read == OfferRead::failedAfterThePass)
                sim().setControl("GET", kOfferPath, Control{.status = 500, .times = 1});
            CloudSession::shared().CallApiGetOtwFirmwareInformation(false);
            return settle();
        };
        OtwFirmwareInfo.reset();
        CloudSession::shared().CallApiGetOtwFirmwareInformation(false);
        QVERIFY(settle() && OtwFirmwareInfo);

        TessalineWelcomeScreen screen;
        screen.resize(900, 640);
        screen.show();
        screen.checkForUpdates();
        QVERIFY(settle());
        QVERIFY(screen.isPanelShown(TessalineWelcomeScreen::Panel::upgrade));
        QCOMPARE(screen.buttonStartTransmitterUpgrade->text(), u"Start Quiz"_qs);
        screen.buttonConfirmReviewChanges->click();
        screen.buttonStartTransmitterUpgrade->click();
        QPointer<TessalineQuizViewController> quiz =
            qobject_cast<TessalineQuizViewController*>(screen.quizChildViewController.data());
        QVERIFY(quiz);
        QVERIFY(settle());
        if (read == OfferRead::otherWhileSaved) {
            quiz->buttonSaveAndContinue->click();
            openQuizSheets(quiz).first()->buttonSaveAndContinue->click();
            QTRY_VERIFY(quiz.isNull());
            QVERIFY(screen.isPanelShown(TessalineWelcomeScreen::Panel::quiz));
            QVERIFY(readOfferAgain(offerB));
            screen.buttonStartQuiz->click();
            quiz = qobject_cast<TessalineQuizViewController*>(screen.quizChildViewController.data());
            QVERIFY(quiz);
            QVERIFY(settle());
        }
        if (read == OfferRead::otherDuringTheQuiz)
            QVERIFY(readOfferAgain(offerB));
        QVERIFY(takeQuiz(quiz, {112, 115}, 120, 130));
        QCOMPARE(header(quiz), u"Quiz Complete!"_qs);
        if (read == OfferRead::same || read == OfferRead::failedAfterThePass)
            QVERIFY(readOfferAgain(*offerA));
        else if (read == OfferRead::otherAfterThePass)
            QVERIFY(readOfferAgain(offerB));

        int starts = 0;
        QObject listener;
        Notifications::observe(&listener, Notifications::StartFirmwareUpdate, [&starts](const Notification&) { ++starts; });
        quiz->buttonStartTransmitterUpgrade->click();
        const auto shownSheets = [&screen] {
            QStringList shown;
            for (const TessalineCustomAlertView* sheet : screen.findChildren<TessalineCustomAlertView*>())
                if (sheet->isVisible())
                    shown << sheet->labelHeaderPrimary->text() + u": "_qs + sheet->labelAlertText->text();
            return shown;
        };
        if (read == OfferRead::same) {
            // The run starts under the quiz's own progress screen, for the offer of the quiz.
            QTRY_COMPARE_WITH_TIMEOUT(starts, 1, 30000);
            auto* progress = qobject_cast<TessalineCheckForUpgradesViewController*>(quiz->upgradeChildViewController.data());
            QVERIFY(progress && progress->isVisible());
            QCOMPARE(progress->labelUpgradePercentCompleted->text(),
                     u"0 % completed. Firmware upgrade is in progress. Please wait...."_qs);
            QCOMPARE(targetFirmwareVersion, std::optional(u"2.4.1"_qs));
            QVERIFY(shownSheets().isEmpty());
            g_upgradeInProgress = false;
            return;
        }
        QVERIFY(!quiz->upgradeChildViewController);
        QTRY_VERIFY(quiz.isNull());
        QVERIFY(!screen.quizChildViewController && !screen.upgradeChildViewController);
        const bool failed = read == OfferRead::failedAfterThePass;
        QCOMPARE(shownSheets(), QStringList{u"Notification: "_qs
                                            + (failed ? UpgradeCheckFixture::offerNotLoaded() : UpgradeCheckFixture::kOfferChanged)});
        QVERIFY(screen.isPanelShown(TessalineWelcomeScreen::Panel::welcome));
        QCOMPARE(screen.buttonCheckForUpgrades->isEnabled(), failed);
        if (failed) {
            QVERIFY(settle());
            QVERIFY(screen.isPanelShown(TessalineWelcomeScreen::Panel::welcome));
            screen.checkForUpdates();
        }
        // The page has checked again: the offer now read, its release notes to be confirmed anew.
        QVERIFY(settle());
        QVERIFY(screen.isPanelShown(TessalineWelcomeScreen::Panel::upgrade));
        QCOMPARE(screen.documentLines().filter(QRegularExpression("^Upgrade to ")), QStringList{"Upgrade to " + target});
        QCOMPARE(screen.buttonStartTransmitterUpgrade->text(), u"Start Quiz"_qs);
        QVERIFY(!screen.buttonConfirmReviewChanges->isChecked());
        QCOMPARE(starts, 0);
        QCOMPARE(sim().requestCount(cloudsim::kFirmwarePath), 0);
    }

    // A quiz without questions says so and gives its place back.
    void emptyQuiz()
    {
        Quizzes.first().QuizQuestions.clear();
        Host host;
        QVERIFY(settle());
        QCOMPARE(host.removals, 1);
        QCOMPARE(sim().requestCount(kTrackerRead), 0);
        QCOMPARE(sheetMessages(&host), QStringList{fallbackText()});
    }
};

QTEST_MAIN(TestQuizScreen)
#include "tst_quiz_screen.moc"
