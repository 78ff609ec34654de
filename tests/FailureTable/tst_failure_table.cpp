// The failure table itself (docs/failure-table.md): every stage by every failure, once; each
// message in the list, each cell's party and next step its message's; each stage driven by a
// test of its family. And the check the families make of a cell, against a window of this
// test's own: what it shows is counted against the cell, and what the cloud simulator did with
// the stage's call against the cell's failure.

#include "CloudSimFixture.h"
#include "FailureTable.h"

#include "TUModels/JsonCoding.h"
#include "TUModels/StructTuaMessage.h"
#include "platform/Clock.h"

#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSet>
#include <QVBoxLayout>
#include <QtTest>

using namespace FailureTable;

namespace {

// A message's words as the simulator's catalogue has them.
QString wordsOf(const QString& code)
{
    const auto entries = JsonCoding::decode<QList<StructTuaMessage>>(
        cloudsim::CloudSim().fixture(QStringLiteral("otw/GetTUAMessage.json")).value_or(QByteArray()));
    if (entries)
        for (const StructTuaMessage& entry : entries.value())
            if (entry.messageCode == code)
                return entry.messagerDescriptionUserFriendly;
    return {};
}

// A message as the families' marked catalogue shows it.
QString said(const QString& code)
{
    return QStringLiteral("[%1] ").arg(code) + wordsOf(code);
}

// The one call this test makes of a stage: the token request of the sign-in, the offer of the
// offer read.
Route callOf(const QString& stage)
{
    if (stage == QLatin1String("offer read"))
        return {"GET", "/api/OTW/GetOTWFirmwareInfoV2", true};
    return {"POST", "/connect/token"};
}

// A call of another stage.
const Route kOtherCall{"GET", "/api/OTW/GetUserFirmwareInformation", true};

// How the cloud meets the stage's call: as the cell's failure says (made), as ever (nothing),
// with the failure made on another stage's call instead (elsewhere), or, for a slow cloud, its
// answer let go before its delay (early).
enum class Play { made, nothing, elsewhere, early };

} // namespace

Q_DECLARE_METATYPE(Play)

class TestFailureTable : public QObject
{
    Q_OBJECT
    Page m_page;
    QNetworkAccessManager m_network;

    const Cell* cellNamed(const QString& name) const
    {
        const auto found = std::find_if(m_page.cells.cbegin(), m_page.cells.cend(),
                                        [&](const Cell& row) { return row.name() == name; });
        return found == m_page.cells.cend() ? nullptr : &*found;
    }

    // The stage's call as the application makes it, on `sim` as `play` has the cloud meet it,
    // with the watch told where the failure was made. Returns once the cloud has done with the
    // call what it is going to.
    void playCall(const Cell& cell, Play play, cloudsim::CloudSim& sim, Watch& watch)
    {
        const Route stageCall = callOf(cell.stage);
        const Route called = play == Play::elsewhere ? kOtherCall : stageCall;
        // Taken before a refused port closes.
        const QUrl url = sim.url(QString::fromLatin1(called.path));
        watch.failureOn(sim, {stageCall});
        std::unique_ptr<SlowCloud> slow;
        std::optional<QString> host = sim.baseUrl();
        if (play != Play::nothing)
            QVERIFY(makeFailure(cell, sim, {called}, &host, &slow));
        if (cell.failure.startsWith(QLatin1String("never sent: ")) && play == Play::made)
            return;
        const int before = sim.requestCount(called.path);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (called.token)
            request.setRawHeader("Authorization", "Bearer sim-access-token-8f3c2a9e41b7");
        std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, called.method, QByteArrayLiteral("{}")));
        // A call the cloud leaves unanswered is done with once it is read.
        const std::optional<cloudsim::Control> control = controlFor(cell);
        if (play != Play::nothing && control && control->silent) {
            QTRY_VERIFY(sim.requestCount(called.path) > before);
            return;
        }
        if (slow) {
            QTRY_COMPARE(sim.heldCount(called.method, called.path), 1);
            if (play == Play::early) {
                Clock::advance(std::chrono::seconds(1));
                sim.releaseOldestHeld(called.method, called.path);
            }
            for (int step = 0; step < 70 && sim.heldCount(called.method, called.path) > 0; ++step) {
                Clock::advance(std::chrono::milliseconds(100));
                slow->releaseDue();
            }
        }
        QTRY_VERIFY(reply->isFinished());
    }

