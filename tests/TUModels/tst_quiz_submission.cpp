/*
 * Pins down the exact bytes of the quiz submission body and of the tracker selection string that
 * are built from recorded choices. It also checks narrowQuizToWrongAnswers, which cuts a quiz down
 * to its wrongly answered questions. Each choice is a triple of question id, choice id and
 * question type. The body groups choices by question, in the order questions were first answered,
 * and gives every question the quiz id passed in. The selection string lists choice ids flat, in
 * recorded order. The body is also decoded as Welcome and compared with quizSubmissionQuestions,
 * so the text and the record cannot drift apart.
 */
#include "TUModels/QuizRecords.h"

#include <QtTest>

// The bodies the cloud reads byte for byte: the quiz submission and the tracker's selections.
Q_DECLARE_METATYPE(QList<StructQuizChoicesSubmit>)

class TestQuizSubmission : public QObject
{
    Q_OBJECT
private slots:
    // The expected bodies show how a triple is read: {31, 112, 1} becomes questionID 31, choiceID
    // 112, QuestionTypeId 1. The quiz id 7 comes from body().
    void body_data()
    {
        QTest::addColumn<QList<StructQuizChoicesSubmit>>("choices");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("selections");
        QTest::newRow("two choices of one question")
            << QList<StructQuizChoicesSubmit>{{31, 112, 1}, {31, 115, 1}}
            << QByteArray(R"({"QuizQuestions":[{"QuizID":7,"questionID":31,"QuestionTypeId":1,"QuizChoices":)"
                          R"([{"choiceID":112},{"choiceID":115}]}]})")
            << QStringLiteral(R"([{"ChoiceID":112},{"ChoiceID":115}])");
        QTest::newRow("31, 31, 40")
            << QList<StructQuizChoicesSubmit>{{31, 112, 1}, {31, 115, 1}, {40, 120, 3}}
            << QByteArray(R"({"QuizQuestions":[{"QuizID":7,"questionID":31,"QuestionTypeId":1,"QuizChoices":)"
                          R"([{"choiceID":112},{"choiceID":115}]},{"QuizID":7,"questionID":40,"QuestionTypeId":3,)"
                          R"("QuizChoices":[{"choiceID":120}]}]})")
            << QStringLiteral(R"([{"ChoiceID":112},{"ChoiceID":115},{"ChoiceID":120}])");
        // A question's answers recorded apart still go out as one question, where it was first answered.
        QTest::newRow("31, 40, 31: grouped by question")
            << QList<StructQuizChoicesSubmit>{{31, 112, 1}, {40, 121, 3}, {31, 115, 1}}
            << QByteArray(R"({"QuizQuestions":[{"QuizID":7,"questionID":31,"QuestionTypeId":1,"QuizChoices":)"
                          R"([{"choiceID":112},{"choiceID":115}]},{"QuizID":7,"questionID":40,"QuestionTypeId":3,)"
                          R"("QuizChoices":[{"choiceID":121}]}]})")
            << QStringLiteral(R"([{"ChoiceID":112},{"ChoiceID":121},{"ChoiceID":115}])");
        // Worked case: 5, 6, 5, 7, 6 groups into question 5 (51, 52), question 6 (61, 62) and
        // question 7 (71). The selection string keeps the recorded order 51, 61, 52, 71, 62.
        QTest::newRow("5, 6, 5, 7, 6")
            << QList<StructQuizChoicesSubmit>{{5, 51, 1}, {6, 61, 1}, {5, 52, 1}, {7, 71, 2}, {6, 62, 1}}
            << QByteArray(R"({"QuizQuestions":[{"QuizID":7,"questionID":5,"QuestionTypeId":1,"QuizChoices":)"
                          R"([{"choiceID":51},{"choiceID":52}]},{"QuizID":7,"questionID":6,"QuestionTypeId":1,)"
                          R"("QuizChoices":[{"choiceID":61},{"choiceID":62}]},{"QuizID":7,"questionID":7,)"
                          R"("QuestionTypeId":2,"QuizChoices":[{"choiceID":71}]}]})")
            << QStringLiteral(R"([{"ChoiceID":51},{"ChoiceID":61},{"ChoiceID":52},{"ChoiceID":71},{"ChoiceID":62}])");
        // No choices still produce one question object with zero ids and an empty choice list,
        // while the selection string is "[]".
        QTest::newRow("no answers")
            << QList<StructQuizChoicesSubmit>{}
            << QByteArray(R"({"QuizQuestions":[{"QuizID":7,"questionID":0,"QuestionTypeId":0,"QuizChoices":[]}]})")
            << QStringLiteral("[]");
        // 9007199254740993 is 2^53+1, which a double cannot hold, so it must stay an integer
        // throughout. The minimum is written as -9223372036854775807 - 1 because
        // 9223372036854775808 does not fit a signed 64-bit literal.
        QTest::newRow("64-bit ids")
            << QList<StructQuizChoicesSubmit>{{9007199254740993, -9223372036854775807 - 1, 2}}
            << QByteArray(R"({"QuizQuestions":[{"QuizID":7,"questionID":9007199254740993,"QuestionTypeId":2,)"
                          R"("QuizChoices":[{"choiceID":-9223372036854775808}]}]})")
            << QStringLiteral(R"([{"ChoiceID":-9223372036854775808}])");
    }

