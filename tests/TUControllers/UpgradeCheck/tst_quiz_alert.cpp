/*
 * Tests the quiz result alert, TessalineQuizAlertView. present() builds it from the storyboard as
 * the quiz screen does, fills it only through QuizAlertSheetProtocol, and opens it with
 * delete-on-close. The tests check how the labels, visibility and alignment follow from
 * QuizAlertInfo, and which button takes the focus first. They also check what Return and Escape do
 * with and without retries, and how an absent record is shown. narrowedQuestions, which keeps only
 * the questions named by wrong or missing choices, is tested directly. The resume button is
 * expected to narrow the global Quizzes before it posts QuizRetry, so observers of that
 * notification already see the narrowed list.
 */
#include "TestEnvironment.h"

#include "TUControllers/UpgradeCheck/TessalineQuizAlertView.h"
#include "TUHelpers/Notifications.h"
#include "TUProtocolClasses/QuizViewControllerDelegate.h"
#include "platform/Storyboard.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

// The quiz result alert: how it fills itself, and how its resume button narrows the quiz.

namespace {

// A quiz screen delegate that counts saveAndContinueLater calls, so tests can tell whether a sheet
// button reached it.
class RecordingQuizScreen : public QWidget, public QuizViewControllerDelegate
{
public:
    void saveAndContinueLater() override { ++saves; }
    int saves = 0;
};

// Only the ID matters to narrowing, so the question carries nothing else.
QuizQuestion question(qint64 id)
{
    QuizQuestion q;
    q.QuestionID = id;
    return q;
}

// Makes one choice naming each given question. The choice ID id * 10 only keeps the choices
// distinct; duplicate IDs give duplicate choices on the same question.
QList<QuizChoice2> choicesOn(const QList<qint64>& questionIds)
{
    QList<QuizChoice2> choices;
    for (qint64 id : questionIds) {
        QuizChoice2 choice;
        choice.questionID = id;
        choice.choiceID = id * 10;
        choices << choice;
    }
    return choices;
}

// Projects a question list onto its IDs in order, so narrowing results compare as plain lists.
QList<qint64> ids(const QList<QuizQuestion>& questions)
{
    QList<qint64> out;
    for (const QuizQuestion& q : questions)
        out << q.QuestionID;
    return out;
}

} // namespace

using OptChoices = std::optional<QList<qint64>>;
// Registering the optional types lets QTest data columns and QFETCH carry them.
Q_DECLARE_METATYPE(OptChoices)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestQuizAlert : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

    TessalineQuizAlertView* present(RecordingQuizScreen& screen, const std::optional<QString>& subHeading,
                                    std::optional<QuizAlertInfo::TextAlignment> alignment, bool retries = true)
    {
        // As the quiz screen presents it: made by its scene, filled through the sheet's interface.
        auto* sheet = qobject_cast<TessalineQuizAlertView*>(Storyboard::instantiate(u"TessalineQuizAlertView"_qs, &screen));
        // Null when the storyboard yields no such scene; every caller verifies the pointer before
        // using it.
        if (!sheet)
            return nullptr;
        // Filling through the protocol reference keeps the test on the interface the quiz screen
        // uses.
        QuizAlertSheetProtocol& protocol = *sheet;
        // Header, secondary header, alert text, a note with markup, then the optional sub-heading
        // and alignment under test.
        protocol.setQuizAlertInfo(QuizAlertInfo{u"Notification"_qs, u"Sorry!"_qs, u"2 of 5 questions answered incorrectly!"_qs,
                                                u"<b>note</b>"_qs, subHeading, alignment});
        protocol.setDelegate(&screen);
        protocol.setResumeRetries(retries);
        // Closing then destroys the sheet, which fill checks by finding no sheet left under the
        // screen.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        return sheet;
    }

