/*
 * Tests the login view controller's quiz against a cloud simulator, through the LoginWindow
 * fixture. Each test either takes the simulator's own quiz through quizWindow or installs a
 * made-up quiz from numberedQuiz. It then drives the controller's slots, buttons and keys, calls
 * settle() so replies and screen changes finish, and checks the screen shown, the labels, the
 * checked answers, the requests the simulator received and the audits. The tests share global quiz
 * state (Quizzes, QuizChoices, QuizResult, AuditHistory, fail count, question id lists, tracker
 * string, current index), which init() resets before every test function. Each *_data function
 * feeds rows to the test of the same name.
 */
#include "LoginWindowFixture.h"
#include "../Quiz/QuizTestFixture.h"

#include "TUModels/AuditHistoryRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace LoginWindowFixture;
using cloudsim::Control;

// The login window's own quiz against the simulator: the question it shows, the answers it
// books, saves and restores from the tracker, the wrongly answered questions, and the verdict
// with its screens, audits and keys.

namespace {

// Questions 10, 20, 30 of ten in the full quiz; question n holds choices n+1 .. n+choices.
Quiz numberedQuiz(const QString& imageBase, const QList<int>& choiceCounts)
{
    Quiz quiz;
    quiz.QuizID = 7;
    for (int i = 0; i < choiceCounts.size(); ++i) {
        QuizQuestion question;
        // Question ids step by ten, so choice ids built as QuestionID + c stay unique while a
        // question has fewer than ten choices: with {3, 7, 2}, question 20 gets choices 21 to 27.
        question.QuestionID = (i + 1) * 10;
        // The type id equals the question's position, so restore can check questiontypeid as
        // questionid / 10.
        question.QuestionTypeId = i + 1;
        question.QuestionDescription = QStringLiteral("Question text %1").arg(i + 1);
        // The position is kept as text; the tests expect the "Question n of m" label to take n
        // from here, which is why a filtered list still reads "Question 3 of 10".
        question.quiz1OfN = QString::number(i + 1);
        // The picture sits under the simulator's base URL, so display can compare
        // requestedQuizImage with the expected address.
        question.ImageURL = imageBase + QStringLiteral("/images/q%1.png").arg(i + 1);
        for (int c = 1; c <= choiceCounts[i]; ++c) {
            QuizChoice choice;
            choice.ChoiceID = question.QuestionID + c;
            choice.QuestionID = question.QuestionID;
            choice.ChoiceText = QStringLiteral("choice %1").arg(choice.ChoiceID);
            question.QuizChoices << choice;
        }
        quiz.QuizQuestions << question;
    }
    return quiz;
}

// Builds a fail-attempts reply holding count copies of the first row of the simulator's fixture,
// as compact JSON; tooManyAttemptsLockTheQuiz asks for four rows.
QByteArray failRows(cloudsim::CloudSim& sim, int count)
{
    const QJsonValue row =
        QJsonDocument::fromJson(*sim.fixture(QStringLiteral("pel/GetPelQuizFailAttempts.json"))).array().first();
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(row);
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// Checked states of the five answer buttons in order, so a checked third answer reads {false,
// false, true, false, false}.
QList<bool> checkedAnswers(const TessalineLoginViewController& login)
{
    return {login.quizAnswer1->isChecked(), login.quizAnswer2->isChecked(), login.quizAnswer3->isChecked(),
            login.quizAnswer4->isChecked(), login.quizAnswer5->isChecked()};
}

} // namespace

class TestLoginQuiz : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