private slots:
    void initTestCase()
    {
        Clock::useManualTime();
        m_network.setProxy(QNetworkProxy::NoProxy);
        m_page = readPage();
        QVERIFY2(m_page.problems.isEmpty(), qPrintable(m_page.problems.join(QStringLiteral("\n"))));
        // An empty page would pass every check below.
        QVERIFY(!m_page.cells.isEmpty());
        QVERIFY(!m_page.messages.isEmpty());
    }

    void everyStageMeetsEveryFailureOnce()
    {
        QStringList problems;
        QHash<QString, int> seen;
        QSet<QString> stageNames;
        for (const Stage& stage : stages())
            stageNames << stage.name;
        for (const Cell& cell : std::as_const(m_page.cells)) {
            if (!stageNames.contains(cell.stage))
                problems << QStringLiteral("line %1: no stage \"%2\"").arg(cell.line).arg(cell.stage);
            if (!failures().contains(cell.failure))
                problems << QStringLiteral("line %1: no failure \"%2\"").arg(cell.line).arg(cell.failure);
            if (++seen[cell.name()] == 2)
                problems << QStringLiteral("line %1: %2 again").arg(cell.line).arg(cell.name());
        }
        for (const Stage& stage : stages())
            for (const QString& failure : failures())
                if (!seen.contains(stage.name + QStringLiteral(" × ") + failure))
                    problems << QStringLiteral("no cell for %1 × %2").arg(stage.name, failure);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void eachCellSaysWhatItsMessageSays()
    {
        QSet<QString> parties;
        for (const Message& entry : std::as_const(m_page.messages))
            parties << entry.party;
        QStringList problems;
        for (const Cell& cell : std::as_const(m_page.cells)) {
            const QString at = QStringLiteral("line %1 (%2): ").arg(cell.line).arg(cell.name());
            if (!cell.filled()) {
                problems << at + QStringLiteral("not filled in");
                continue;
            }
            if (cell.cannotHappen()) {
                // Why not is the whole point of such a cell.
                if (cell.party != QStringLiteral("—") || cell.nextStep.isEmpty() || cell.nextStep == QStringLiteral("—"))
                    problems << at + QStringLiteral("a cell that cannot happen names no party and says why");
                continue;
            }
            const Message* entry = m_page.message(cell.message);
            if (!entry) {
                problems << at + QStringLiteral("%1 is not in the message list").arg(cell.message);
                continue;
            }
            if (entry->party != cell.party)
                problems << at + QStringLiteral("the party is %1, its message names %2").arg(cell.party, entry->party);
            // A cell where nothing is said may go on to tell what the application does by itself
            // ("nothing to do; ...").
            const bool sameStep = entry->nextStep == cell.nextStep
                || (cell.message == QStringLiteral("—") && cell.nextStep.startsWith(entry->nextStep + QStringLiteral("; ")));
            if (!sameStep)
                problems << at + QStringLiteral("the next step is \"%1\", its message's \"%2\"").arg(cell.nextStep, entry->nextStep);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void everyMessageIsListedOnceWithAParty()
    {
        const QSet<QString> known{QStringLiteral("network"),       QStringLiteral("cloud not reached"),
                                  QStringLiteral("cloud"),         QStringLiteral("sign-in"),
                                  QStringLiteral("account"),       QStringLiteral("transmitter"),
                                  QStringLiteral("configuration"), QStringLiteral("disk"),
                                  QStringLiteral("no one"),        QStringLiteral("—")};
        QStringList problems;
        QSet<QString> keys;
        for (const Message& entry : std::as_const(m_page.messages)) {
            if (!known.contains(entry.party))
                problems << QStringLiteral("line %1: no party \"%2\"").arg(entry.line).arg(entry.party);
            if (keys.contains(entry.key))
                problems << QStringLiteral("line %1: %2 again").arg(entry.line).arg(entry.key);
            keys << entry.key;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The check a family makes of a cell: every message the window shows counts against it, by
    // its code or by its words, on a sheet or on the page.
    void theWindowIsCheckedAgainstTheCell_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QStringList>("pageTexts");
        QTest::addColumn<QStringList>("sheetTexts");
        QTest::addColumn<bool>("reached");  // the stage ended as it does without a failure
        QTest::addColumn<bool>("holds");
        const QString cloudError = QStringLiteral("sign-in × 5xx");
        const QString nothingSaid = QStringLiteral("sign-in × slow cloud");
        const QString pageWords = QStringLiteral("Check for Upgrades");
        // The network, the cloud not reached and the cloud each send the user elsewhere; and a
        // message of the cell's party with another next step tells them something else too.
        QTest::newRow("the cloud not reached beside the cloud's error")
            << cloudError << QStringList{said("5000012")} << QStringList{said("7000029")} << false << false;
        QTest::newRow("the cloud's message with another next step beside the cell's")
            << cloudError << QStringList{said("7000054")} << QStringList{said("7000029")} << false << false;
        QTest::newRow("a wait of another party before the cell's message")
            << cloudError << QStringList{QStringLiteral("Waiting for the cloud...")} << QStringList{said("7000029")}
            << false << false;
        QTest::newRow("a wait of the cell's party before its message")
            << QStringLiteral("offer read × timed out") << QStringList{QStringLiteral("Waiting for the cloud...")}
            << QStringList{said("5000012")} << false << true;
        QTest::newRow("the cell's message on a sheet") << cloudError << QStringList{pageWords} << QStringList{said("7000029")}
                                                        << false << true;
        QTest::newRow("the cell's words without their code") << cloudError << QStringList() << QStringList{wordsOf("7000029")}
                                                              << false << true;
        QTest::newRow("another party's message beside the cell's")
            << cloudError << QStringList{said("5000025")} << QStringList{said("7000029")} << false << false;
        QTest::newRow("a message that names no one beside a party's")
            << cloudError << QStringList{said("7000043")} << QStringList{said("7000029")} << false << false;
        QTest::newRow("another message in place of the cell's")
            << cloudError << QStringList() << QStringList{said("7000044")} << false << false;
        QTest::newRow("a sheet of words the list does not hold")
            << cloudError << QStringList() << QStringList{said("7000029"), QStringLiteral("Something went wrong.")} << false
            << false;
        QTest::newRow("nothing said, the stage ended well") << nothingSaid << QStringList{pageWords} << QStringList() << true
                                                             << true;
        QTest::newRow("nothing said, the stage did not end") << nothingSaid << QStringList() << QStringList() << false
                                                              << false;
        for (const char* code : {"7000043", "7000045", "7000046", "7000030"}) {
            QTest::addRow("%s on the page where nothing is said", code)
                << nothingSaid << QStringList{said(QString::fromLatin1(code))} << QStringList() << true << false;
            QTest::addRow("%s's words without their code where nothing is said", code)
                << nothingSaid << QStringList{wordsOf(QString::fromLatin1(code))} << QStringList() << true << false;
        }
    }

    void theWindowIsCheckedAgainstTheCell()
    {
        QFETCH(QString, cell);
        QFETCH(QStringList, pageTexts);
        QFETCH(QStringList, sheetTexts);
        QFETCH(bool, reached);
        QFETCH(bool, holds);
        const Cell* found = cellNamed(cell);
        QVERIFY2(found, qPrintable(cell));
        for (const QString& text : pageTexts + sheetTexts)
            QVERIFY(!text.isEmpty());

        Watch watch(m_page);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        playCall(*found, Play::made, sim.sim(), watch);
        if (QTest::currentTestFailed())
            return;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        for (const QString& text : std::as_const(pageTexts))
            layout->addWidget(new QLabel(text, &window));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const QString& text : std::as_const(sheetTexts)) {
            auto* sheet = new QDialog(&window);
            (new QVBoxLayout(sheet))->addWidget(new QLabel(text, sheet));
            sheet->open();
        }
        watch.sample();
        const QString why = watch.verdict(*found, reached);
        QVERIFY2(why.isEmpty() == holds, qPrintable(why.isEmpty() ? QStringLiteral("the cell held") : why));
    }

    // A row holds only where the cloud simulator's record shows its failure made on the stage's
    // own call; the window shows the cell's message in every case here.
    void theFailureIsMadeOnTheStagesOwnCall_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<Play>("play");
        QTest::addColumn<bool>("holds");
        const QString cloudError = QStringLiteral("sign-in × 5xx");
        const QString slow = QStringLiteral("sign-in × slow cloud");
        const QString hung = QStringLiteral("offer read × one hung call");
        const QString refused = QStringLiteral("sign-in × refused");
        const QString noAddress = QStringLiteral("sign-in × never sent: no address");
        QTest::newRow("5xx: the stage's call answered 500") << cloudError << Play::made << true;
        QTest::newRow("5xx: the stage's call answered as ever") << cloudError << Play::nothing << false;
        QTest::newRow("5xx: another stage's call answered 500") << cloudError << Play::elsewhere << false;
        QTest::newRow("slow: the call answered after its delay") << slow << Play::made << true;
        QTest::newRow("slow: the call answered at once") << slow << Play::nothing << false;
        QTest::newRow("slow: the call let go before its delay") << slow << Play::early << false;
        QTest::newRow("hung: the call never answered") << hung << Play::made << true;
        QTest::newRow("hung: the call answered") << hung << Play::nothing << false;
        QTest::newRow("hung: another stage's call never answered") << hung << Play::elsewhere << false;
        QTest::newRow("refused: the port closed") << refused << Play::made << true;
        QTest::newRow("refused: the port open") << refused << Play::nothing << false;
        QTest::newRow("never sent: no call") << noAddress << Play::made << true;
        QTest::newRow("never sent: the call sent") << noAddress << Play::nothing << false;
    }

    void theFailureIsMadeOnTheStagesOwnCall()
    {
        QFETCH(QString, cell);
        QFETCH(Play, play);
        QFETCH(bool, holds);
        const Cell* found = cellNamed(cell);
        QVERIFY2(found, qPrintable(cell));
        Watch watch(m_page);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        playCall(*found, play, sim.sim(), watch);
        if (QTest::currentTestFailed())
            return;
        QLabel page(found->message == QStringLiteral("—") ? QStringLiteral("Check for Upgrades") : said(found->message));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        watch.sample();
        const QString why = watch.verdict(*found, true);
        QVERIFY2(why.isEmpty() == holds, qPrintable(why.isEmpty() ? QStringLiteral("the cell held") : why));
        if (!holds)
            QVERIFY2(why.startsWith(QStringLiteral("the failure was not made: ")), qPrintable(why));
    }

    // Each form a failure names is made, each by a row of its own: the cloud answers that status.
    void everyFormOfAFailureIsMade()
    {
        for (const QString& failure : failures()) {
            for (const QString& variant : variantsOf(failure)) {
                Cell cell;
                cell.failure = failure;
                cell.variant = variant;
                const std::optional<cloudsim::Control> control = controlFor(cell);
                QVERIFY2(control, qPrintable(cell.name()));
                QCOMPARE(control->status.value_or(0), variant.toInt());
            }
        }
        QCOMPARE(variantsOf(QStringLiteral("404/405/410")), QStringList({"404", "405", "410"}));
    }

    // A stage whose family has no test would be a table without its test.
    void everyFamilyHasItsTest()
    {
        QSet<QString> families;
        for (const Stage& stage : stages())
            families << stage.family;
        for (const QString& family : std::as_const(families)) {
            const QString path = QStringLiteral(TU_TESTS_DIR "/FailureTable/tst_failure_table_%1.cpp").arg(family);
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        }
    }
};

QTEST_MAIN(TestFailureTable)
#include "tst_failure_table.moc"
