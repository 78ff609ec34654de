#include "TUModels/QuizRecords.h"

#include <QtTest>

// The bodies the cloud reads byte for byte: the quiz submission and the tracker's selections.
Q_DECLARE_METATYPE(QList<StructQuizChoicesSubmit>)

class TestQuizSubmission : public QObject
{
    Q_OBJECT
private slots:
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
        QTest::newRow("31, 40, 31: not adjacent, asked twice")
            << QList<StructQuizChoicesSubmit>{{31, 112, 1}, {40, 121, 3}, {31, 115, 1}}
            << QByteArray(R"({"QuizQuestions":[{"QuizID":7,"questionID":31,"QuestionTypeId":1,"QuizChoices":)"
                          R"([{"choiceID":112}]},{"QuizID":7,"questionID":40,"QuestionTypeId":3,"QuizChoices":)"
                          R"([{"choiceID":121}]},{"QuizID":7,"questionID":31,"QuestionTypeId":1,"QuizChoices":)"
                          R"([{"choiceID":115}]}]})")
            << QStringLiteral(R"([{"ChoiceID":112},{"ChoiceID":121},{"ChoiceID":115}])");
        QTest::newRow("no answers")
            << QList<StructQuizChoicesSubmit>{}
            << QByteArray(R"({"QuizQuestions":[{"QuizID":7,"questionID":0,"QuestionTypeId":0,"QuizChoices":[]}]})")
            << QStringLiteral("[]");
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
        QCOMPARE(quizSubmissionBody(choices, 7), body);
        QCOMPARE(quizTrackerChoiceSelectionJSON(choices), selections);
        // The body is the encoded form of the declared submission record.
        const auto decoded = JsonCoding::decode<Welcome>(body);
        QVERIFY(decoded);
        QCOMPARE(decoded.value().quizQuestions, quizSubmissionQuestions(choices, 7));
    }
};

QTEST_GUILESS_MAIN(TestQuizSubmission)
#include "tst_quiz_submission.moc"
