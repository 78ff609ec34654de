// Renders the quiz on its checkbox and its radio question, and the failure sheet, against
// the simulator, and checks that no button or choice is cut off. With TU_SCREENSHOT_DIR set,
// it writes each picture there as a PNG (for docs/screenshots/).

#include "QuizTestFixture.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace CloudClientFixture;
using namespace QuizTestFixture;

class TestQuizScreenshots : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;
    std::unique_ptr<CloudSimFixture> m_sim;

    static void verifyWhole(QWidget* root)
    {
        for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || button->text().isEmpty())
                continue;
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= button->width(),
                     qPrintable(QStringLiteral("cut off: ") + button->text()));
        }
    }

    static void save(QWidget* view, const QString& name)
    {
        const QString dir = qEnvironmentVariable("TU_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QVERIFY(view->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }

private slots:
    void init()
    {
        m_sim = std::make_unique<CloudSimFixture>();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        pointAt(m_sim->sim());
        Quizzes = simQuiz(m_sim->sim());
        QuizChoices.clear();
        g_deviceID = QStringLiteral("4711");
        g_fullVersionFromTxForAudit = QStringLiteral("2.3.9");
    }

    void cleanup()
    {
        QVERIFY(settle());
        m_sim.reset();
    }

    void questions()
    {
        Host host;
        host.show();
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(settle());
        QVERIFY(quiz->viewMultipleCheckboxQuestion->isVisible());
        QCOMPARE(checkedChoices(quiz), (QList<qint64>{112, 115}));
        verifyWhole(&host);
        save(&host, QStringLiteral("quiz-checkbox-question"));

        quiz->buttonNext->click();
        QVERIFY(settle());
        QVERIFY(click(quiz, 120));
        quiz->buttonNext->click();
        QVERIFY(settle());
        QVERIFY(click(quiz, 130));
        QVERIFY(settle());
        QVERIFY(quiz->viewRadioButtonQuestion->isVisible());
        QCOMPARE(quiz->labelQuestionsTitle->text(), u"Question 3 of 3"_qs);
        verifyWhole(&host);
        save(&host, QStringLiteral("quiz-radio-question"));
    }

    // The sheet is whatever the storyboard makes for "TessalineQuizAlertView".
    void failureSheet()
    {
        QWidget* made = Storyboard::instantiate(QStringLiteral("TessalineQuizAlertView"));
        const bool available = dynamic_cast<QuizAlertSheetProtocol*>(made) != nullptr;
        delete made;
        if (!available)
            QSKIP("no quiz result sheet in this build");
        Host host;
        host.show();
        TessalineQuizViewController* quiz = host.quiz;
        QVERIFY(settle());
        for (qint64 on : checkedChoices(quiz))
            click(quiz, on);
        for (qint64 choice : {113, 121, 131}) {
            QVERIFY(click(quiz, choice));
            quiz->buttonNext->click();
            QVERIFY(settle());
        }
        QDialog* sheet = nullptr;
        for (QDialog* dialog : quiz->findChildren<QDialog*>())
            if (dialog->isVisible() && dynamic_cast<QuizAlertSheetProtocol*>(dialog))
                sheet = dialog;
        QVERIFY(sheet);
        verifyWhole(sheet);
        save(sheet, QStringLiteral("quiz-failure-sheet"));
    }
};

QTEST_MAIN(TestQuizScreenshots)
#include "tst_quiz_screenshots.moc"
