/*
 * Tests the login window's quiz flow (LoginWindowQuiz) against the shared globals it reads and
 * writes: Quizzes, QuizzesOriginal, QuizChoices, QuizResult, the tracker and question-id lists,
 * and currentQuizQuestionIndex. initTestCase builds one set of widgets under a shown window, and
 * every test hands that set to a new LoginWindowQuiz through Views. init resets every global
 * before each test, because each flow starts from whatever they hold. The tests then check the
 * labels, the button visibility and check state, and the booked answers that the flow leaves
 * behind.
 */
#include "TestEnvironment.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/UpgradeCheck/LoginWindowQuiz.h"
#include "TUModels/AuditHistoryRecords.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

// The login window's older quiz: the question shown, answers restored from the tracker, and
// the wrongly answered questions found in the audit history.

namespace {

// Questions 10, 20, 30 of ten in the full quiz; question n holds choices n+1 .. n+choices.
Quiz quiz(const QList<int>& choiceCounts)
{
    Quiz q;
    q.QuizID = 7;
    for (int i = 0; i < choiceCounts.size(); ++i) {
        QuizQuestion question;
        // QuestionID is (i + 1) * 10, so {3, 7, 2} gives questions 10, 20 and 30 with choice IDs
        // 11–13, 21–27 and 31–32. The restore test relies on id / 10 * 10 recovering the question
        // from a choice ID.
        question.QuestionID = (i + 1) * 10;
        // The type id equals QuestionID / 10, which restore checks as questiontypeid.
        question.QuestionTypeId = i + 1;
        question.QuestionDescription = QStringLiteral("Question text %1").arg(i + 1);
        question.quiz1OfN = QString::number(i + 1);
        question.ImageURL = QStringLiteral("https://images.example/q%1.png").arg(i + 1);
        for (int c = 1; c <= choiceCounts[i]; ++c) {
            QuizChoice choice;
            choice.ChoiceID = question.QuestionID + c;
            choice.QuestionID = question.QuestionID;
            choice.ChoiceText = QStringLiteral("choice %1").arg(choice.ChoiceID);
            question.QuizChoices << choice;
        }
        q.QuizQuestions << question;
    }
    return q;
}

// Flattens the global QuizChoices submit list into its choice IDs, in order, so tests can compare
// the booked answers as a plain list.
QList<qint64> answered()
{
    QList<qint64> choices;
    for (const StructQuizChoicesSubmit& entry : QuizChoices)
        choices << entry.choiceid;
    return choices;
}

} // namespace

class TestLoginWindowQuiz : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;
    QWidget m_window;
    // Built once in initTestCase and passed to each LoginWindowQuiz, so widget state can carry
    // from one test into the next unless the flow sets it again.
    LoginWindowQuiz::Views m_views;

