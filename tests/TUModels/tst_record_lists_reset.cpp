/*
 * Checks what resetGlobalVariables on a TessalineCustomAlertView does to a table of global values.
 * Each row pairs a global with a way to fill it and a check of its state afterwards. The data
 * function makes one test row per table entry, so a failing global is named in the output. Every
 * run fills all globals, resets twice and checks only its own entry.
 */
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "TUModels/TessalineModels.h"

#include <QtTest>

#include <functional>
#include <vector>

// What sign-out does to the decoded cloud values: the session's lists are emptied, the
// previous user's records are dropped, the catalogue stays.
namespace {

// One global under test: fill puts it into a non-empty state, and holdsExpected reports whether
// reset left it as it should be.
struct Row
{
    const char* name;
    std::function<void()> fill;
    std::function<bool()> holdsExpected;
};

template <class T>
Row emptied(const char* name, QList<T>& list)
{
    // The lambdas hold references, so the list must outlive the table, which a global does. Two
    // default elements are enough to make the list non-empty.
    return {name, [&list] { list = {T{}, T{}}; }, [&list] { return list.isEmpty(); }};
}

template <class T>
Row dropped(const char* name, std::optional<T>& value)
{
    return {name, [&value] { value = T{}; }, [&value] { return !value.has_value(); }};
}

template <class T>
Row kept(const char* name, QList<T>& list)
{
    // fill stores exactly two elements, so a size of 2 after reset shows the list was left alone,
    // neither cleared nor appended to.
    return {name, [&list] { list = {T{}, T{}}; }, [&list] { return list.size() == 2; }};
}

const std::vector<Row>& rows()
{
    // Built once on the first call, so the data function and the test function index the same
    // table.
    static const std::vector<Row> table = {
        emptied("QuizChoices", QuizChoices),
        emptied("GetUserQuizTracker", GetUserQuizTracker),
        emptied("FirmwareReviewChanges", FirmwareReviewChanges),
        emptied("ReviewChanges", ReviewChanges),
        emptied("LatestFirmwareVersionFromCloud", LatestFirmwareVersionFromCloud),
        emptied("LatestFirmwarePathFromCloud", LatestFirmwarePathFromCloud),
        emptied("GetFromPelAppConfig", GetFromPelAppConfig),
        emptied("PelAppVersion", PelAppVersion),
        emptied("AppConfig", AppConfig),
        emptied("QuizFailAttempts", QuizFailAttempts),
        emptied("AuditHistory", AuditHistory),
        emptied("Quizzes", Quizzes),
        emptied("QuizzesOriginal", QuizzesOriginal),
        emptied("QuizResult", QuizResult),
        dropped("UserFirmwareInfo", UserFirmwareInfo),
        dropped("OtwFirmwareInfo", OtwFirmwareInfo),
        dropped("LoginAttemptError", LoginAttemptError),
        kept("TuaMessage", TuaMessage),
        kept("TuaMessageOriginal", TuaMessageOriginal),
    };
    return table;
}

} // namespace

class TestRecordListsReset : public QObject
{
    Q_OBJECT
private slots:
    void signOut_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(rows().size()); ++i)
            QTest::newRow(rows()[i].name) << i;
    }

    void signOut()
    {
        QFETCH(int, row);
        // All globals are filled, not just the one checked, so reset runs on a fully populated
        // state.
        for (const Row& r : rows())
            r.fill();
        TessalineCustomAlertView sheet;
        sheet.resetGlobalVariables();
        // The second call means the check must also hold after resetting values that were already
        // reset.
        sheet.resetGlobalVariables();
        QVERIFY(rows()[row].holdsExpected());
    }
};

QTEST_MAIN(TestRecordListsReset)
#include "tst_record_lists_reset.moc"
