/*
 * Tests the audit-history page: how the model formats date cells and other cells, how it checks
 * bounds against the process-wide AuditHistory list, how sorting reorders that list, how columns
 * and rows are sized, and how the page reads, refreshes and reports failures through the cloud
 * simulator. init resets the globals before each test: AuditHistory, hostApiUrl, the user record
 * and the upgrade flag. Each test then fills AuditHistory and builds an AuditHistoryTableModel or
 * a TessalineViewHistoryController over it. The model keeps its own records, taken from the list
 * when it is built and at reloadRecords, and a sort writes its order back into the list. Cloud
 * tests point the session at a CloudSimFixture, set routes or controls, and call settle() so
 * requests finish before anything is checked.
 */
#include "../CloudClient/CloudClientFixture.h"
#include "PageTestLocale.h"

#include "TUControllers/ReviewHistoryHelp/AuditHistoryTableModel.h"
#include "TUControllers/ReviewHistoryHelp/TessalineViewHistoryController.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/CloudSession/CloudRequest.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Storyboard.h"

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

#include <cstdlib>

using namespace CloudClientFixture;

// The history page: its date and text cells, its sort, and a table that follows the list
// when a refresh replaces it.

namespace {

// Builds one audit record with TransmitterID fixed at 4711, so the transmitter-and-firmware cell
// is predictable. Passing std::nullopt for the date, description or firmware leaves that field
// unset, which exercises the empty-cell path and the place missing values take in a sort.
StructAuditHistory row(const QString& id, std::optional<QString> date, qint64 code, std::optional<QString> description,
                       std::optional<QString> firmware)
{
    StructAuditHistory r;
    r.PelAuditHistoryID = id;
    r.AuditDate = std::move(date);
    r.ErrorCode = code;
    r.FailureDescription = std::move(description);
    r.TransmitterID = 4711;
    r.FirmwareID = std::move(firmware);
    return r;
}

// Lists record IDs in their current order, so a sort result can be compared as one QStringList. A
// record without an ID shows as "-" instead of being dropped, so positions stay aligned.
QStringList ids(const QList<StructAuditHistory>& rows)
{
    QStringList out;
    for (const StructAuditHistory& r : rows)
        out << r.PelAuditHistoryID.value_or(QStringLiteral("-"));
    return out;
}

// Builds a JSON array of records named r0, r1 and so on. The error code is 500000 followed by the
// index, so r0 is 5000000, r1 is 5000001 and r2 is 5000002. The day of May cycles from 1 to 9, so
// every date stays valid for any row count.
QByteArray historyJson(int rows)
{
    QByteArray json = "[";
    for (int i = 0; i < rows; ++i) {
        // A comma goes only before elements after the first, so zero rows give "[]" and one row
        // gives a single object, both valid JSON.
        if (i)
            json += ',';
        json += QStringLiteral(R"({"PelAuditHistoryID":"r%1","AuditDate":"2024-05-0%2T10:00:00","TransmitterID":4711,)"
                               R"("QuizID":0,"FirmwareID":"2.3.9","FirmwareNO":12,"PreviousFirmwareNO":11,"PelStateID":1,)"
                               R"("ErrorCode":500000%1,"UpgradeStatus":0,"OS":2,"QuizStatus":0})")
                    .arg(i)
                    .arg(1 + i % 9)
                    .toUtf8();
    }
    return json + "]";
}

// Makes indexes the table would never ask for: past the end, or past the last column.
struct OpenModel : AuditHistoryTableModel
{
    using AuditHistoryTableModel::createIndex;
};

// Reads a display-role cell as text. An invalid QVariant also becomes an empty string, so here an
// out-of-range cell and an empty one look alike; that is why the bounds checks test isValid
// directly.
QString cell(const AuditHistoryTableModel& model, int r, int c)
{
    return model.data(model.index(r, c)).toString();
}

} // namespace

// Registers cloudsim::Control with Qt's meta-type system so QTest::addColumn and QFETCH can carry
// it in data-driven rows.
Q_DECLARE_METATYPE(cloudsim::Control)

