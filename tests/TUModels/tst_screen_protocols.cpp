/*
 * Checks two things. First, LoginViewControllerProtocol's cloud operations neither act nor call
 * their completion unless a screen overrides them, while an override does both. Second,
 * TessalineLoginViewController keeps the bytes passed through its SerialPortDataRecievedDelegate
 * side.
 */
#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUProtocolClasses/LoginViewControllerProtocol.h"

#include <QtTest>

// A screen offers only the cloud operations it implements; the rest do nothing at all.
namespace {

// Overrides only the quiz fetch and counts its calls. Any completion counted through another
// operation would therefore have to come from a default.
struct QuizOnlyScreen : LoginViewControllerProtocol
{
    int quizFetches = 0;
    void CallApiGetFirmwareQuiz(std::function<void(QList<Quiz>)> completion) override
    {
        ++quizFetches;
        completion({});
    }
};

} // namespace

class TestScreenProtocols : public QObject
{
    Q_OBJECT
private slots:
    void operationsNotImplementedDoNothing()
    {
        QuizOnlyScreen screen;
        // Calls go through the base reference, so for every operation but the quiz fetch the
        // protocol's own implementation runs.
        LoginViewControllerProtocol& offered = screen;
        int completions = 0;
        auto text = [&](QString) { ++completions; };
        offered.callApiVerifyUpgradeResult_Post({1, 2}, text);
        offered.authenticate(QStringLiteral("a@b.example"), QStringLiteral("pw"), text);
        offered.CallApiVerifyMd5_Post(QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"), text);
        offered.callApiVerifyHash_Post({3}, text);
        offered.CallApiSetUserQuizTracker(7, QStringLiteral("2.4.1"), QStringLiteral("4711"), QStringLiteral("[]"), true,
                                          [&](bool) { ++completions; });
        offered.callApiGetUserQuizTrackerNew(7, QStringLiteral("2.4.1"), QStringLiteral("4711"),
                                             [&](QList<StructGetUserQuizTracker>) { ++completions; });
        offered.callApiSubmitQuiz({StructQuizChoicesSubmit{31, 112, 1}}, text);
        // Zero means no default implementation called its completion.
        QCOMPARE(completions, 0);

        offered.CallApiGetFirmwareQuiz([&](QList<Quiz>) { ++completions; });
        QCOMPARE(screen.quizFetches, 1);
        QCOMPARE(completions, 1);
    }

    void loginWindowKeepsReceivedBytes()
    {
        TessalineLoginViewController login;
        SerialPortDataRecievedDelegate& delegate = login;
        // Goes through the delegate interface, the way a serial port would deliver data.
        delegate.didRecievedData(QList<qint64>{0x55, 0x01, 0xFF}, 12.5);
        QCOMPARE(login.byteArray, (QList<qint64>{0x55, 0x01, 0xFF}));
        QCOMPARE(login.lastdatareceivedon, 12.5);

        // A missing payload is ignored entirely, timestamp included.
        delegate.didRecievedData(std::nullopt, 99.0);
        QCOMPARE(login.byteArray, (QList<qint64>{0x55, 0x01, 0xFF}));
        QCOMPARE(login.lastdatareceivedon, 12.5);

        // An empty list still counts as a payload, so it replaces the stored bytes and updates the
        // time.
        delegate.didRecievedData(QList<qint64>{}, 13.0);
        QVERIFY(login.byteArray.isEmpty());
        QCOMPARE(login.lastdatareceivedon, 13.0);
    }
};

QTEST_MAIN(TestScreenProtocols)
#include "tst_screen_protocols.moc"
