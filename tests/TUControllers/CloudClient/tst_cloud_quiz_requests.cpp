/*
 * Drives the login controller's quiz fetch, tracker save and read, quiz submission, failed-attempt
 * lookup, release notes and MD5/upgrade-result verification against a cloud simulator. Each test
 * sets a per-route Control (status, body or dropped connection) on the simulator, makes the
 * controller call, waits with settle(), then checks the completions, the shared globals and which
 * stacked view QuizViews reports. init builds a fresh simulator and seeds the globals the calls
 * read, so rows that read nothing new can compare against those seeded values. Offline forces the
 * reachability check to report no network for its lifetime.
 */
#include "CloudClientFixture.h"

#include "TUControllers/Login/TessalineLoginViewController.h"
#include "platform/NetworkReachability.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QtTest>

using namespace CloudClientFixture;
using cloudsim::Control;

// The login window's older quiz and verification operations (no screen of the running
// application calls them), and how a lost network reaches the calls.

namespace {

// Routes the simulator's controls are keyed on, together with the HTTP method given to setControl.
const QByteArray kQuizPath = "/api/quiz/GetFirmwareQuiz";
const QByteArray kResultPath = "/api/ReadSingleByteSerialFlashRegisterResponse";
// The MD5 digest lookup posts to this path, so verification rows set their control here rather
// than on a digest-specific route.
const QByteArray kNamedPath = "/api/Pel/GetFromPelAppConfig";

// Held in Quizzes before each test, so rows whose reply carries no usable quiz can check that the
// completion and the held list still match it.
Quiz heldQuiz()
{
    Quiz quiz;
    quiz.QuizID = 1;
    return quiz;
}

// The failed-attempt rows of the simulator's fixture, repeated to `count` rows.
QByteArray failRows(CloudSimFixture& sim, int count)
{
    // Only the first row of the fixture's array is repeated. For example, count 0 gives "[]" and
    // count 4 gives four identical rows, which failAttempts counts as locked.
    const QJsonValue row = QJsonDocument::fromJson(*sim->fixture(QStringLiteral("pel/GetPelQuizFailAttempts.json"))).array().first();
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(row);
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// The login window's stacked views that the quiz steps show, and which one is shown.
struct QuizViews
{
    QuizViews()
    {
        // Each view is a child of the stack, so the stack owns and deletes them; the controller
        // only holds QPointers to them.
        for (QPointer<QWidget>* view : {&login.viewQuizTooManyAttempts, &login.viewResumeQuizWelcome,
                                        &login.viewQuizQuestion, &login.viewRestartQuiz, &login.viewReviewChanges,
                                        &login.viewUpdateError}) {
            *view = new QWidget(&stack);
            stack.addWidget(*view);
        }
        // A blank page goes in at index 0 and is made current, so shown() returns an empty string
        // until a call switches the view. Rows that expect QString() rely on this.
        stack.insertWidget(0, new QWidget(&stack));
        stack.setCurrentIndex(0);
        // failAttempts reads this button's hidden and enabled state, so it must exist before any
        // call that locks the quiz.
        login.btReviewChanges = new QPushButton(&login);
    }
    // Maps the current page back to a label by pointer identity; the blank page and any unknown
    // page give an empty string.
    QString shown() const
    {
        const QWidget* current = stack.currentWidget();
        if (current == login.viewQuizTooManyAttempts)
            return QStringLiteral("too many attempts");
        if (current == login.viewResumeQuizWelcome)
            return QStringLiteral("resume welcome");
        if (current == login.viewQuizQuestion)
            return QStringLiteral("resume questions");
        if (current == login.viewRestartQuiz)
            return QStringLiteral("restart quiz");
        if (current == login.viewReviewChanges)
            return QStringLiteral("review changes");
        return current == login.viewUpdateError ? QStringLiteral("update error") : QString();
    }
    // Members are destroyed in reverse order, so the stack and the views it owns go before login,
    // whose QPointer fields then read null.
    TessalineLoginViewController login;
    QStackedWidget stack;
};

// Scoped override. The constructor forces "not reachable" and the destructor hands the decision
// back by passing nullopt.
struct Offline
{
    Offline() { NetworkReachability::shared().setOverride(false); }
    ~Offline() { NetworkReachability::shared().setOverride(std::nullopt); }
};

} // namespace

// Lets Control be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(cloudsim::Control)

class TestCloudQuizRequests : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;
    // Rebuilt in init and dropped in cleanup, so each test starts with no controls and zero
    // request counts.
    std::unique_ptr<CloudSimFixture> m_sim;

private slots:
    void init()
    {
        m_sim = std::make_unique<CloudSimFixture>();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        pointAt(m_sim->sim());
        OtwFirmwareInfo = simOffer();
        Quizzes = {heldQuiz()};
        // "9" is the count that rows reading no new quiz expect to remain.
        g_quizQuestionCount = QStringLiteral("9");
        g_fullVersionFromTx = QStringLiteral("2.3.9");
        g_deviceIDFromTx = QStringLiteral("4711");
        // failAttempts expects this to turn false only when the quiz is locked.
        g_upgradeAvailable = true;
    }
    void cleanup() { m_sim.reset(); }