class TestHistoryPage : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    // Fixes the locale once for the whole run, so date cells format as month/day/year with a
    // 12-hour clock and the daylight-saving row has a real gap to fall into.
    void initTestCase()
    {
        useNewYorkEnglish();
    }

    // Each test starts from an empty history, no cloud address, a fresh simulated user and no
    // upgrade in progress. The page and model read these globals, and earlier tests leave them
    // changed.
    void init()
    {
        AuditHistory.clear();
        hostApiUrl.reset();
        UserFirmwareInfo = simUser();
        g_upgradeInProgress = false;
    }

    // A full date-time becomes MM/dd/yyyy hh:mm:ss AP, and any fraction or zone suffix is dropped,
    // not converted: 16:32:05+01:00 still shows 04:32:05 PM. Anything that does not read as a
    // date-time, including a date with no time, is shown exactly as stored. A missing or empty
    // value shows nothing.
    void dateCell_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("afternoon, fraction") << std::optional<QString>(u"2024-02-11T16:32:05.123"_qs)
                                             << u"02/11/2024 04:32:05 PM"_qs;
        QTest::newRow("just after midnight") << std::optional<QString>(u"2024-02-11T00:05:00"_qs)
                                             << u"02/11/2024 12:05:00 AM"_qs;
        QTest::newRow("noon") << std::optional<QString>(u"2024-02-11T12:00:00"_qs) << u"02/11/2024 12:00:00 PM"_qs;
        QTest::newRow("zone suffix") << std::optional<QString>(u"2024-02-11T16:32:05+01:00"_qs)
                                     << u"02/11/2024 04:32:05 PM"_qs;
        // 02:30 does not exist in New York that night; the stored clock time still shows.
        QTest::newRow("daylight-saving gap") << std::optional<QString>(u"2024-03-10T02:30:00"_qs)
                                             << u"03/10/2024 02:30:00 AM"_qs;
        QTest::newRow("no date") << std::optional<QString>() << QString();
        QTest::newRow("date only") << std::optional<QString>(u"2024-02-11"_qs) << u"2024-02-11"_qs;
        QTest::newRow("not a date") << std::optional<QString>(u"yesterday"_qs) << u"yesterday"_qs;
        // Month 13 does not parse, so the raw text passes through unchanged, just as "yesterday"
        // does.
        QTest::newRow("month 13") << std::optional<QString>(u"2024-13-01T10:00:00"_qs) << u"2024-13-01T10:00:00"_qs;
        QTest::newRow("empty") << std::optional<QString>(QString()) << QString();
    }
    // Calls the static formatter directly, so this test needs no model, list or page.
    void dateCell()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, shown);
        QCOMPARE(AuditHistoryTableModel::dateCellText(stored), shown);
    }

    void cellsAndBounds()
    {
        // Row a's description contains tags, and the cell must return exactly those characters.
        // Row b has no date, no description and no firmware.
        AuditHistory = {row(u"a"_qs, u"2024-02-11T16:32:05"_qs, 5000051, u"Lost <b>link</b>"_qs, u"2.3.9"_qs),
                        row(u"b"_qs, std::nullopt, 600, std::nullopt, std::nullopt)};
        OpenModel model;
        QCOMPARE(model.rowCount(), 2);
        // The code cell puts M in front of the numeric error code, so 5000051 shows as M5000051.
        QCOMPARE(cell(model, 0, AuditHistoryTableModel::code), u"M5000051"_qs);
        QCOMPARE(cell(model, 0, AuditHistoryTableModel::description), u"Lost <b>link</b>"_qs);
        QCOMPARE(cell(model, 0, AuditHistoryTableModel::transmitterAndFirmware), u"4711 / 2.3.9"_qs);
        // A row without a date, description or firmware shows empty cells, never another row's.
        QCOMPARE(cell(model, 1, AuditHistoryTableModel::date), QString());
        QCOMPARE(cell(model, 1, AuditHistoryTableModel::description), QString());
        // With no firmware, the separator remains: "4711 / " ends in a space with nothing after
        // it.
        QCOMPARE(cell(model, 1, AuditHistoryTableModel::transmitterAndFirmware), u"4711 / "_qs);
        // Rows past the end are not read, even after the list shrank behind the model.
        AuditHistory = {AuditHistory.first()};
        // The model still holds its own two records after the list shrinks. It counts two rows and
        // still reads row b's code, 600, as M600.
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(cell(model, 1, AuditHistoryTableModel::code), u"M600"_qs);
        // index() refuses row 2, which is at rowCount, so the index is invalid and data returns an
        // invalid QVariant.
        QVERIFY(!model.data(model.index(2, 0)).isValid());
        // OpenModel's createIndex makes raw indexes that index() would refuse: row 7 past the end
        // and column 9 past the last column. data must check both bounds itself rather than trust
        // the index.
        QVERIFY(!model.data(model.createIndex(7, 0)).isValid());
        QVERIFY(!model.data(model.createIndex(0, 9)).isValid());
        // The spy is attached before reloadRecords, so it counts exactly the reset that the reload
        // emits.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.reloadRecords();
        QCOMPARE(resets.count(), 1);
        // After the reset the model has taken the shortened list: one row, and row 1 is out of
        // range even through a raw index.
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(!model.data(model.createIndex(1, 0)).isValid());
    }

    // Columns are "column", "order" and "expected", where "expected" is the ID order after the
    // sort. The orders travel as ints, and sort() turns them back into Qt::SortOrder.
    void sort_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("expected");
        const int up = Qt::AscendingOrder;
        const int down = Qt::DescendingOrder;
        // Ascending date order puts the record without a date first, then runs from the oldest
        // record (d, 02-01) to the newest (a, 05-01). Descending is the exact reverse.
        QTest::newRow("date up") << int(AuditHistoryTableModel::date) << up << QStringList{"n", "d", "c", "b", "a"};
        QTest::newRow("date down") << int(AuditHistoryTableModel::date) << down
                                   << QStringList{"a", "b", "c", "d", "n"};
        // Codes compare as numbers: 600 before 5000010.
        QTest::newRow("code up") << int(AuditHistoryTableModel::code) << up << QStringList{"b", "c", "d", "n", "a"};
        // d and n share code 5000025 and keep their input order, d before n, in both directions,
        // so ties are not reversed by a descending sort.
        QTest::newRow("code down") << int(AuditHistoryTableModel::code) << down
                                   << QStringList{"a", "d", "n", "c", "b"};
        // Texts compare by character code: "Z" before "a"; none first.
        QTest::newRow("description up") << int(AuditHistoryTableModel::description) << up
                                        << QStringList{"n", "c", "a", "b", "d"};
        // Firmware as text: "10" before "9".
        QTest::newRow("firmware up") << int(AuditHistoryTableModel::transmitterAndFirmware) << up
                                     << QStringList{"n", "b", "a", "c", "d"};
        // a and c both have firmware "9" and stay a then c in both directions. "9.1" sorts after
        // "9" because it is the longer string with the same start. n, which has no firmware, comes
        // last when descending.
        QTest::newRow("firmware down") << int(AuditHistoryTableModel::transmitterAndFirmware) << down
                                       << QStringList{"d", "a", "c", "b", "n"};
    }
    void sort()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, expected);
        // Five records chosen so that each column orders them differently. n has no date,
        // description or firmware, and it shares code 5000025 with d, to show where missing values
        // and ties land.
        AuditHistory = {row(u"a"_qs, u"2024-05-01T10:00:00"_qs, 5000060, u"a lower"_qs, u"9"_qs),
                        row(u"b"_qs, u"2024-04-01T10:00:00"_qs, 600, u"b lower"_qs, u"10"_qs),
                        row(u"c"_qs, u"2024-03-01T10:00:00"_qs, 5000010, u"Zeta"_qs, u"9"_qs),
                        row(u"d"_qs, u"2024-02-01T10:00:00"_qs, 5000025, u"c lower"_qs, u"9.1"_qs),
                        row(u"n"_qs, std::nullopt, 5000025, std::nullopt, std::nullopt)};
        TessalineViewHistoryController page;
        // sortByColumn sets the header's sort indicator and has the model sort, without the page
        // ever being shown.
        page.auditHistoryTable->sortByColumn(column, Qt::SortOrder(order));
        QCOMPARE(ids(page.model()->records()), expected);
        // The process-wide list itself is reordered: the activity-history attachment follows it.
        QCOMPARE(ids(AuditHistory), expected);
        // The view's first cell must show the date of the list's new first record, which proves
        // the view's rows and the list agree after the reorder.
        QCOMPARE(page.model()->data(page.model()->index(0, 0), Qt::DisplayRole).toString(),
                 AuditHistoryTableModel::dateCellText(AuditHistory.first().AuditDate));
    }

    void headerClickSortsAndReverses()
    {
        AuditHistory = {row(u"a"_qs, u"2024-05-01T10:00:00"_qs, 5000060, {}, u"9"_qs),
                        row(u"b"_qs, u"2024-04-01T10:00:00"_qs, 600, {}, u"10"_qs)};
        TessalineViewHistoryController page;
        page.resize(900, 600);
        page.show();
        QCOMPARE(ids(page.model()->records()), (QStringList{"a", "b"}));  // the cloud's order until a click
        const QHeaderView* header = page.auditHistoryTable->horizontalHeader();
        // Aims 10 pixels into the code column's header section, at height 5, so the click lands
        // inside that section whatever width the layout gave it.
        const QPoint codeHeader(header->sectionViewportPosition(AuditHistoryTableModel::code) + 10, 5);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, codeHeader);
        // The order after the first click is read back instead of asserted, so the test holds
        // whichever direction a first click starts in; the second click must reverse it.
        const QStringList first = ids(AuditHistory);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, codeHeader);
        QCOMPARE(ids(AuditHistory), (QStringList{first.at(1), first.at(0)}));
    }

    // The columns share the page's width, whatever its width; a row is as tall as its text.
    void columnsAndRowsFit()
    {
        // Four copies of the sentence make a description long enough to need several lines in the
        // description column at both widths tried.
        const QString longText = u"The transmitter did not answer after the firmware was written; "_qs.repeated(4);
        AuditHistory = {row(u"a"_qs, u"2024-05-01T10:00:00"_qs, 5000060, u"Quiz passed."_qs, u"2.4.1"_qs),
                        row(u"b"_qs, u"2024-04-01T10:00:00"_qs, 600, longText, u"2.3.10"_qs)};
        TessalineViewHistoryController page;
        // The same page is tried narrow and then wide, so the column sizing must follow a resize,
        // not only the first show.
        for (const int width : {620, 1400}) {
            page.resize(width, 500);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            // Posted layout requests are delivered now, so the header and row sizes reflect the
            // new width before they are measured.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QHeaderView* header = page.auditHistoryTable->horizontalHeader();
            // The total header length must fit in the viewport, and a horizontal scroll-bar
            // maximum of 0 means there is no sideways scrolling.
            QVERIFY2(header->length() <= page.auditHistoryTable->viewport()->width(),
                     qPrintable(QStringLiteral("%1 of %2").arg(header->length()).arg(page.auditHistoryTable->viewport()->width())));
            QCOMPARE(page.auditHistoryTable->horizontalScrollBar()->maximum(), 0);
            const int line = page.auditHistoryTable->fontMetrics().lineSpacing();
            // A one-line row must stay under three line spacings, so short rows are not stretched
            // to match the tall one.
            QVERIFY2(page.auditHistoryTable->rowHeight(0) < 3 * line, qPrintable(QString::number(page.auditHistoryTable->rowHeight(0))));
            // The long description wraps, and its row holds all of it.
            const QRect textRoom(0, 0, header->sectionSize(AuditHistoryTableModel::description) - 8, 10000);
            // Measures the wrapped height of the long text in a box a little narrower than the
            // description section. Row 1 must be at least that tall.
            const int needed = page.auditHistoryTable->fontMetrics().boundingRect(textRoom, Qt::TextWordWrap, longText).height();
            QVERIFY2(page.auditHistoryTable->rowHeight(1) >= needed,
                     qPrintable(QStringLiteral("%1 < %2").arg(page.auditHistoryTable->rowHeight(1)).arg(needed)));
        }
    }

    void pageReadsHistoryFromCloud()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        // Builds the page through the Storyboard by its registered name. This checks that the name
        // yields this controller class, since qobject_cast returns null otherwise, and that
        // creating the page starts the history read by itself.
        std::unique_ptr<QWidget> screen(Storyboard::instantiate(QStringLiteral("ViewHistoryController")));
        auto* page = qobject_cast<TessalineViewHistoryController*>(screen.get());
        QVERIFY(page);
        QVERIFY(settle());
        // Exactly one read follows the page's creation.
        QCOMPARE(sim->requestCount("/api/pel/GetPelAuditHistory"), 1);
        QVERIFY(page->model()->rowCount() > 0);
        QCOMPARE(page->model()->rowCount(), AuditHistory.size());
        // Both the page's model and the model the table actually displays match the global list's
        // size, so the table is wired to the page's model.
        QCOMPARE(page->auditHistoryTable->model()->rowCount(), AuditHistory.size());
    }

    // The simulator's long history: many rows, rows without a date and dates that do not read.
    void longHistoryFixture()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        // Loads the simulator's stored long history. Serving it on the route replaces the default
        // answer for this test.
        const std::optional<QByteArray> rows = sim->fixture(u"pel/GetPelAuditHistory_long.json"_qs);
        QVERIFY(rows);
        sim->addRoute("POST", "/api/pel/GetPelAuditHistory", cloudsim::Response{200, "application/json", {}, *rows});
        TessalineViewHistoryController page;
        QVERIFY(settle());
        const AuditHistoryTableModel& model = *page.model();
        QCOMPARE(model.rowCount(), 60);
        // Rows 0, 3 and 6 carry the edge cases: a time in the daylight-saving gap, a missing date,
        // and a date that does not parse. Row 3's description keeps its tags and ampersand as raw
        // characters.
        QCOMPARE(cell(model, 0, AuditHistoryTableModel::date), u"03/10/2024 02:30:00 AM"_qs);
        QCOMPARE(cell(model, 3, AuditHistoryTableModel::date), QString());
        QCOMPARE(cell(model, 6, AuditHistoryTableModel::date), u"garbled"_qs);
        QCOMPARE(cell(model, 3, AuditHistoryTableModel::description), u"Zebra <b>text</b> & more"_qs);
        // A descending date sort must keep all 60 rows, however many dates are missing or
        // unreadable.
        page.auditHistoryTable->sortByColumn(AuditHistoryTableModel::date, Qt::DescendingOrder);
        QCOMPARE(model.rowCount(), 60);
        QVERIFY(!AuditHistory.last().AuditDate);  // no date sorts first, so last when descending
    }

    // A refresh while the page is shown: a longer list, then a shorter one, then one that
    // does not decode (the table keeps what it shows).
    void refreshWhileShown()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        const QByteArray path = "/api/pel/GetPelAuditHistory";
        // The first answer holds 40 records.
        sim->addRoute("POST", path, cloudsim::Response{200, "application/json", {}, historyJson(40)});
        TessalineViewHistoryController page;
        QVERIFY(settle());
        QCOMPARE(page.model()->rowCount(), 40);
        // Scrolling to the bottom leaves the view on rows past the next list's end, so the shrink
        // must not leave the view reading them.
        page.auditHistoryTable->scrollToBottom();

        // addRoute on the same path replaces the answer to the next read with three records.
        sim->addRoute("POST", path, cloudsim::Response{200, "application/json", {}, historyJson(3)});
        // Attached before the refresh is posted. At least one reset is required, not exactly one.
        QSignalSpy resets(page.model(), &QAbstractItemModel::modelReset);
        // The refresh is started by the notification, not by a call on the page.
        NotificationCenter::defaultCenter().post(QStringLiteral("CallApiGetAuditHistory"));
        QVERIFY(settle());
        QVERIFY(resets.count() >= 1);
        QCOMPARE(page.model()->rowCount(), 3);
        QCOMPARE(page.auditHistoryTable->model()->rowCount(), 3);
        // Row 39 existed before the shrink and must now be out of range.
        QVERIFY(!page.model()->data(page.model()->index(39, 0)).isValid());

        // The user's sort stays through a refresh that brings the list in the cloud's order.
        page.auditHistoryTable->sortByColumn(AuditHistoryTableModel::code, Qt::DescendingOrder);
        // With historyJson's codes 5000000, 5000001 and 5000002, descending code order is r2, r1,
        // r0.
        QCOMPARE(ids(AuditHistory), (QStringList{"r2", "r1", "r0"}));
        // The same three records come back in r0, r1, r2 order, and the page must apply the
        // header's sort to the new list.
        NotificationCenter::defaultCenter().post(QStringLiteral("CallApiGetAuditHistory"));
        QVERIFY(settle());
        QCOMPARE(ids(AuditHistory), (QStringList{"r2", "r1", "r0"}));
        QCOMPARE(ids(page.model()->records()), (QStringList{"r2", "r1", "r0"}));
        QCOMPARE(page.auditHistoryTable->horizontalHeader()->sortIndicatorSection(), int(AuditHistoryTableModel::code));

        // From here the route answers 500 with a JSON message.
        sim->setControl("POST", path, cloudsim::Control{.status = 500, .body = QByteArray("{\"Message\":\"x\"}")});
        // page.refresh() starts the read directly, without the notification.
        page.refresh();
        QVERIFY(settle());
        QCOMPARE(page.model()->rowCount(), 3);
        // The failed read leaves both the model and the global list at the three records they had.
        QCOMPARE(AuditHistory.size(), 3);
    }

    // A read that fails says who failed it, in the words every page uses for that party: once
    // on the page's visit however often the history is read again, and keeping what it shows.
    void failureToldOnce_data()
    {
        QTest::addColumn<cloudsim::Control>("control");
        QTest::addColumn<QString>("code");
        // Builds a control that answers with the given status and body.
        const auto status = [](int code, QByteArray body) { return cloudsim::Control{.status = code, .body = body}; };
        QTest::newRow("sign-in expired")
            << status(401, R"({"Message":"Authorization has been denied for this request."})") << "7000027";
        QTest::newRow("account refused") << status(403, R"({"Message":"Access to this resource is denied."})")
                                         << "7000028";
        QTest::newRow("the cloud's error") << status(500, cloudsim::htmlErrorPage(500)) << "7000029";
        // A 200 answer whose body is cut off mid-JSON cannot be decoded, and it is reported with
        // the same code as a server error.
        QTest::newRow("an answer that does not read") << cloudsim::Control{.body = QByteArray("[{\"PelAuditHistoryID\":")}
                                                      << "7000029";
        QTest::newRow("the request refused") << status(400, R"({"Message":"The request is invalid."})") << "7000043";
        // With drop set, the simulator gives no answer at all, a case that has its own code.
        QTest::newRow("no answer") << cloudsim::Control{.drop = true} << "5000012";
    }
    void failureToldOnce()
    {
        QFETCH(cloudsim::Control, control);
        QFETCH(QString, code);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        // The control is set before the page exists, so even the first read fails.
        sim->setControl("POST", "/api/pel/GetPelAuditHistory", control);
        TessalineViewHistoryController page;
        page.show();
        QVERIFY(settle());
        NotificationCenter::defaultCenter().post(QStringLiteral("CallApiGetAuditHistory"));
        QVERIFY(settle());
        // Three or more reads have failed by this point, yet the sheet must hold only one message.
        QVERIFY(sim->requestCount("/api/pel/GetPelAuditHistory") >= 3);
        // The expected text is the catalogue's user-friendly description for the row's code, found
        // the same way the page looks it up.
        QCOMPARE(sheetMessages(&page), QStringList{TessalineAlerts::catalogueMessage(code)->messagerDescriptionUserFriendly});
        // No list ever arrived, so the table stays empty.
        QCOMPARE(page.model()->rowCount(), 0);
    }

    // The sidebar's read and the page's go out together. The page shows the list whichever of
    // them stores it; the other one's failure, once a list has come, tells nothing.
    void aListAnotherReadBroughtIsShown()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        const QByteArray path = "/api/pel/GetPelAuditHistory";
        sim->addRoute("POST", path, cloudsim::Response{200, "application/json", {}, historyJson(4)});
        // Only the first request is held without an answer (times = 1). Later requests get the
        // four-record route.
        sim->setControl("POST", path, cloudsim::Control{.silent = true, .times = 1});
        Clock::useManualTime();
        // A manual clock and a 500 ms request timeout let the test expire the held read whenever
        // it chooses.
        CloudRequest::setTimeoutForTesting(500);
        TessalineViewHistoryController page;
        page.show();
        // Waits until the page's read has gone out before starting the sidebar's read, so the two
        // overlap.
        QTRY_COMPARE(sim->requestCount(path), 1);
        // The shared session's read stores the list, and the page must show it while its own read
        // is still pending.
        CloudSession::shared().CallApiGetAuditHistory();
        QTRY_COMPARE(page.model()->rowCount(), 4);
        // Advancing 501 ms, one past the timeout, makes the page's held read fail.
        Clock::advance(std::chrono::milliseconds(501));
        QVERIFY(settle());
        CloudRequest::setTimeoutForTesting(0);
        // Restores the default timeout and the real clock for later tests.
        Clock::useRealTime();
        QCOMPARE(page.model()->rowCount(), 4);
        // The late failure neither clears the list that is shown nor raises a message.
        QVERIFY(sheetMessages(&page).isEmpty());
    }
};

// Supplies main(), which creates the application object and runs each private slot in declaration
// order, with init before every test.
QTEST_MAIN(TestHistoryPage)
#include "tst_history_page.moc"