    void body()
    {
        QFETCH(QList<StructQuizChoicesSubmit>, choices);
        QFETCH(QByteArray, body);
        QFETCH(QString, selections);
        // The second argument is the quiz id that each question object carries.
        QCOMPARE(quizSubmissionBody(choices, 7), body);
        QCOMPARE(quizTrackerChoiceSelectionJSON(choices), selections);
        // The body is the encoded form of the declared submission record.
        const auto decoded = JsonCoding::decode<Welcome>(body);
        QVERIFY(decoded);
        QCOMPARE(decoded.value().quizQuestions, quizSubmissionQuestions(choices, 7));
    }

    void narrowing_data()
    {
        QTest::addColumn<QList<qint64>>("wrongQuestions");  // -1 alone: no list at all
        QTest::addColumn<bool>("narrowed");
        QTest::addColumn<QList<qint64>>("kept");
        // Duplicates and input order do not matter. 44, 31, 44 keeps 31 and 44 once each, in quiz
        // order, and the function returns true.
        QTest::newRow("two of three, named twice") << QList<qint64>{44, 31, 44} << true << QList<qint64>{31, 44};
        // When no named question belongs to the quiz, the function returns false and all three
        // questions stay, so a retry never has an empty quiz.
        QTest::newRow("none of this quiz") << QList<qint64>{999} << false << QList<qint64>{31, 40, 44};
        QTest::newRow("an empty list") << QList<qint64>{} << false << QList<qint64>{31, 40, 44};
        QTest::newRow("no list") << QList<qint64>{-1} << false << QList<qint64>{31, 40, 44};
    }

    // A retry asks the wrongly answered questions again, in quiz order, and always has one to ask.
    void narrowing()
    {
        QFETCH(QList<qint64>, wrongQuestions);
        Quiz quiz;
        for (qint64 id : {31, 40, 44}) {
            QuizQuestion question;
            question.QuestionID = id;
            quiz.QuizQuestions.append(question);
        }
        StructQuizResult verdict;
        // The -1 row leaves wrongQuizChoices unset, which is not the same case as an emplaced
        // empty list.
        if (wrongQuestions != QList<qint64>{-1}) {
            verdict.wrongQuizChoices.emplace();
            for (qint64 id : wrongQuestions) {
                QuizChoice2 wrong;
                wrong.questionID = id;
                verdict.wrongQuizChoices->append(wrong);
            }
        }
        // QTEST compares the result with the "narrowed" column of the current row.
        QTEST(narrowQuizToWrongAnswers(quiz, verdict), "narrowed");
        QList<qint64> kept;
        for (const QuizQuestion& question : quiz.QuizQuestions)
            kept << question.QuestionID;
        QTEST(kept, "kept");
    }
};

// The test builds its own main without a GUI. The moc include serves the Q_OBJECT class in this
// file.
QTEST_GUILESS_MAIN(TestQuizSubmission)
#include "tst_quiz_submission.moc"