    // The window with the simulator's quiz, numbered as the quiz fetch numbers it.
    static std::unique_ptr<LoginWindow> quizWindow()
    {
        auto shown = std::make_unique<LoginWindow>();
        // A window that failed to come up is returned as it is, so the caller's QVERIFY2 reports
        // the simulator's error.
        if (!shown->ok())
            return shown;
        Quizzes = QuizTestFixture::simQuiz(shown->cloud());
        // Renumbers quiz1OfN as 1..N by position in the fetched quiz.
        for (qsizetype i = 0; i < Quizzes.first().QuizQuestions.size(); ++i)
            Quizzes.first().QuizQuestions[i].quiz1OfN = QString::number(i + 1);
        // The count is stored as text, so a three-question quiz makes the label read "Question 1
        // of 3".
        g_quizQuestionCount = QString::number(Quizzes.first().QuizQuestions.size());
        return shown;
    }
    // The quiz started from its start screen, settled.
    static bool start(LoginWindow& shown)
    {
        // Shows the start screen first, then clicks its start button; a failed settle at either
        // step returns false, so the caller's QVERIFY fails.
        shown.login->displayMainView(shown.login->viewStartQuiz);
        if (!settle())
            return false;
        shown.login->btStartQuiz_ViewStartQuiz->click();
        return settle();
    }

private slots:
    // Runs before every test function, so no test sees answers, verdicts, audits or a position
    // left over from an earlier one.
    void init()
    {
        QuizzesOriginal.clear();
        QuizChoices.clear();
        QuizResult.clear();
        AuditHistory.clear();
        g_quizFailAttempts = 0;
        g_correctQuestionIds.clear();
        g_incorrectQuestionIds.clear();
        g_GetUserQuizTrackerString.reset();
        currentQuizQuestionIndex = 0;
    }

    // The start audits, reads the saved answers and shows the first question with them: the
    // tracker's [{ChoiceID:112},{ChoiceID:115}] leaves 115, the later one, chosen.
    void startShowsTheFirstQuestionWithItsSavedAnswer()
    {
        auto shown = quizWindow();
        QVERIFY2(shown->ok(), qPrintable(shown->sim->error()));
        TessalineLoginViewController& login = *shown->login;
        QVERIFY(start(*shown));
        // Starting the quiz writes exactly one audit.
        QCOMPARE(shown->audits(), QStringList{u"5000050/1"_qs});
        // The saved answers are fetched once, during the start.
        QCOMPARE(shown->cloud().requestCount("/api/QUIZ/GetUserQuizTracker"), 1);
        QCOMPARE(shown->shown(), login.viewQuizQuestion.data());
        QCOMPARE(login.lbQuestionIndex->text(), u"Question 1 of 3"_qs);
        QCOMPARE(login.quizQuestion->text(), u"Which of these apply during the upgrade?"_qs);
        QCOMPARE(login.quizAnswer1->text(), u"a. Keep the transmitter in the cradle"_qs);
        QCOMPARE(login.quizAnswer3->text(), u"c. Keep the computer connected to the internet"_qs);
        QVERIFY(login.quizAnswer4->isHidden());
        // Only the third button is checked: it carries choice 115, which replaced 112 from the
        // same tracker entry.
        QCOMPARE(checkedAnswers(login), (QList<bool>{false, false, true, false, false}));
        QCOMPARE(QuizTestFixture::recordedChoiceIds(), QList<qint64>{115});
        QVERIFY(login.btSaveAndContinueLater->isVisible());
        QVERIFY(!login.btPrevQuizQuestion->isVisible());
        QVERIFY(login.btNextQuizQuestion->isVisible());
        QVERIFY(!login.btSubmitQuiz->isVisible());
        QVERIFY(login.quizFilterBtn->isHidden());
        WINDOW_CHECK(&shown->window, "first question");
    }

