/*
 * Tests the login window's quiz panels against a cloud simulator that is created fresh for each
 * test and destroyed after it. init also resets the global quiz state that the panels read and
 * write, since those globals outlive a single panels object. Each test drives the panels through
 * their button slots and waits with settle for the replies. It then checks the panel shown, the
 * globals, and the requests the simulator recorded.
 */
#include "QuizTestFixture.h"

#include "TUControllers/Quiz/LoginQuizPanels.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace CloudClientFixture;
using namespace QuizTestFixture;
using cloudsim::Control;

// The login window's earlier quiz panels against the simulator: their selection text, the
// answers they record and hand in, and the verdict they read from the decoded reply.

class TestLoginQuizPanels : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;
    // Recreated in init and reset in cleanup, so no recorded request or control carries over to
    // the next test.
    std::unique_ptr<CloudSimFixture> m_sim;

    cloudsim::CloudSim& sim() { return m_sim->sim(); }

private slots:
    void init()
    {
        m_sim = std::make_unique<CloudSimFixture>();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        pointAt(sim());
        Quizzes = simQuiz(sim());
        // Labels the fixture's questions "1", "2", … in order, so the number ahead of a question
        // text, as in the failed row's "3.", is known.
        for (qsizetype i = 0; i < Quizzes.first().QuizQuestions.size(); ++i)
            Quizzes.first().QuizQuestions[i].quiz1OfN = QString::number(i + 1);
        // These globals are shared with the panels under test, so each must be cleared or set to a
        // fixed value before every test.
        QuizzesOriginal.clear();
        QuizChoices.clear();
        QuizResult.clear();
        g_quizFailAttempts = 0;
        g_correctQuestionIds.clear();
        currentQuizQuestionIndex = 0;
        g_deviceID = QStringLiteral("4711");
        g_fullVersionFromTx = QStringLiteral("2.3.9");
        g_GetUserQuizTrackerString.reset();
    }

    void cleanup()
    {
        // A false settle fails the test before the simulator is destroyed.
        QVERIFY(settle());
        m_sim.reset();
    }

    void selectionText()
    {
        // Each entry gives only its choice id, the second field, written with an unquoted ChoiceID
        // key; an empty list gives "[]".
        QCOMPARE(LoginQuizPanels::loginSelectionText({}), u"[]"_qs);
        QCOMPARE(LoginQuizPanels::loginSelectionText({{31, 112, 1}, {40, 120, 3}}), u"[{ChoiceID:112},{ChoiceID:120}]"_qs);
        g_GetUserQuizTrackerString = u"[{ChoiceID:112},{ChoiceID:1150}]"_qs;
        QVERIFY(LoginQuizPanels::isItPreviouslySelected_FromApi(112));
        // Ids are matched whole, so 115 does not match inside 1150.
        QVERIFY(!LoginQuizPanels::isItPreviouslySelected_FromApi(115));  // not a prefix of 1150
        // The quoted-key form is recognised as well.
        g_GetUserQuizTrackerString = uR"([{"ChoiceID":115}])"_qs;  // the quiz screen's form
        QVERIFY(LoginQuizPanels::isItPreviouslySelected_FromApi(115));
    }

    // An answer replaces the question's earlier one and goes to the tracker in the panels'
    // form; the question comes back with it chosen.
    void answerIsRecordedAndRestored()
    {
        LoginQuizPanels panels;
        panels.startQuizBtnClicked();
        QVERIFY(settle());
        QCOMPARE(panels.currentWidget(), panels.viewQuizQuestion.data());
        QCOMPARE(panels.quizAnswers[0]->text(), u"a. Keep the transmitter in the cradle"_qs);
        // The fixture's first question leaves answer slot 3 unused, so it stays hidden.
        QVERIFY(panels.quizAnswers[3]->isHidden());
        // Clicking answer 1 and then answer 0 must leave only 112 recorded, because a new answer
        // replaces the question's earlier one.
        panels.quizAnswers[1]->click();
        panels.quizAnswers[0]->click();
        QVERIFY(settle());
        QCOMPARE(recordedChoiceIds(), QList<qint64>{112});
        QCOMPARE(sim().lastRequest("/api/QUIZ/SetUserQuizTracker").formValue(u"ChoiceSelectionJSON"_qs),
                 std::optional(u"[{ChoiceID:112}]"_qs));
        // Re-reading the tracker restores the check marks from the recorded selection.
        panels.callApiGetUserQuizTracker();
        QVERIFY(settle());
        QVERIFY(panels.quizAnswers[0]->isChecked());
        QVERIFY(!panels.quizAnswers[1]->isChecked());
    }

    void verdict_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("listed");
        // Blanks inside the JSON must not change the decoded pass.
        QTest::newRow("passed, written with blanks")
            << QByteArray(R"([{"QuizResult": true, "WrongQuizChoices": []}])") << "passed" << "";
        QTest::newRow("failed")
            << QByteArray(R"([{"QuizResult":false,"WrongQuizChoices":[{"ChoiceID":131,"QuestionID":44,)"
                          R"("ImageFlag":false,"VideoFlag":false}]}])")
            << "failed" << "\n3. What do you do if the upgrade fails?";
        // The text "QuizResult:true" inside another field must not count as a pass, since only the
        // decoded QuizResult field decides.
        QTest::newRow("the words of a pass in a text") << QByteArray(R"([{"QuizResult":false,"Note":"QuizResult:true"}])")
                                                       << "failed" << "";
        // A reply with no verdict, or one that is not JSON, keeps the question panel and shows the
        // fallback message.
        QTest::newRow("no result") << QByteArray("[]") << "question" << "";
        QTest::newRow("not JSON") << QByteArray("QuizResult:true") << "question" << "";
    }

    // The verdict is the decoded one; every recorded answer of a question is handed in.
    void verdict()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, panel);
        QFETCH(QString, listed);
        LoginQuizPanels panels;
        panels.showQuizQuestion();
        // There are two answers for question 31 and one for 40; only one box is checked on screen,
        // yet all three are handed in.
        QuizChoices = {{31, 112, 1}, {31, 115, 1}, {40, 120, 3}};
        panels.quizAnswers[0]->setChecked(true);
        sim().setControl("POST", "/api/quiz/SubmitQuizResults", Control{.body = reply});
        panels.SubmitQuizBtnClicked();
        QVERIFY(settle());
        // The body lists every recorded answer in recorded order, with lower-case keys.
        QCOMPARE(sim().lastRequest("/api/quiz/SubmitQuizResults").body,
                 QByteArray(R"({"QuizChoices":[{"questionid":31,"choiceid":112,"questiontypeid":1},)"
                            R"({"questionid":31,"choiceid":115,"questiontypeid":1},)"
                            R"({"questionid":40,"choiceid":120,"questiontypeid":3}]})"));
        const QHash<QString, QWidget*> panelsByName{{u"passed"_qs, panels.viewQuizSuccessful},
                                                    {u"failed"_qs, panels.viewQuizFailed},
                                                    {u"question"_qs, panels.viewQuizQuestion}};
        QCOMPARE(panels.currentWidget(), panelsByName.value(panel));
        // Only a failed verdict counts a failed attempt.
        QCOMPARE(g_quizFailAttempts, panel == u"failed"_qs ? 1 : 0);
        QCOMPARE(panels.incorrectAnswerTextField->toPlainText(), listed);
        QCOMPARE(Quizzes.first().QuizQuestions.size(), 3);  // a reply that is no verdict keeps the quiz
        if (panel == u"question"_qs)
            QCOMPARE(sheetMessages(&panels), QStringList{fallbackText()});
    }

    // Without a recorded answer, nothing is sent and exactly one sheet message is shown.
    void submitWithoutAnswer()
    {
        LoginQuizPanels panels;
        panels.showQuizQuestion();
        panels.SubmitQuizBtnClicked();
        QVERIFY(settle());
        QCOMPARE(sim().requestCount("/api/quiz/SubmitQuizResults"), 0);
        QCOMPARE(sheetMessages(&panels).size(), 1);
    }
};

// QTEST_MAIN makes a widget application, which the panels need.
QTEST_MAIN(TestLoginQuizPanels)
#include "tst_login_quiz_panels.moc"