    void quizFetch_data()
    {
        QTest::addColumn<Control>("answer");
        QTest::addColumn<int>("completions");
        QTest::addColumn<QString>("questionCount");
        QTest::addColumn<QStringList>("positions");
        QTest::addColumn<QString>("shown");
        // The default control serves the simulator's own quiz, whose three questions are numbered
        // "1", "2" and "3" in quiz1OfN.
        QTest::newRow("three questions") << Control{} << 1 << "3" << QStringList{"1", "2", "3"} << QString();
        // A bare 0 leaves the held quiz and count untouched, yet the caller still gets one
        // completion.
        QTest::newRow("0: the quiz held stays") << Control{.body = "0"} << 1 << "9" << QStringList() << QString();
        QTest::newRow("no quiz") << Control{.body = "[]"} << 1 << "9" << QStringList() << QString();
        // An error page is no quiz, and never "no quiz": the cloud is told as not responding.
        QTest::newRow("error page") << Control{.status = 500, .body = cloudsim::htmlErrorPage(500)} << 0 << "9"
                                    << QStringList() << "update error";
        // A dropped connection gives no completion at all, only the error view and its message.
        QTest::newRow("connection lost") << Control{.drop = true} << 0 << "9" << QStringList() << "update error";
    }

    void quizFetch()
    {
        QFETCH(Control, answer);
        QFETCH(int, completions);
        QFETCH(QStringList, positions);
        (*m_sim)->setControl("POST", kQuizPath, answer);
        QuizViews views;
        QList<QList<Quiz>> received;

        // Every completion is appended, so received.size() counts how many times the call
        // finished.
        views.login.CallApiGetFirmwareQuiz([&](QList<Quiz> quizzes) { received << quizzes; });
        QVERIFY(settle());
        QCOMPARE(received.size(), completions);
        // The completion hands over the globally held quizzes, whether they are freshly read or
        // kept from before.
        if (completions)
            QCOMPARE(received.first(), Quizzes);
        QTEST(g_quizQuestionCount.value_or(QString()), "questionCount");
        QStringList numbered;
        // Positions are read only when some are expected; otherwise numbered stays empty and must
        // match the empty list.
        if (!positions.isEmpty())
            for (const QuizQuestion& question : Quizzes.first().QuizQuestions)
                numbered << question.quiz1OfN.value_or(QString());
        QCOMPARE(numbered, positions);
        QTEST(views.shown(), "shown");
        // A lost cloud is told to the user with 5000012 (the fallback entry here).
        QCOMPARE(sheetMessages(&views.login).size(), views.shown().isEmpty() ? 0 : 1);
    }

    void trackerSave_data()
    {
        QTest::addColumn<Control>("answer");
        QTest::addColumn<bool>("saved");
        // Only a 2xx reply reports saved; a 500 with a body and a dropped connection both report
        // false, each exactly once.
        QTest::newRow("answered") << Control{} << true;
        // An error page has saved nothing.
        QTest::newRow("an error status with a body") << Control{.status = 500, .body = "error"} << false;
        QTest::newRow("connection lost") << Control{.drop = true} << false;
    }