private slots:
    void fill_data()
    {
        QTest::addColumn<std::optional<QString>>("subHeading");
        QTest::addColumn<bool>("alignmentGiven");
        QTest::addColumn<bool>("subHeadingHidden");
        QTest::addColumn<Qt::Alignment>("alignment");
        // A present but empty sub-heading keeps its label shown; the left alignment appears as
        // AlignLeft | AlignVCenter on both text labels.
        QTest::newRow("failure: empty sub-heading, left")
            << std::optional<QString>(QString()) << true << false << Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
        // With no sub-heading the label is hidden, and with no alignment the text is centred.
        QTest::newRow("save prompt: no sub-heading, centre")
            << std::optional<QString>() << false << true << Qt::Alignment(Qt::AlignCenter);
    }
    void fill()
    {
        QFETCH(std::optional<QString>, subHeading);
        QFETCH(bool, alignmentGiven);
        QFETCH(bool, subHeadingHidden);
        QFETCH(Qt::Alignment, alignment);
        RecordingQuizScreen screen;
        screen.show();
        TessalineQuizAlertView* sheet = present(screen, subHeading,
                                                alignmentGiven ? std::optional(QuizAlertInfo::TextAlignment::left)
                                                               : std::optional<QuizAlertInfo::TextAlignment>());
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->labelHeaderPrimary->text(), u"Notification"_qs);
        QCOMPARE(sheet->labelHeaderSecondary->text(), u"Sorry!"_qs);
        QCOMPARE(sheet->labelAlertText->text(), u"2 of 5 questions answered incorrectly!"_qs);
        QCOMPARE(sheet->labelNoteText->text(), u"<b>note</b>"_qs);
        // The note is shown as plain text, so "<b>note</b>" appears literally rather than in bold.
        QCOMPARE(sheet->labelNoteText->textFormat(), Qt::PlainText);
        QCOMPARE(sheet->labelSubHeading->isHidden(), subHeadingHidden);
        QCOMPARE(sheet->labelAlertText->alignment(), alignment);
        QCOMPARE(sheet->labelNoteText->alignment(), alignment);
        QVERIFY(!sheet->labelHeaderSecondary->isHidden());

        sheet->buttonSaveAndContinue->click();
        QCOMPARE(screen.saves, 1);
        // QTRY waits because a WA_DeleteOnClose widget is deleted later through the event loop.
        QTRY_VERIFY(!screen.findChild<TessalineQuizAlertView*>());
    }

    // Return presses the default button, which has the focus first; Tab reaches the other.
    // Escape declines on the save prompt and does nothing after a failure.
    void keys_data()
    {
        QTest::addColumn<bool>("retries");
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("savesOnReturn");
        QTest::addColumn<bool>("escapeCloses");
        // With retries, Resume Quiz is the default and focused first: Return posts one QuizRetry
        // and saves nothing, and Escape leaves the sheet open.
        QTest::newRow("after a failure") << true << u"Resume Quiz"_qs << 0 << false;
        // Without retries, save is the default: Return saves once, posts no retry, and Escape
        // closes the sheet.
        QTest::newRow("save prompt") << false << u"Save and Continue Later"_qs << 1 << true;
    }
    void keys()
    {
        QFETCH(bool, retries);
        QFETCH(QString, first);
        QFETCH(int, savesOnReturn);
        QFETCH(bool, escapeCloses);
        // Empty Quizzes and QuizResult give the resume button nothing to narrow.
        Quizzes.clear();
        QuizResult.clear();
        int retriesPosted = 0;
        QObject observer;
        Notifications::observe(&observer, Notifications::QuizRetry, [&](const Notification&) { ++retriesPosted; });
        RecordingQuizScreen screen;
        screen.show();
        // Each row presents twice on the same screen, first answered with Escape, then with
        // Return.
        for (const bool escape : {true, false}) {
            TessalineQuizAlertView* sheet = present(screen, std::nullopt, std::nullopt, retries);
            QVERIFY(sheet);
            // Focus only settles on the default button once the sheet's window is active.
            QVERIFY(QTest::qWaitForWindowActive(sheet));
            auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
            QVERIFY(focused);
            QCOMPARE(focused->text(), first);
            QTest::keyClick(sheet, Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget() != focused);
            QTest::keyClick(sheet, Qt::Key_Backtab);
            QCOMPARE(QApplication::focusWidget(), focused);
            QTest::keyClick(sheet, escape ? Qt::Key_Escape : Qt::Key_Return);
            if (escape) {
                QCOMPARE(sheet->isVisible(), !escapeCloses);
                QCOMPARE(screen.saves, 0);
                QCOMPARE(retriesPosted, 0);
                // A sheet still open after Escape is closed with Resume, which can post a retry;
                // the counter is reset so the Return pass counts from zero.
                if (sheet->isVisible())
                    sheet->buttonResumeQuiz->click();
                retriesPosted = 0;
            } else {
                QVERIFY(!sheet->isVisible());
                QCOMPARE(screen.saves, savesOnReturn);
                QCOMPARE(retriesPosted, retries ? 1 : 0);
            }
        }
    }

    void absentRecordShowsEmptyAndCentred()
    {
        TessalineQuizAlertView sheet;
        // With no record, the labels stay empty, the sub-heading is hidden and the text is
        // centred.
        sheet.updateViewAndPresent(std::nullopt);
        QCOMPARE(sheet.labelHeaderPrimary->text(), QString());
        QVERIFY(sheet.labelSubHeading->isHidden());
        QCOMPARE(sheet.labelAlertText->alignment(), Qt::Alignment(Qt::AlignCenter));
    }

    void narrowing_data()
    {
        QTest::addColumn<QList<qint64>>("questions");
        QTest::addColumn<OptChoices>("wrong");
        QTest::addColumn<OptChoices>("missing");
        QTest::addColumn<QList<qint64>>("kept");
        const QList<qint64> five{1, 2, 3, 4, 5};
        // Kept questions follow the list's order, not the choices' order: wrong choices on 4 and 2
        // keep 2 and 4.
        QTest::newRow("wrong on 2 and 4") << five << OptChoices(QList<qint64>{4, 2}) << OptChoices(QList<qint64>{}) << QList<qint64>{2, 4};
        // Two wrong choices on one question keep it only once.
        QTest::newRow("two wrong choices on one question") << five << OptChoices(QList<qint64>{3, 3}) << OptChoices() << QList<qint64>{3};
        // Wrong and missing choices together name the kept questions.
        QTest::newRow("missing counts too") << five << OptChoices(QList<qint64>{1}) << OptChoices(QList<qint64>{5}) << QList<qint64>{1, 5};
        QTest::newRow("only missing") << five << OptChoices() << OptChoices(QList<qint64>{2}) << QList<qint64>{2};
        // When no named question is in the list, the whole list is returned rather than an empty
        // one.
        QTest::newRow("names no question: the list stays") << five << OptChoices(QList<qint64>{9}) << OptChoices() << five;
        QTest::newRow("nothing named: the list stays") << five << OptChoices() << OptChoices() << five;
    }
    void narrowing()
    {
        QFETCH(QList<qint64>, questions);
        QFETCH(OptChoices, wrong);
        QFETCH(OptChoices, missing);
        QFETCH(QList<qint64>, kept);
        QList<QuizQuestion> list;
        for (qint64 id : questions)
            list << question(id);
        StructQuizResult verdict;
        // An absent optional leaves that verdict field as default-constructed.
        if (wrong)
            verdict.wrongQuizChoices = choicesOn(*wrong);
        if (missing)
            verdict.missingMulticheckboxQuizChoices = choicesOn(*missing);
        QCOMPARE(ids(TessalineQuizAlertView::narrowedQuestions(list, verdict)), kept);
    }

    void resumeNarrowsThenPostsQuizRetry_data()
    {
        QTest::addColumn<bool>("withVerdict");
        QTest::addColumn<QList<qint64>>("kept");
        QTest::newRow("after a failure") << true << QList<qint64>{2, 4};
        // With QuizResult empty, resuming keeps all five questions.
        QTest::newRow("no verdict yet") << false << QList<qint64>{1, 2, 3, 4, 5};
    }
    void resumeNarrowsThenPostsQuizRetry()
    {
        QFETCH(bool, withVerdict);
        QFETCH(QList<qint64>, kept);
        Quiz quiz;
        for (qint64 id : {1, 2, 3, 4, 5})
            quiz.QuizQuestions << question(id);
        Quizzes = {quiz};
        QuizResult.clear();
        if (withVerdict) {
            StructQuizResult verdict;
            verdict.wrongQuizChoices = choicesOn({2, 4});
            QuizResult = {verdict};
        }
        QList<qint64> seenByRetry;
        QObject observer;
        Notifications::observe(&observer, Notifications::QuizRetry,
                               [&](const Notification&) { seenByRetry = ids(Quizzes.first().QuizQuestions); });
        RecordingQuizScreen screen;
        screen.show();
        TessalineQuizAlertView* sheet = present(screen, std::nullopt, std::nullopt);
        QVERIFY(sheet);
        sheet->buttonResumeQuiz->click();
        QCOMPARE(seenByRetry, kept);
        // Resuming never reaches the delegate's save.
        QCOMPARE(screen.saves, 0);
    }
};

QTEST_MAIN(TestQuizAlert)
#include "tst_quiz_alert.moc"