    // Each row gives the question's index, how many answer buttons show, and whether previous,
    // next and submit show.
    void display_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("answersShown");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::addColumn<bool>("submit");
        QTest::newRow("first, three choices") << 0 << 3 << false << true << false;
        // The second question has seven choices, but only five answer buttons exist, so five show.
        QTest::newRow("middle, seven choices show five") << 1 << 5 << true << true << false;
        // On the last question next is hidden and submit is shown in its place.
        QTest::newRow("last") << 2 << 2 << true << false << true;
    }
    void display()
    {
        QFETCH(int, index);
        QFETCH(int, answersShown);
        LoginWindow shown;
        QVERIFY2(shown.ok(), qPrintable(shown.sim->error()));
        TessalineLoginViewController& login = *shown.login;
        // Three questions in the list while the count says ten, so the label's total comes from
        // g_quizQuestionCount and not from the list size.
        Quizzes = {numberedQuiz(shown.cloud().baseUrl(), {3, 7, 2})};
        g_quizQuestionCount = QStringLiteral("10");
        currentQuizQuestionIndex = index;
        login.displayCurrentQuizQuestionAndAnswers();
        QVERIFY(settle());
        QCOMPARE(shown.shown(), login.viewQuizQuestion.data());
        QCOMPARE(login.lbQuestionIndex->text(), QStringLiteral("Question %1 of 10").arg(index + 1));
        QCOMPARE(login.quizQuestion->text(), QStringLiteral("Question text %1").arg(index + 1));
        // No answers are booked, so none are checked.
        QCOMPARE(checkedAnswers(login).count(true), 0);
        int visible = 0;
        for (QPushButton* answer : {login.quizAnswer1.data(), login.quizAnswer2.data(), login.quizAnswer3.data(),
                                    login.quizAnswer4.data(), login.quizAnswer5.data()})
            visible += answer->isVisible() ? 1 : 0;
        QCOMPARE(visible, answersShown);
        // The first button reads "a. " plus the choice text: index 1 is question 20, whose first
        // choice is 21, giving "a. choice 21".
        QCOMPARE(login.quizAnswer1->text(), QStringLiteral("a. choice %1").arg((index + 1) * 10 + 1));
        QTEST(login.btPrevQuizQuestion->isVisible(), "previous");
        QTEST(login.btNextQuizQuestion->isVisible(), "next");
        QTEST(login.btSubmitQuiz->isVisible(), "submit");
        // The question on display shows its own picture.
        QCOMPARE(login.requestedQuizImage(), shown.cloud().baseUrl() + QStringLiteral("/images/q%1.png").arg(index + 1));
        WINDOW_CHECK(&shown.window, QStringLiteral("question %1").arg(index + 1));
    }

    // An answer replaces the question's earlier one; saving sends the selection text and leaves
    // the restart screen; the restart and resume bring the question back with it chosen.
    void answerIsSavedAndResumed()
    {
        auto shown = quizWindow();
        QVERIFY2(shown->ok(), qPrintable(shown->sim->error()));
        TessalineLoginViewController& login = *shown->login;
        QVERIFY(start(*shown));
        // Clicking answer 2 and then answer 1 on the same question leaves one booked entry, {31,
        // 112, 1}, for question id, choice id and type.
        login.quizAnswer2->click();
        login.quizAnswer1->click();
        QCOMPARE(QuizChoices, (QList<StructQuizChoicesSubmit>{{31, 112, 1}}));
        QCOMPARE(checkedAnswers(login), (QList<bool>{true, false, false, false, false}));
        login.btSaveAndContinueLater->click();
        QVERIFY(settle());
        QCOMPARE(shown->audits(), (QStringList{u"5000050/1"_qs, u"5000052/3"_qs}));
        // The tracker save sends the selection as the unquoted text built from the booked choices.
        QCOMPARE(shown->cloud().lastRequest("/api/QUIZ/SetUserQuizTracker").formValue(u"ChoiceSelectionJSON"_qs),
                 std::optional(u"[{ChoiceID:112}]"_qs));
        QCOMPARE(shown->shown(), login.viewRestartQuiz.data());
        QVERIFY(login.lbInstructionRestartQuiz->text().contains(u"transmitter SN 4712"));
        WINDOW_CHECK(&shown->window, "saved");

        // Restart leads to the resume welcome screen, and resuming shows the question again with
        // the saved first answer checked.
        login.btRestartQuiz_ViewRestartQuiz->click();
        QVERIFY(settle());
        QCOMPARE(shown->shown(), login.viewResumeQuizWelcome.data());
        login.btResumeQuiz_ViewResumeQuizWelcome->click();
        QVERIFY(settle());
        QCOMPARE(shown->shown(), login.viewQuizQuestion.data());
        QCOMPARE(checkedAnswers(login), (QList<bool>{true, false, false, false, false}));
    }

    // The restart asked for from the restart screen: the screen goes at once, before the saved
    // answers arrive, and the first question then comes with them.
    void restartLeavesTheRestartScreenAtOnce()
    {
        auto shown = quizWindow();
        QVERIFY2(shown->ok(), qPrintable(shown->sim->error()));
        TessalineLoginViewController& login = *shown->login;
        login.displayMainView(login.viewRestartQuiz);
        QVERIFY(settle());
        QVERIFY(login.viewRestartQuiz->isVisible());
        // Holds the next tracker reply back by 300 ms, for one request only, so the test can look
        // at the window while the fetch is still pending.
        shown->cloud().setControl("POST", "/api/QUIZ/GetUserQuizTracker", Control{.delayMs = 300, .times = 1});
        login.callApiGetPelQuizFailAttempts(u"restartQuizButton"_qs);
        // Waits until the tracker request has gone out; at that point the restart screen must
        // already be hidden.
        QTRY_COMPARE(shown->cloud().requestCount("/api/QUIZ/GetUserQuizTracker"), 1);
        QVERIFY(!login.viewRestartQuiz->isVisible());
        QVERIFY(settle());
        QCOMPARE(shown->shown(), login.viewQuizQuestion.data());
        QVERIFY(login.viewQuizQuestion->isVisible());
        QCOMPARE(login.lbQuestionIndex->text(), u"Question 1 of 3"_qs);
        // The third answer is checked because the simulator's tracker selection is restored, as in
        // the first test.
        QCOMPARE(checkedAnswers(login), (QList<bool>{false, false, true, false, false}));
    }

    void restore_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QList<qint64>>("answers");
        QTest::addColumn<bool>("redisplayed");
        QTest::newRow("two choices") << "[{ChoiceID:12},{ChoiceID:23}]" << QList<qint64>{12, 23} << true;
        // Choices 11 and 13 both belong to question 10, so only the later one, 13, stays booked.
        QTest::newRow("later choice replaces the earlier one") << "[{ChoiceID:11},{ChoiceID:13}]" << QList<qint64>{13} << true;
        // Id 999 matches no choice in the quiz, so it is dropped and 31 still restores.
        QTest::newRow("unknown choice passed over") << "[{ChoiceID:999},{ChoiceID:31}]" << QList<qint64>{31} << true;
        QTest::newRow("not a number passed over") << "[{ChoiceID:x},{ChoiceID:31}]" << QList<qint64>{31} << true;
        // An empty selection books nothing, and restoreQuizAnswers returns false without showing
        // the question screen.
        QTest::newRow("empty selection") << "[]" << QList<qint64>{} << false;
    }
    void restore()
    {
        QFETCH(QString, selection);
        QFETCH(QList<qint64>, answers);
        QFETCH(bool, redisplayed);
        LoginWindow shown;
        QVERIFY2(shown.ok(), qPrintable(shown.sim->error()));
        Quizzes = {numberedQuiz(shown.cloud().baseUrl(), {3, 7, 2})};
        StructGetUserQuizTracker entry;
        entry.ChoiceSelectionJSON = selection;
        // The return value tells whether the question screen was shown again after restoring.
        QCOMPARE(shown.login->restoreQuizAnswers({entry}), redisplayed);
        QCOMPARE(QuizTestFixture::recordedChoiceIds(), answers);
        if (!answers.isEmpty()) {
            // The question id comes from the last choice id by integer division: 23 / 10 * 10 =
            // 20, and its type is 20 / 10 = 2, matching numberedQuiz.
            const qint64 question = answers.last() / 10 * 10;
            QCOMPARE(QuizChoices.last().questionid, question);
            QCOMPARE(QuizChoices.last().questiontypeid, question / 10);
        }
        // The expected selection text is rebuilt from the booked ids, e.g.
        // "[{ChoiceID:12},{ChoiceID:23}]", or "[]" when none are booked.
        QStringList parts;
        for (qint64 id : answers)
            parts << QStringLiteral("{ChoiceID:%1}").arg(id);
        QCOMPARE(TessalineLoginViewController::quizSelectionText(), u'[' + parts.join(u',') + u']');
        QVERIFY(settle());
        QCOMPARE(shown.shown() == shown.login->viewQuizQuestion, redisplayed);
    }

    void incorrectIdsFromAudit_data()
    {
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<QList<qint64>>("ids");
        // Rows that are not quiz results are skipped, and the first quiz-result row decides: a
        // pass there gives no ids, even though a fail comes later.
        QTest::newRow("first quiz row a pass") << QStringList{"Other", "Quiz Result - PASS", "Quiz Result - FAIL"}
                                               << QList<qint64>{};
        // A failing first row lists question 20 twice, once for each of its wrong choices 21 and
        // 22, then 30 for the missing choice 31.
        QTest::newRow("first quiz row a fail") << QStringList{"Other", "Quiz Result - FAIL", "Quiz Result - PASS"}
                                               << QList<qint64>{20, 20, 30};
        QTest::newRow("no quiz row") << QStringList{"Other"} << QList<qint64>{};
    }
    void incorrectIdsFromAudit()
    {
        QFETCH(QStringList, outcomes);
        for (const QString& outcome : outcomes) {
            StructAuditHistory row;
            row.FailureDescription = outcome;
            row.IncorrectChoiceSelectionJSON = QStringLiteral(
                R"([{"QuizResult":false,"WrongQuizChoices":[{"ChoiceID":21,"QuestionID":20,"ImageFlag":false,"VideoFlag":false},)"
                R"({"ChoiceID":22,"QuestionID":20,"ImageFlag":false,"VideoFlag":false}],)"
                R"("MissingMulticheckboxQuizChoices":[{"ChoiceID":31,"QuestionID":30,"ImageFlag":false,"VideoFlag":false}]}])");
            AuditHistory << row;
        }
        // Seeded with 99, so an empty result shows the list is replaced rather than added to.
        g_incorrectQuestionIds = {99};
        TessalineLoginViewController::getIncorrectQuestionIdsFromAudit();
        // A fresh copy: an emptied list keeps its storage, which Qt's comparison cannot take.
        QTEST(QList<qint64>(g_incorrectQuestionIds.cbegin(), g_incorrectQuestionIds.cend()), "ids");
    }

    // The filter lists a question once per wrong or missing choice that names it, under its
    // number in the whole quiz, and the button takes the other title.
    void filterShowsTheWrongQuestions()
    {
        LoginWindow shown;
        QVERIFY2(shown.ok(), qPrintable(shown.sim->error()));
        TessalineLoginViewController& login = *shown.login;
        Quizzes = {numberedQuiz(shown.cloud().baseUrl(), {3, 7, 2})};
        g_quizQuestionCount = QStringLiteral("10");
        StructQuizResult verdict;
        // Two wrong choices name question 30, so the filtered list holds that question twice.
        QuizChoice2 wrong;
        wrong.questionID = 30;
        verdict.wrongQuizChoices = QList<QuizChoice2>{wrong, wrong};
        QuizResult = {verdict};
        login.showIncorrectQuestionsOnlyBtnAdded();
        QVERIFY(settle());
        QCOMPARE(Quizzes.first().QuizQuestions.size(), 2);
        // The label still reads 3, the question's number in the whole quiz, although it is first
        // in the filtered list.
        QCOMPARE(login.lbQuestionIndex->text(), u"Question 3 of 10"_qs);
        QCOMPARE(login.quizFilterBtn->text(), u"Show All Questions"_qs);
        QVERIFY(login.quizFilterBtn->isVisible());
        WINDOW_CHECK(&shown.window, "wrong questions only");
        // Clicking the filter button again brings back all three questions and the original title.
        login.quizFilterBtn->click();
        QCOMPARE(Quizzes.first().QuizQuestions.size(), 3);
        QCOMPARE(login.quizFilterBtn->text(), u"Show Incorrect Questions Only"_qs);
    }

    void verdict_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QStringList>("audits");
        // Spaces inside the JSON do not stop the reply from decoding as a pass.
        QTest::newRow("passed, written with blanks")
            << QByteArray(R"([{"QuizResult": true, "WrongQuizChoices": []}])") << "viewQuizSuccessful" << ""
            << QStringList{"5000051/2"};
        QTest::newRow("failed")
            << QByteArray(R"([{"QuizResult":false,"WrongQuizChoices":[{"ChoiceID":131,"QuestionID":44,)"
                          R"("ImageFlag":false,"VideoFlag":false}]}])")
            << "viewQuizFailed" << "\n3. What do you do if the upgrade fails?" << QStringList{"5000058/2"};
        // A note whose text reads like a pass does not count; QuizResult false decides, and the
        // quiz is failed.
        QTest::newRow("the words of a pass in a text")
            << QByteArray(R"([{"QuizResult":false,"Note":"QuizResult:true"}])") << "viewQuizFailed" << ""
            << QStringList{"5000058/2"};
        // An empty array or a reply that is not JSON gives no verdict: the question screen stays
        // and no audit is written.
        QTest::newRow("no result") << QByteArray("[]") << "viewQuizQuestion" << "" << QStringList{};
        QTest::newRow("not JSON") << QByteArray("QuizResult:true") << "viewQuizQuestion" << "" << QStringList{};
    }
    // The verdict is the decoded one; each question goes in with the first answer booked for it.
    void verdict()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, screen);
        QFETCH(QString, listed);
        auto shown = quizWindow();
        QVERIFY2(shown->ok(), qPrintable(shown->sim->error()));
        TessalineLoginViewController& login = *shown->login;
        login.displayCurrentQuizQuestionAndAnswers();
        QVERIFY(settle());
        // Two entries are booked for question 31; the request body shows only the first, 112, is
        // sent, followed by question 40's entry.
        QuizChoices = {{31, 112, 1}, {31, 115, 1}, {40, 120, 3}};
        // An answer is checked so the submit is not turned back for lack of one, as it is in
        // submitWithoutAnswer.
        login.quizAnswer1->setChecked(true);
        shown->cloud().setControl("POST", "/api/quiz/SubmitQuizResults", Control{.body = reply});
        login.SubmitQuizBtnClicked();
        QVERIFY(settle());
        QCOMPARE(shown->cloud().lastRequest("/api/quiz/SubmitQuizResults").body,
                 QByteArray(R"({"QuizChoices":[{"questionid":31,"choiceid":112,"questiontypeid":1},)"
                            R"({"questionid":40,"choiceid":120,"questiontypeid":3}]})"));
        QCOMPARE(shown->shown()->objectName(), screen);
        // The fail count goes up only when the failed screen is shown.
        QCOMPARE(g_quizFailAttempts, screen == u"viewQuizFailed" ? 1 : 0);
        QCOMPARE(login.incorrectAnswerTextField->text(), listed);
        QTEST(shown->audits(), "audits");
        QCOMPARE(Quizzes.first().QuizQuestions.size(), 3);  // a reply that is no verdict keeps the quiz
        if (screen == u"viewQuizQuestion")
            QCOMPARE(sheetMessages(&login), QStringList{QuizTestFixture::fallbackText()});
        WINDOW_CHECK(&shown->window, screen);
    }

    void submitWithoutAnswer()
    {
        auto shown = quizWindow();
        QVERIFY2(shown->ok(), qPrintable(shown->sim->error()));
        shown->login->displayCurrentQuizQuestionAndAnswers();
        // The answer is disabled beforehand; after the submit is turned back, it must be enabled
        // again.
        shown->login->quizAnswer1->setEnabled(false);
        shown->login->SubmitQuizBtnClicked();
        QVERIFY(settle());
        // No request goes out, and the user is asked to answer first.
        QCOMPARE(shown->cloud().requestCount("/api/quiz/SubmitQuizResults"), 0);
        QCOMPARE(sheetMessages(shown->login), QStringList{u"Please answer the question before you go on."_qs});
        QVERIFY(shown->login->quizAnswer1->isEnabled());
    }

    // A failed quiz is left by its buttons only: Escape does nothing, Return tries again (the
    // locked-out check, then the resume screen) and never saves and leaves.
    void failedQuizKeys()
    {
        auto shown = quizWindow();
        QVERIFY2(shown->ok(), qPrintable(shown->sim->error()));
        TessalineLoginViewController& login = *shown->login;
        login.displayCurrentQuizQuestionAndAnswers();
        login.quizAnswer1->setChecked(true);
        QuizChoices = {{31, 113, 1}};
        // A fail with no wrong choices is enough to reach the failed screen.
        shown->cloud().setControl("POST", "/api/quiz/SubmitQuizResults",
                                  Control{.body = R"([{"QuizResult":false,"WrongQuizChoices":[]}])"});
        login.SubmitQuizBtnClicked();
        QVERIFY(settle());
        QCOMPARE(shown->shown(), login.viewQuizFailed.data());
        QTest::keyClick(&login, Qt::Key_Escape);
        QVERIFY(settle());
        QCOMPARE(shown->shown(), login.viewQuizFailed.data());
        // Return checks the fail attempts once and, with too few on record, opens the resume
        // welcome screen.
        QTest::keyClick(&login, Qt::Key_Return);
        QVERIFY(settle());
        QCOMPARE(shown->cloud().requestCount("/api/Pel/GetPelQuizFailAttempts"), 1);
        QCOMPARE(shown->shown(), login.viewResumeQuizWelcome.data());
        // The audit written by save and continue later, seen in answerIsSavedAndResumed, must not
        // appear.
        QVERIFY(!shown->audits().contains(u"5000052/3"_qs));
    }

    // More than three failed attempts on record lock the quiz: the audit, the message and the
    // too-many-attempts screen, whose OK leads to the welcome screen.
    void tooManyAttemptsLockTheQuiz()
    {
        auto shown = quizWindow();
        QVERIFY2(shown->ok(), qPrintable(shown->sim->error()));
        TessalineLoginViewController& login = *shown->login;
        // Four fail rows, more than the allowed three, so the check locks the quiz.
        shown->cloud().setControl("POST", "/api/Pel/GetPelQuizFailAttempts", Control{.body = failRows(shown->cloud(), 4)});
        // Resuming is what runs the fail-attempts check.
        login.resumeQuizBtnClicked();
        QVERIFY(settle());
        QCOMPARE(shown->shown(), login.viewQuizTooManyAttempts.data());
        QCOMPARE(login.textFieldExceedQuizAttempts->text(),
                 u"You have used all your quiz attempts. Please contact customer support."_qs);
        QVERIFY(shown->audits().contains(u"5000021/1"_qs));
        WINDOW_CHECK(&shown->window, "locked");
        // The OK button is looked up by its object name, as the controller has no member for it
        // here.
        login.findChild<QPushButton*>(u"btOk_ViewQuizTooManyAttempts"_qs)->click();
        QVERIFY(settle());
        QCOMPARE(shown->shown(), login.viewWelcomeAfterSignIn.data());
    }
};

// Builds the application object and runs every private slot as a test; the moc include is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestLoginQuiz)
#include "tst_login_quiz.moc"