    void trackerSave()
    {
        QFETCH(Control, answer);
        (*m_sim)->setControl("POST", "/api/QUIZ/SetUserQuizTracker", answer);
        TessalineLoginViewController login;
        QList<bool> received;
        login.CallApiSetUserQuizTracker(7, QStringLiteral("2.4.1"), QStringLiteral("4711"), QStringLiteral("[]"), true,
                                        [&](bool saved) { received << saved; });
        QVERIFY(settle());
        QCOMPARE(received.size(), 1);
        QTEST(received.first(), "saved");
    }

    // An unreadable tracker reply still becomes the text the quiz searches, but not the list;
    // every read completes once, with the rows held when no new ones could be read.
    void trackerRead()
    {
        // The rows held before any read; the unreadable, failed and dropped reads must each
        // complete with this list.
        const StructGetUserQuizTracker earlier{QStringLiteral("earlier"), 1, 2, std::nullopt, std::nullopt};
        GetUserQuizTracker = {earlier};
        TessalineLoginViewController login;
        QList<QList<StructGetUserQuizTracker>> received;
        // Reuses one controller for four reads; each read appends one completion to received.
        const auto read = [&] {
            login.callApiGetUserQuizTrackerNew(7, QStringLiteral("2.4.1"), QStringLiteral("4711"),
                                               [&](QList<StructGetUserQuizTracker> rows) { received << rows; });
            return settle();
        };

        (*m_sim)->setControl("POST", "/api/QUIZ/GetUserQuizTracker", Control{.body = "[{ChoiceID:112}]"});
        // The body uses an unquoted key, so it is not valid JSON. The list keeps earlier, but the
        // raw text is still stored.
        QVERIFY(read());
        QCOMPARE(received, QList<QList<StructGetUserQuizTracker>>{{earlier}});
        QCOMPARE(GetUserQuizTracker, QList{earlier});
        QCOMPARE(g_GetUserQuizTrackerString, OptString(QStringLiteral("[{ChoiceID:112}]")));

        // An error page is not taken for the saved choices.
        (*m_sim)->setControl("POST", "/api/QUIZ/GetUserQuizTracker",
                             Control{.status = 500, .body = "[{ChoiceID:999}]"});
        // The 500 body would read as choices, yet the stored text stays from the first read while
        // a second completion still arrives.
        QVERIFY(read());
        QCOMPARE(received.size(), 2);
        QCOMPARE(g_GetUserQuizTrackerString, OptString(QStringLiteral("[{ChoiceID:112}]")));

        (*m_sim)->setControl("POST", "/api/QUIZ/GetUserQuizTracker", Control{.drop = true});
        // The third completion after a drop again carries the held rows.
        QVERIFY(read());
        QCOMPARE(received, (QList<QList<StructGetUserQuizTracker>>{{earlier}, {earlier}, {earlier}}));

        (*m_sim)->clearControls();
        QVERIFY(read());
        QCOMPARE(received.size(), 4);
        QCOMPARE(GetUserQuizTracker.first().ChoiceSelectionJSON, OptString(QStringLiteral("[{ChoiceID:112},{ChoiceID:115}]")));
        QCOMPARE(received.last(), GetUserQuizTracker);
    }

    // The submitted questions count as answered even when the submission is lost; a 2xx reply's
    // text goes to the caller as it came, and no answer (lost, or an error page) is
    // "INTERNET_ERROR", never a verdict.
    void submission()
    {
        // Starts at {5}. Both answers carry question 31, so after one submission the list is {5,
        // 31, 31}, even though that submission was dropped.
        g_correctQuestionIds = {5};
        TessalineLoginViewController login;
        QStringList received;
        const QList<StructQuizChoicesSubmit> answers{{31, 112, 1}, {31, 115, 1}};

        (*m_sim)->setControl("POST", "/api/quiz/SubmitQuizResults", Control{.drop = true});
        login.callApiSubmitQuiz(answers, [&](QString text) { received << text; });
        QVERIFY(settle());
        QCOMPARE(received, QStringList{QStringLiteral("INTERNET_ERROR")});
        QCOMPARE(g_correctQuestionIds, (QList<qint64>{5, 31, 31}));

        (*m_sim)->setControl("POST", "/api/quiz/SubmitQuizResults", Control{.status = 500, .body = "\"not graded\""});
        login.callApiSubmitQuiz(answers, [&](QString text) { received << text; });
        QVERIFY(settle());
        // The 500 reply's body is not passed on; the caller sees INTERNET_ERROR again.
        QCOMPARE(received, (QStringList{QStringLiteral("INTERNET_ERROR"), QStringLiteral("INTERNET_ERROR")}));

        (*m_sim)->setControl("POST", "/api/quiz/SubmitQuizResults", Control{.body = "\"not graded\""});
        login.callApiSubmitQuiz(answers, [&](QString text) { received << text; });
        QVERIFY(settle());
        // A 2xx reply's text is passed on with its quotes, not parsed.
        QCOMPARE(received.last(), QStringLiteral("\"not graded\""));
    }

