// Renders the quiz on its checkbox and its radio question, and the failure sheet, against
// the simulator, in the signed-in window's detail pane, and checks what the window shows.
// With TU_SCREENSHOT_DIR set, it writes each picture there as a PNG (for docs/screenshots/).

#include "QuizTestFixture.h"
#include "ScreenshotSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace CloudClientFixture;
using namespace QuizTestFixture;
using namespace ScreenshotSupport;

// Drives the quiz view inside a signed-in window against the cloud simulator and checks what the
// window shows at each stage. init builds a fresh simulator, points the client at it, loads the
// simulator's quiz into Quizzes and fixes the device, version and user globals. Each test then
// shows a SignedInWindow hosting a Host at index 0 and takes its quiz controller. It clicks
// choices and Next, waiting with settle() after each step, and checks visibility, titles, focus
// and tab order. WINDOW_CHECK and CONTROLS_NAMED_CHECK examine the window, and save or
// saveWithSheet capture it under a fixed name.
class TestQuizScreenshots : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;
    // Rebuilt in init and released in cleanup, so no test sees another's requests or quiz state.
    std::unique_ptr<CloudSimFixture> m_sim;

private slots:
    void init()
    {
        m_sim = std::make_unique<CloudSimFixture>();
        // Stops the test with the fixture's own error text when the simulator did not come up.
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        pointAt(m_sim->sim());
        // QuizChoices is emptied so answers left by an earlier test cannot carry into this one.
        Quizzes = simQuiz(m_sim->sim());
        QuizChoices.clear();
        // Fixed values, so that what the window shows does not change from one machine or run to
        // the next.
        g_deviceID = QStringLiteral("4711");
        g_fullVersionFromTxForAudit = QStringLiteral("2.3.9");
        g_fullVersionApp = QStringLiteral("4.2.1");
        g_loggedInUser = QStringLiteral("jordan.rivera@example.com");
    }

    void cleanup()
    {
        // Lets pending work finish while the simulator still exists; the reset comes only after
        // that.
        QVERIFY(settle());
        m_sim.reset();
    }

    void questions()
    {
        SignedInWindow shown;
        TessalineQuizViewController* quiz = shown.show(new Host, 0)->quiz;
        QVERIFY(settle());
        QVERIFY(quiz->viewMultipleCheckboxQuestion->isVisible());
        // The first question opens with choices 112 and 115 already checked.
        QCOMPARE(checkedChoices(quiz), (QList<qint64>{112, 115}));
        WINDOW_CHECK(shown.window, "quiz, checkbox question");
        verifyButtonsStyled(quiz);
        CONTROLS_NAMED_CHECK(shown.window, u"quiz"_qs);
        // Tab visits the sidebar, the title bar, then the choices and the buttons below them.
        const QList<QWidget*> chain = WindowCheck::tabChain(shown.window);
        const QList<QAbstractButton*> shownMarks = marks(quiz);
        QCOMPARE(shownMarks.size(), 3);
        // first > 0 proves that something (the sidebar and title bar) comes before the marks in
        // the chain. mid(first) must then hold exactly the three marks and the two buttons, with
        // nothing after them.
        const qsizetype first = chain.indexOf(shownMarks.first());
        QVERIFY(first > 0);
        QCOMPARE(chain.mid(first), (QList<QWidget*>{shownMarks[0], shownMarks[1], shownMarks[2],
                                                    quiz->buttonSaveAndContinue, quiz->buttonNext}));
        save(shown.window, QStringLiteral("quiz-checkbox-question"));

        // Next leaves question 1 with its preset choices. Choice 120 answers question 2, and
        // choice 130 on question 3 is the radio question.
        quiz->buttonNext->click();
        QVERIFY(settle());
        QVERIFY(click(quiz, 120));
        quiz->buttonNext->click();
        QVERIFY(settle());
        QVERIFY(click(quiz, 130));
        QVERIFY(settle());
        QVERIFY(quiz->viewRadioButtonQuestion->isVisible());
        QCOMPARE(quiz->labelQuestionsTitle->text(), u"Question 3 of 3"_qs);
        WINDOW_CHECK(shown.window, "quiz, radio question");
        save(shown.window, QStringLiteral("quiz-radio-question"));
    }

    void passed()
    {
        SignedInWindow shown;
        TessalineQuizViewController* quiz = shown.show(new Host, 0)->quiz;
        QVERIFY(QTest::qWaitForWindowActive(shown.window));
        QVERIFY(settle());
        // A choice of 0 means no click: the first question keeps its preset answers, and only Next
        // is pressed.
        for (qint64 choice : {0, 120}) {
            if (choice)
                QVERIFY(click(quiz, choice));
            quiz->buttonNext->click();
            QVERIFY(settle());
        }
        // The last Next by key: the keyboard then goes to the page's next action, not to
        // whatever follows the hidden Next in the window (the sidebar).
        QVERIFY(click(quiz, 130));
        quiz->buttonNext->setFocus();
        QTRY_VERIFY(quiz->buttonNext->hasFocus());
        // Space on the focused button presses it as the keyboard would, so the test follows the
        // keyboard path rather than click().
        QTest::keyClick(quiz->buttonNext, Qt::Key_Space);
        QVERIFY(settle());
        QCOMPARE(quiz->labelQuestionsTitle->text(), u"Quiz Complete!"_qs);
        QVERIFY(quiz->buttonStartTransmitterUpgrade->isVisible());
        QCOMPARE(QApplication::focusWidget(), quiz->buttonStartTransmitterUpgrade.data());
        WINDOW_CHECK(shown.window, "quiz passed");
        verifyButtonsStyled(quiz);
        save(shown.window, QStringLiteral("quiz-complete"));
    }

    void failureSheet()
    {
        SignedInWindow shown;
        TessalineQuizViewController* quiz = shown.show(new Host, 0)->quiz;
        QVERIFY(settle());
        // Clicking each preset choice unchecks it, so that only the answers chosen below count.
        for (qint64 on : checkedChoices(quiz))
            click(quiz, on);
        // These three answers, one per question, end the quiz with the failure sheet that the
        // search below expects.
        for (qint64 choice : {113, 121, 131}) {
            QVERIFY(click(quiz, choice));
            quiz->buttonNext->click();
            QVERIFY(settle());
        }
        QDialog* sheet = nullptr;
        // The visible dialog that implements QuizAlertSheetProtocol is the sheet; if several
        // match, the last one found wins.
        for (QDialog* dialog : quiz->findChildren<QDialog*>())
            if (dialog->isVisible() && dynamic_cast<QuizAlertSheetProtocol*>(dialog))
                sheet = dialog;
        QVERIFY(sheet);
        // The sheet is its own window, so it must be exposed before it is checked and captured
        // along with the main window.
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        WINDOW_CHECK(shown.window, "quiz failed");
        verifyButtonsStyled(sheet);
        CONTROLS_NAMED_CHECK(shown.window, u"quiz failed"_qs);
        saveWithSheet(shown.window, sheet, QStringLiteral("quiz-failure-sheet"));
    }
};

QTEST_MAIN(TestQuizScreenshots)
#include "tst_quiz_screenshots.moc"