private slots:
    void initTestCase()
    {
        m_views.viewQuizQuestion = new QWidget(&m_window);
        m_views.quizQuestion = new QLabel(&m_window);
        m_views.lbQuestionIndex = new QLabel(&m_window);
        // Every slot of quizAnswers gets a button, since the flow shows or hides each one by the
        // number of choices.
        for (auto& button : m_views.quizAnswers)
            button = new QPushButton(&m_window);
        m_views.quizFilterBtn = new QPushButton(&m_window);
        m_views.btNextQuizQuestion = new QPushButton(&m_window);
        m_views.btPrevQuizQuestion = new QPushButton(&m_window);
        m_views.btSubmitQuiz = new QPushButton(&m_window);
        m_views.btSaveAndContinueLater = new QPushButton(&m_window);
        m_views.quizImageView = new QLabel(&m_window);
        // The parent must be shown for isVisible to report the flow's show and hide decisions;
        // under a hidden window every child reads as hidden.
        m_window.show();
    }
    void init()
    {
        // Question 20 has seven choices, more than the answer buttons. QuizzesOriginal keeps the
        // unfiltered copy that showAllQuestions is expected to bring back.
        Quizzes = {quiz({3, 7, 2})};
        QuizzesOriginal = Quizzes;
        QuizResult.clear();
        QuizChoices.clear();
        // The total "10" differs from the three loaded questions, so "Question n of 10" proves the
        // label reads this global and not the list size.
        g_quizQuestionCount = QStringLiteral("10");
        g_GetUserQuizTrackerString.reset();
        g_correctQuestionIds.clear();
        g_incorrectQuestionIds.clear();
        currentQuizQuestionIndex = 0;
    }

    void display_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("answersShown");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::addColumn<bool>("submit");
        QTest::newRow("first, three choices") << 0 << 3 << false << true << false;
        // Seven choices but only five visible: the flow shows no more answers than there are
        // buttons.
        QTest::newRow("middle, seven choices show five") << 1 << 5 << true << true << false;
        QTest::newRow("last") << 2 << 2 << true << false << true;
    }
    void display()
    {
        QFETCH(int, index);
        QFETCH(int, answersShown);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        QFETCH(bool, submit);
        LoginWindowQuiz quizFlow(m_views, {});
        currentQuizQuestionIndex = index;
        quizFlow.displayCurrentQuizQuestionAndAnswers();
        QCOMPARE(m_views.lbQuestionIndex->text(), QStringLiteral("Question %1 of 10").arg(index + 1));
        QCOMPARE(m_views.quizQuestion->text(), QStringLiteral("Question text %1").arg(index + 1));
        int shown = 0;
        for (QPushButton* button : m_views.quizAnswers)
            shown += button->isVisible() ? 1 : 0;
        QCOMPARE(shown, answersShown);
        // The first button carries "a. " and the first choice, e.g. index 1 gives "a. choice 21".
        QCOMPARE(m_views.quizAnswers[0]->text(), QStringLiteral("a. choice %1").arg((index + 1) * 10 + 1));
        QCOMPARE(m_views.btPrevQuizQuestion->isVisible(), previous);
        QCOMPARE(m_views.btNextQuizQuestion->isVisible(), next);
        QCOMPARE(m_views.btSubmitQuiz->isVisible(), submit);
        // The question on display shows its own image, not the first question's.
        QCOMPARE(quizFlow.requestedImage(), QStringLiteral("https://images.example/q%1.png").arg(index + 1));
    }

    void restore_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QList<qint64>>("answers");
        QTest::addColumn<bool>("redisplayed");
        // Tracker JSON uses unquoted keys; 12 is on question 10 and 23 on question 20, so both are
        // kept.
        QTest::newRow("two choices") << "[{ChoiceID:12},{ChoiceID:23}]" << QList<qint64>{12, 23} << true;
        // 11 and 13 both belong to question 10, and only the later one stays booked.
        QTest::newRow("later choice replaces the earlier one")
            << "[{ChoiceID:11},{ChoiceID:13}]" << QList<qint64>{13} << true;
        QTest::newRow("unknown choice skipped") << "[{ChoiceID:999},{ChoiceID:31}]" << QList<qint64>{31} << true;
        QTest::newRow("not a number skipped") << "[{ChoiceID:x},{ChoiceID:31}]" << QList<qint64>{31} << true;
        QTest::newRow("empty selection") << "[]" << QList<qint64>{} << false;
    }
    void restore()
    {
        QFETCH(QString, selection);
        QFETCH(QList<qint64>, answers);
        QFETCH(bool, redisplayed);
        LoginWindowQuiz quizFlow(m_views, {});
        StructGetUserQuizTracker entry;
        entry.ChoiceSelectionJSON = selection;
        // restoreAnswers returns true in every row that books a choice and false for the empty
        // selection.
        QCOMPARE(quizFlow.restoreAnswers({entry}), redisplayed);
        QCOMPARE(answered(), answers);
        if (!answers.isEmpty()) {
            // Recovers the question from the last choice, e.g. 23 / 10 * 10 = 20, with type 20 /
            // 10 = 2, matching how quiz() numbered them.
            const qint64 question = answers.last() / 10 * 10;
            QCOMPARE(QuizChoices.last().questionid, question);
            QCOMPARE(QuizChoices.last().questiontypeid, question / 10);
        }
        QStringList parts;
        for (qint64 id : answers)
            parts << QStringLiteral("{ChoiceID:%1}").arg(id);
        // trackerText writes the booked answers back in the same unquoted-key form, e.g.
        // "[{ChoiceID:12},{ChoiceID:23}]", or "[]" when none are booked.
        QCOMPARE(LoginWindowQuiz::trackerText(), u'[' + parts.join(u',') + u']');
    }

    void answerClickReplacesTheQuestionsAnswer()
    {
        LoginWindowQuiz quizFlow(m_views, {});
        currentQuizQuestionIndex = 1;
        // Clicks take 1-based button numbers on question 20: button 2 books choice 22, then button
        // 4 replaces it with 24.
        quizFlow.quizAnswerClicked(2);
        quizFlow.quizAnswerClicked(4);
        QCOMPARE(answered(), QList<qint64>{24});
        QVERIFY(m_views.quizAnswers[3]->isChecked());
        QVERIFY(!m_views.quizAnswers[1]->isChecked());
        // Booking an answer reveals the save-and-continue button.
        QVERIFY(m_views.btSaveAndContinueLater->isVisible());
        quizFlow.quizAnswerClicked(7);  // beyond the five buttons: nothing booked
        QCOMPARE(answered(), QList<qint64>{24});
    }

    void incorrectIdsFromAudit_data()
    {
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<QList<qint64>>("ids");
        // Only the first row whose description is a quiz result counts, so a pass there yields no
        // IDs even though a fail follows.
        QTest::newRow("first quiz row a pass") << QStringList{"Other", "Quiz Result - PASS", "Quiz Result - FAIL"} << QList<qint64>{};
        // A fail yields one question ID per wrong or missing choice: 20 for choices 21 and 22,
        // then 30 for missing choice 31.
        QTest::newRow("first quiz row a fail") << QStringList{"Other", "Quiz Result - FAIL", "Quiz Result - PASS"} << QList<qint64>{20, 20, 30};
        QTest::newRow("no quiz row") << QStringList{"Other"} << QList<qint64>{};
    }
    void incorrectIdsFromAudit()
    {
        QFETCH(QStringList, outcomes);
        QFETCH(QList<qint64>, ids);
        AuditHistory.clear();
        for (const QString& outcome : outcomes) {
            StructAuditHistory row;
            row.FailureDescription = outcome;
            row.IncorrectChoiceSelectionJSON = QStringLiteral(
                R"([{"QuizResult":false,"WrongQuizChoices":[{"ChoiceID":21,"QuestionID":20,"ImageFlag":false,"VideoFlag":false},)"
                R"({"ChoiceID":22,"QuestionID":20,"ImageFlag":false,"VideoFlag":false}],)"
                R"("MissingMulticheckboxQuizChoices":[{"ChoiceID":31,"QuestionID":30,"ImageFlag":false,"VideoFlag":false}]}])");
            AuditHistory << row;
        }
        // The seed 99 shows the call replaces the list rather than appending to it, and empties it
        // when no failing quiz row comes first.
        g_incorrectQuestionIds = {99};
        LoginWindowQuiz::getIncorrectQuestionIdsFromAudit();
        QCOMPARE(g_incorrectQuestionIds, ids);
    }

    // The filter lists a question once per wrong or missing choice that names it.
    void showIncorrectQuestions()
    {
        StructQuizResult verdict;
        QuizChoice2 wrong;
        wrong.questionID = 30;
        verdict.wrongQuizChoices = QList<QuizChoice2>{wrong, wrong};
        QuizResult = {verdict};
        LoginWindowQuiz quizFlow(m_views, {});
        quizFlow.showIncorrectQuestions();
        // Both wrong choices name question 30, so the filtered list holds it twice.
        QCOMPARE(Quizzes.first().QuizQuestions.size(), 2);
        // The label numbers the question by its place in the full quiz (third), not in the
        // filtered list.
        QCOMPARE(m_views.lbQuestionIndex->text(), u"Question 3 of 10"_qs);
        quizFlow.showAllQuestions();
        QCOMPARE(Quizzes.first().QuizQuestions.size(), 3);
    }
};

QTEST_MAIN(TestLoginWindowQuiz)
#include "tst_login_window_quiz.moc"