    void failAttempts_data()
    {
        // The count of failed-attempt rows served. The lock threshold is more than three, so 3
        // rows stay open and 4 lock.
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("comingfrom");
        QTest::addColumn<QByteArray>("quizReply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("3 rows, resume") << 3 << "resumeQuizButton" << QByteArray() << "resume welcome";
        QTest::newRow("3 rows, restart") << 3 << "restartQuizButton" << QByteArray() << "resume questions";
        // With no rows and a normal quiz reply the restart view shows; a "[]" quiz reply leads to
        // the review-changes view instead.
        QTest::newRow("no rows, a quiz to take") << 0 << "" << QByteArray() << "restart quiz";
        QTest::newRow("no rows, no quiz") << 0 << "" << QByteArray("[]") << "review changes";
        QTest::newRow("4 rows: locked") << 4 << "resumeQuizButton" << QByteArray() << "too many attempts";
    }

    // More than three failed attempts lock the quiz and the upgrade; otherwise the caller's
    // next view is shown.
    void failAttempts()
    {
        QFETCH(int, rows);
        QFETCH(QString, comingfrom);
        QFETCH(QByteArray, quizReply);
        (*m_sim)->setControl("POST", "/api/Pel/GetPelQuizFailAttempts", Control{.body = failRows(*m_sim, rows)});
        if (!quizReply.isEmpty())
            (*m_sim)->setControl("POST", kQuizPath, Control{.body = quizReply});
        QuizViews views;
        // Showing the first question needs at least one question with a choice in the held quiz.
        if (comingfrom == u"restartQuizButton") {
            // The restart reads the saved answers, then shows the quiz's first question.
            QuizQuestion question;
            question.QuestionID = 1;
            question.QuizChoices = {QuizChoice{}};
            Quizzes.first().QuizQuestions = {question};
        }

        views.login.callApiGetPelQuizFailAttempts(comingfrom);
        QVERIFY(settle());
        QCOMPARE(QuizFailAttempts.size(), rows);
        QCOMPARE(g_quizFailAttempts, rows);
        // Locking hides and disables the review button, clears g_upgradeAvailable and shows one
        // sheet message; otherwise none of these happen.
        const bool locked = rows > 3;
        QCOMPARE(g_upgradeAvailable, !locked);
        QCOMPARE(views.login.btReviewChanges->isHidden(), locked);
        QCOMPARE(views.login.btReviewChanges->isEnabled(), !locked);
        QCOMPARE(sheetMessages(&views.login).size(), locked ? 1 : 0);
        QTEST(views.shown(), "shown");
    }

    void releaseNotes()
    {
        QuizViews views;
        // The release-notes step sets the magnification and back-forward properties on this
        // widget, which are checked below.
        views.login.reviewChanges1WebView = new QTextBrowser(&views.login);
        // Emptied so the size check counts only what this click fetched.
        ReviewChanges = {};

        views.login.okBtnQuizSuccessfulClicked();
        QVERIFY(settle());
        QCOMPARE(ReviewChanges.size(), 1);
        QCOMPARE(ReviewChanges.first().firmwareReviewChangeDetails.size(), 2);
        QCOMPARE(views.login.reviewChanges1WebView->property("allowsMagnification"), QVariant(true));
        QCOMPARE(views.login.reviewChanges1WebView->property("allowsBackForwardNavigationGestures"), QVariant(true));
        QCOMPARE(views.shown(), QStringLiteral("review changes"));
    }

    void verificationReplies_data()
    {
        QTest::addColumn<bool>("digest");  // the MD5 lookup, else the upgrade-result reading
        QTest::addColumn<Control>("answer");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QStringList>("completions");
        // The default reply is read as "0", the reading of a successful upgrade register.
        QTest::newRow("result 0") << false << Control{} << false << QStringList{"0"};
        // An error page is no reading; any lost answer is "INTERNET_ERROR", once.
        QTest::newRow("result with an error status") << false << Control{.status = 500, .body = "\"7\""} << false
                                                     << QStringList{"INTERNET_ERROR"};
        QTest::newRow("result, offline") << false << Control{.drop = true} << true << QStringList{"INTERNET_ERROR"};
        QTest::newRow("result, connection lost") << false << Control{.drop = true} << false
                                                 << QStringList{"INTERNET_ERROR"};
        QTest::newRow("digest") << true << Control{} << false << QStringList{"3f7af99bb647b57af080f46096b17f1f"};
        // An empty list, a row without a value, or an error page are readable failures and give
        // MD5ERROR; only transport loss gives INTERNET_ERROR.
        QTest::newRow("digest, empty list") << true << Control{.body = "[]"} << false << QStringList{"MD5ERROR"};
        QTest::newRow("digest, no value") << true << Control{.body = "[{\"Name\":\"2.4.1_MD5_HEX\"}]"} << false
                                          << QStringList{"MD5ERROR"};
        QTest::newRow("digest, error page") << true << Control{.status = 500, .body = cloudsim::htmlErrorPage(500)}
                                            << false << QStringList{"MD5ERROR"};
        // Offline rows also drop the connection, so the result is the same whether or not the
        // request would have gone out.
        QTest::newRow("digest, offline") << true << Control{.drop = true} << true << QStringList{"INTERNET_ERROR"};
        QTest::newRow("digest, connection lost") << true << Control{.drop = true} << false
                                                 << QStringList{"INTERNET_ERROR"};
    }

    void verificationReplies()
    {
        QFETCH(bool, digest);
        QFETCH(Control, answer);
        QFETCH(bool, offline);
        // The digest lookup needs a firmware version; the "digest, no value" row's body names this
        // one.
        g_fullVersion = QStringLiteral("2.4.1");
        (*m_sim)->setControl("POST", digest ? kNamedPath : kResultPath, answer);
        // Held in an optional so the override applies only to offline rows and ends when the test
        // function returns.
        std::optional<Offline> networkDown;
        if (offline)
            networkDown.emplace();
        TessalineLoginViewController login;
        QStringList received;
        const auto collect = [&](QString text) { received << text; };

        if (digest)
            login.CallApiVerifyMd5_Post(QStringLiteral("ignored"), collect);
        else
            login.callApiVerifyUpgradeResult_Post({0}, collect);  // the register of a successful upgrade
        QVERIFY(settle());
        QTEST(received, "completions");
    }

    void hashVerificationDoesNothing()
    {
        TessalineLoginViewController login;
        bool completed = false;
        // Neither a request nor a completion follows, and the completion flag stays false after
        // settling.
        login.callApiVerifyHash_Post({1, 2}, [&](QString) { completed = true; });
        QVERIFY(settle());
        QCOMPARE((*m_sim)->requestCount(), 0);
        QVERIFY(!completed);
    }

    // Offline, a lost reply asks for the internet flag (its trace line shows it); another
    // transport failure does not. Nothing is shown either way.
    void offlineAsksForTheInternetFlag()
    {
        // The trace line logged when the internet check runs; counting it shows whether a failure
        // asked for it.
        const QByteArray query = "function: checkInternetConnectionAndDisableOrEnableControls()";
        (*m_sim)->setControl("POST", "/api/OTW/GetTUAMessage", Control{.drop = true});
        TessalineLoginViewController login;

        // Online, a dropped reply must leave the count unchanged.
        qsizetype before = logText().count(query);
        login.CallApiGetTuaMessageFromCloud();
        QVERIFY(settle());
        QCOMPARE(logText().count(query), before);

        // From here to the end of the test the network reads as down, so the same dropped reply
        // adds exactly one trace line.
        Offline networkDown;
        before = logText().count(query);
        login.CallApiGetTuaMessageFromCloud();
        QVERIFY(settle());
        QCOMPARE(logText().count(query), before + 1);
        QCOMPARE(TuaMessage.size(), 1);
        QCOMPARE(sheetMessages(&login), QStringList());
    }
};

QTEST_MAIN(TestCloudQuizRequests)
#include "tst_cloud_quiz_requests.moc"
