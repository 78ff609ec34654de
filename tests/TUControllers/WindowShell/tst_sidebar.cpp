// The sidebar: the gate in front of every row change, what a change posts and in which
// order, the status labels, and the list's enabled state.

#include "ShellFixture.h"
#include "TestEnvironment.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUExtensions/ShellPalette.h"
#include "TUControllers/WindowShell/TessalineListViewController.h"
#include "TUControllers/WindowShell/TessalineSplitViewController.h"
#include "TUHelpers/GlobalManager.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "platform/NetworkReachability.h"
#include "platform/SerialPortNotifications.h"

#include "CloudSimFixture.h"

#include <QtTest>

namespace {

// The only notification names the recorders listen to. Every other post is ignored, and tests
// compare the exact list in the order it was posted.
const QStringList kPosts{QStringLiteral("CallApiGetAuditHistory"), QStringLiteral("selectionChangedNotification"),
                         QStringLiteral("TabSwitchedLoadReviewChanges"),
                         QStringLiteral("StartTransmitterConnectingButton")};

// A null QVariant means unknown and gives nullopt; any other value, even an empty string, becomes
// a set optional. The data rows use QVariant() for a serial or version that was never read.
OptString optionalText(const QVariant& value)
{
    return value.isNull() ? std::nullopt : std::optional(value.toString());
}

} // namespace

// init reseeds the catalogue, signs in and builds a fresh split view for every test, and cleanup
// destroys it, so no selection carries over from one test to the next. Globals set inside a test
// do carry over unless a test resets them.
class TestSidebar : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;
    TessalineSplitViewController* m_split = nullptr;

    // Always read through the current split view, which init replaces before each test.
    TessalineListViewController* sidebar() const { return m_split->listViewController(); }
    QListView* list() const { return sidebar()->sourceList; }

    // Clicks at a viewport point rather than at a row, so a test can hit empty space below the
    // rows.
    void clickAt(const QPoint& point, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers, point);
    }

    void clickRow(int row, Qt::KeyboardModifiers modifiers = {}) { ShellFixture::clickRow(sidebar(), row, modifiers); }

    // The first selected row, or -1 when nothing is selected.
    int selectedRow() const
    {
        const QModelIndexList rows = list()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    // Reads the whole log file on each call and returns an empty string when the logger has no
    // file, so a contains check then simply fails.
    QString logText() const
    {
        const std::optional<QUrl> file = Logger::logFile();
        return file ? QString::fromUtf8(TestEnvironment::readAll(file->toLocalFile())) : QString();
    }

    // The pixels of a row's icon in exactly this colour (icons are filled with the row's colour).
    int iconPixels(int row, const QColor& color)
    {
        const QRect rowRect = list()->visualRect(list()->model()->index(row, 0));
        // A 20 by 20 square that starts 14 px in from the row's left edge and is centred on the
        // row vertically. For a row with left 0 and centre y 30 it is QRect(14, 21, 20, 20).
        const QImage image = list()->viewport()->grab(QRect(rowRect.left() + 14, rowRect.center().y() - 9, 20, 20)).toImage();
        int count = 0;
        // Counts only exact colour matches, with alpha ignored by rgb(); anti-aliased edge pixels
        // never match, which is why the tests ask for more than 10 rather than a fixed count.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y).rgb() == color.rgb();
        return count;
    }

    // The message codes of the audit records the shell raised. Nobody is signed in here, so
    // every record waits in the pending list, where the test can read it at once.
    static QStringList auditCodes()
    {
        // Captures the text between the quotes that follow "ErrorCode":. A record without that key
        // adds an empty string, so the list always has one entry per pending record.
        static const QRegularExpression errorCode(QStringLiteral("\"ErrorCode\":\"([^\"]*)\""));
        QStringList codes;
        for (const QString& record : GlobalManager::shared().pendingAudits())
            codes << errorCode.match(record).captured(1);
        return codes;
    }

private slots:
    void initTestCase()
    {
        // Set once for the whole run, before any test.
        NetworkReachability::shared().setOverride(true);
        // What an audit record needs besides its code.
        g_deviceID = QStringLiteral("8123456");
        g_fullVersionFromTxForAudit = QStringLiteral("1.6.5.82");
        // Starts from a default record and fills only the two ids the audit needs.
        UserFirmwareInfo = StructUserFirmwareInfo{};
        UserFirmwareInfo->id = QStringLiteral("u-1");
        UserFirmwareInfo->firmwareID = QStringLiteral("12");
    }

    void init()
    {
        ShellFixture::seedCatalogue();
        ShellFixture::signIn();
        // signIn comes first and the token is cleared after it, so gate audits stay pending where
        // auditCodes reads them; gateAuditReachesTheCloud sets a token of its own.
        g_accessToken.reset();
        // Drops audits kept from earlier tests, so auditCodes lists only what this test raised.
        defaults.removeObject(QLatin1String(DefaultsKeys::kPendingAudits));
        m_split = ShellFixture::showSplitView();
        QVERIFY(QTest::qWaitForWindowExposed(m_split));
    }

    void cleanup() { ShellFixture::destroy(m_split); }

    // The rows are 0 Upgrade, 1 Review Changes, 2 History and 3 Help. An empty message means no
    // sheet is expected, and an empty logged means the log is not checked.
    void gate_data()
    {
        QTest::addColumn<int>("startRow");
        QTest::addColumn<int>("key"); // 0: click the target row
        QTest::addColumn<int>("targetRow");
        QTest::addColumn<bool>("internet");
        QTest::addColumn<bool>("txActive");
        QTest::addColumn<QVariant>("serialFromTx");
        QTest::addColumn<QVariant>("serialFromCloud");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QStringList>("audits");
        QTest::addColumn<QStringList>("posts");

        // The same serial on the transmitter and in the cloud, so the serial check passes.
        const QVariant same("8123456");
        const QString offline = QStringLiteral("Please check your internet connection and try again.");
        const QStringList none;
        const QStringList review{"selectionChangedNotification", "TabSwitchedLoadReviewChanges"};

        QTest::newRow("History offline") << 0 << 0 << 2 << false << true << same << same << false << offline
                                         << "DEV offline" << none << none;
        QTest::newRow("History online") << 0 << 0 << 2 << true << true << same << same << true << ""
                                        << "" << none
                                        << QStringList{"CallApiGetAuditHistory", "selectionChangedNotification"};
        QTest::newRow("Review Changes offline") << 0 << 0 << 1 << false << true << same << same << false << offline
                                                << "DEV offline" << none << none;
        QTest::newRow("Review Changes, no active transmitter")
            << 0 << 0 << 1 << true << false << same << same << false
            << "Place your transmitter in the cradle and wait until it is connected." << "DEV no active transmitter"
            << none << none;
        // Both serials are known and differ. The sheet names the transmitter's serial twice and
        // the cloud's once, and raises audit 5000023 without a DEV log line.
        QTest::newRow("Review Changes, serial mismatch")
            << 0 << 0 << 1 << true << true << QVariant("ABC123") << QVariant("XYZ789") << false
            << "The transmitter ABC123 in the cradle is not your registered transmitter XYZ789 (ABC123)." << ""
            << QStringList{"5000023"} << none;
        // With no cloud serial the sheet shows --- in its place, and the change is still refused.
        QTest::newRow("Review Changes, cloud serial unknown")
            << 0 << 0 << 1 << true << true << QVariant("ABC123") << QVariant() << false
            << "The transmitter ABC123 in the cradle is not your registered transmitter --- (ABC123)." << ""
            << QStringList{"5000023"} << none;
        // With neither serial known the gate lets the change through, as long as the transmitter
        // is active and the app is online.
        QTest::newRow("Review Changes, both serials unknown") << 0 << 0 << 1 << true << true << QVariant() << QVariant()
                                                              << true << "" << "" << none << review;
        QTest::newRow("Review Changes, serials match") << 0 << 0 << 1 << true << true << same << same << true << ""
                                                       << "" << none << review;
        // Help is allowed with no internet and no active transmitter, and it posts only the
        // selection notice.
        QTest::newRow("Help offline") << 0 << 0 << 3 << false << false << same << same << true << "" << "" << none
                                      << QStringList{"selectionChangedNotification"};
        QTest::newRow("arrow down to Review Changes offline")
            << 0 << int(Qt::Key_Down) << 1 << false << true << same << same << false << offline << "DEV offline"
            << none << none;
        QTest::newRow("arrow up to History online")
            << 3 << int(Qt::Key_Up) << 2 << true << true << same << same << true << "" << "" << none
            << QStringList{"CallApiGetAuditHistory", "selectionChangedNotification"};
        QTest::newRow("arrow up to History offline") << 3 << int(Qt::Key_Up) << 2 << false << true << same << same
                                                     << false << offline << "DEV offline" << none << none;
        // From row 0, keyboard search moves to the next row whose text starts with H, which is
        // History (row 2) rather than Help (row 3); offline, that move is refused.
        QTest::newRow("typing H goes to History offline") << 0 << int(Qt::Key_H) << 2 << false << true << same << same
                                                          << false << offline << "DEV offline" << none << none;
    }

    void gate()
    {
        QFETCH(int, startRow);
        QFETCH(int, key);
        QFETCH(int, targetRow);
        // The start row is chosen before the gate's conditions are set, so only the move to the
        // target row meets them.
        clickRow(startRow);
        QCOMPARE(selectedRow(), startRow);

        QFETCH(bool, internet);
        QFETCH(bool, txActive);
        QFETCH(QVariant, serialFromTx);
        QFETCH(QVariant, serialFromCloud);
        g_internet = internet;
        g_TxIsActive = txActive;
        g_deviceIDFromTx = optionalText(serialFromTx);
        g_deviceIDFromCloud = optionalText(serialFromCloud);
        QWidget* paneBefore = m_split->detailViewController();
        // Made after the start click, so only what the move to the target row posts is recorded.
        ShellFixture::NotificationRecorder recorder(kPosts);

        if (key == 0) {
            clickRow(targetRow);
        } else {
            // The key must reach the list itself, so the list takes focus first.
            list()->setFocus();
            QTest::keyClick(list(), Qt::Key(key));
        }

        QFETCH(bool, allowed);
        // A refused change must leave every record of the selection on the start row: the
        // selection model, the current index, selectedItem, the pane and the
        // selectedRowFromLeftMenu global.
        QCOMPARE(selectedRow(), allowed ? targetRow : startRow);
        QCOMPARE(list()->currentIndex().row(), allowed ? targetRow : startRow);
        QCOMPARE(sidebar()->selectedItem, sidebar()->sidebarItems.at(allowed ? targetRow : startRow));
        QCOMPARE(m_split->detailViewController() != paneBefore, allowed);
        QCOMPARE(selectedRowFromLeftMenu, allowed ? targetRow : startRow);

        QFETCH(QString, message);
        const QList<TessalineCustomAlertView*> sheets = ShellFixture::openSheets(sidebar());
        // At most one sheet; when there is one, its header always reads Notification.
        QCOMPARE(sheets.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QCOMPARE(sheets.first()->labelAlertText->text(), message);
            QCOMPARE(sheets.first()->labelHeaderPrimary->text(), QStringLiteral("Notification"));
        }
        QFETCH(QString, logged);
        if (!logged.isEmpty())
            QVERIFY(logText().contains(logged));
        // QTEST compares against the row's column, so an order or a count that differs fails as
        // well.
        QTEST(auditCodes(), "audits");
        QTEST(recorder.posted, "posts");
    }

    // The mismatch sheet keeps its secondary header line visible but empty, with a header height
    // of 100, and no DEV line is logged for it, unlike the offline and no-transmitter refusals.
    void mismatchSheetShowsAnEmptySecondaryLine()
    {
        clickRow(0);
        g_deviceIDFromTx = QStringLiteral("ABC123");
        g_deviceIDFromCloud = QStringLiteral("XYZ789");
        clickRow(1);
        const QList<TessalineCustomAlertView*> sheets = ShellFixture::openSheets(sidebar());
        QCOMPARE(sheets.size(), 1);
        QVERIFY(sheets.first()->labelHeaderSecondary->isVisible());
        QCOMPARE(sheets.first()->labelHeaderSecondary->text(), QString());
        QCOMPARE(sheets.first()->headerViewHeightContraint(), 100);
        QVERIFY(!logText().contains(QStringLiteral("DEV serial mismatch")));
    }

    // Four ways to empty the selection: a click below the last row, a control-click on the
    // selected row, clearSelection, and a ClearAndSelect with an empty selection. History stays
    // selected and shown, and nothing is posted.
    void emptySelectionKeepsTheRow()
    {
        clickRow(2);
        ShellFixture::NotificationRecorder recorder(kPosts);
        // Below the last row, and a control-click that would deselect the row.
        clickAt(QPoint(20, list()->viewport()->height() - 1));
        clickRow(2, Qt::ControlModifier);
        list()->selectionModel()->clearSelection();
        list()->selectionModel()->select(QItemSelection(), QItemSelectionModel::ClearAndSelect);
        QCOMPARE(selectedRow(), 2);
        QCOMPARE(sidebar()->selectedItem, QStringLiteral("History"));
        QCOMPARE(m_split->detailViewController()->objectName(), QStringLiteral("ViewHistoryController"));
        QVERIFY(recorder.posted.isEmpty());
    }

    void draggingDoesNotChangeTheRow()
    {
        clickRow(0);
        // Offline, a move to History would be refused with a sheet, so an absent sheet shows the
        // drag never reached the gate at all.
        g_internet = false;
        const QPoint from = list()->visualRect(list()->model()->index(0, 0)).center();
        const QPoint over = list()->visualRect(list()->model()->index(2, 0)).center();
        QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, from);
        // Built by hand so the move reports the left button as held while no button changes.
        QMouseEvent move(QEvent::MouseMove, over, list()->viewport()->mapToGlobal(over), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(list()->viewport(), &move);
        QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, over);
        QCOMPARE(selectedRow(), 0);
        QVERIFY(ShellFixture::openSheets(sidebar()).isEmpty());
    }

    // With Review Changes disabled the row is still selected and named, but the pane stays on the
    // welcome screen and nothing is posted.
    void unusableReviewChangesIsNotAnnounced()
    {
        clickRow(0);
        enableReviewChangesButton = false;
        ShellFixture::NotificationRecorder recorder(kPosts);
        clickRow(1);
        QCOMPARE(selectedRow(), 1);
        QCOMPARE(sidebar()->selectedItem, QStringLiteral("Review Changes"));
        QCOMPARE(m_split->detailViewController()->objectName(), QStringLiteral("TessalineWelcomeScreen"));
        QVERIFY(recorder.posted.isEmpty());
        // Set back so later tests, which init does not reset for this flag, see the button
        // enabled.
        enableReviewChangesButton = true;
    }

    void labelsOnLoad_data()
    {
        QTest::addColumn<QVariant>("phoneAppVersion");
        QTest::addColumn<bool>("onUsb");
        QTest::addColumn<QString>("transmitterText");
        QTest::addColumn<QStringList>("posts");
        // With no phone-app version, a fresh sidebar keeps --- in every label.
        QTest::newRow("no phone-app version: storyboard texts")
            << QVariant() << true << "---" << QStringList();
        QTest::newRow("transmitter on USB: connecting")
            << QVariant("4.2.1") << true << "Connecting..."
            << QStringList{"StartTransmitterConnectingButton"};
        QTest::newRow("no transmitter") << QVariant("4.2.1") << false << "---" << QStringList();
    }

    void labelsOnLoad()
    {
        QFETCH(QVariant, phoneAppVersion);
        QFETCH(bool, onUsb);
        g_fullVersionApp = optionalText(phoneAppVersion);
        g_TxIsPhysicallyConnectedToUsb = onUsb;
        // Created before the controller, so the posts made while it loads are recorded.
        ShellFixture::NotificationRecorder recorder(kPosts);
        TessalineListViewController fresh;
        QTEST(recorder.posted, "posts");
        QTEST(fresh.labelConnectedTransmitter->text(), "transmitterText");
        QCOMPARE(fresh.labelConnectedTransmitterSW->text(), QStringLiteral("---"));
        const bool loaded = !phoneAppVersion.isNull();
        // With a version the three labels are filled in; the upgrade label is "v" joined to
        // TU_PROJECT_VERSION, which has to be a string literal for this to compile.
        QCOMPARE(fresh.labelTessalineSWVersion->text(), loaded ? QStringLiteral("4.2.1") : QStringLiteral("---"));
        QCOMPARE(fresh.labelLoggedInUser->text(),
                 loaded ? QStringLiteral("jordan.rivera@example.com") : QStringLiteral("---"));
        QCOMPARE(fresh.labelUpgradeAppVersion->text(),
                 loaded ? QStringLiteral("v" TU_PROJECT_VERSION) : QStringLiteral("---"));
        // A new sidebar starts on Upgrade in name only, with no row selected.
        QCOMPARE(fresh.selectedItem, QStringLiteral("Upgrade"));
        QCOMPARE(fresh.sourceList->selectionModel()->selectedRows().size(), 0);
    }

    void transmitterEvents_data()
    {
        QTest::addColumn<QString>("notification");
        QTest::addColumn<bool>("internet");
        QTest::addColumn<bool>("onUsb");
        QTest::addColumn<QVariant>("serial");
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<QString>("serialLabel");
        QTest::addColumn<QString>("versionLabel");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QStringList>("posts");
        QTest::addColumn<bool>("readThrough");  // the transmitter in the cradle was read since it came

        const QString ports = SerialPortNotifications::portsConnected;
        QTest::newRow("versions read") << "SetTranmitterSWandAppVersions" << true << true << QVariant("8123456")
                                       << QVariant("1.6.5") << "SN 8123456" << "1.6.5" << true << QStringList() << true;
        // The serial shows even before the version is read, but the transmitter counts as active
        // only when both are known.
        QTest::newRow("serial read, version not yet")
            << "SetTranmitterSWandAppVersions" << true << true << QVariant("8123456") << QVariant() << "SN 8123456"
            << "---" << false << QStringList() << true;
        // This notice fills the labels when on USB and read through, but never marks the
        // transmitter active.
        QTest::newRow("after a failed upgrade, on USB")
            << "SetTranmitterSWandAppVersionsBasedOnTxConnectionStatus" << true << true << QVariant("8123456")
            << QVariant("1.6.5") << "SN 8123456" << "1.6.5" << false << QStringList() << true;
        // Back from a write and not read yet: what was read before the write is not shown.
        QTest::newRow("after a write, not read again")
            << "SetTranmitterSWandAppVersionsBasedOnTxConnectionStatus" << true << true << QVariant("8123456")
            << QVariant("1.6.5") << "---" << "---" << false << QStringList() << false;
        QTest::newRow("after a failed upgrade, unplugged")
            << "SetTranmitterSWandAppVersionsBasedOnTxConnectionStatus" << true << false << QVariant("8123456")
            << QVariant("1.6.5") << "---" << "---" << false << QStringList() << true;
        // Online, a port that appears starts the connecting indicator and posts its notice;
        // offline, nothing is shown and nothing is posted.
        QTest::newRow("port connected online") << ports << true << true << QVariant() << QVariant()
                                               << "Connecting..." << "---" << false
                                               << QStringList{"StartTransmitterConnectingButton"} << true;
        QTest::newRow("port connected offline") << ports << false << true << QVariant() << QVariant() << "---" << "---"
                                                << false << QStringList() << true;
        QTest::newRow("port removed") << SerialPortNotifications::portsDisconnected << true << false << QVariant()
                                      << QVariant() << "---" << "---" << false << QStringList() << true;
        QTest::newRow("connecting took too long") << "TransmitterConnectionFailed" << true << true << QVariant()
                                                  << QVariant() << "---" << "---" << false << QStringList() << true;
    }

    void transmitterEvents()
    {
        QFETCH(QString, notification);
        QFETCH(bool, internet);
        QFETCH(bool, onUsb);
        QFETCH(QVariant, serial);
        QFETCH(QVariant, version);
        // Cleared first, so the active column shows only what the handler set.
        g_TxIsActive = false;
        g_internet = internet;
        g_TxIsPhysicallyConnectedToUsb = onUsb;
        g_deviceIDFromTx = optionalText(serial);
        g_fullVersionFromTx = optionalText(version);
        QFETCH(bool, readThrough);
        g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis = readThrough;
        // Called before the recorder exists, so anything it posts is not counted.
        sidebar()->showTransmitterConnection(false);
        ShellFixture::NotificationRecorder recorder(kPosts);
        // Every event is posted with true as its object.
        NotificationCenter::defaultCenter().post(notification, true);
        QTEST(sidebar()->labelConnectedTransmitter->text(), "serialLabel");
        QTEST(sidebar()->labelConnectedTransmitterSW->text(), "versionLabel");
        QTEST(g_TxIsActive, "active");
        QTEST(recorder.posted, "posts");
    }

    void menuEnabling()
    {
        g_TxIsPhysicallyConnectedToUsb = false;
        clickRow(2);
        sidebar()->labelConnectedTransmitterSW->setText(QStringLiteral("1.6.5"));
        const QColor black(Qt::black);
        const QColor grey = *ShellPalette::named(QStringLiteral("grey"));
        const QColor blue = *ShellPalette::named(QStringLiteral("blue"));
        // The black icon is checked before disabling, so the later grey check shows a real change.
        QVERIFY(iconPixels(1, black) > 10);

        NotificationCenter::defaultCenter().post(QStringLiteral("EnableDisableMenuButtons"), false);
        // QTRY_VERIFY keeps processing events until the handler has disabled the list or the
        // timeout runs out.
        QTRY_VERIFY(!list()->isEnabled());
        QCOMPARE(sidebar()->labelConnectedTransmitterSW->text(), QStringLiteral("upgrading..."));
        QVERIFY(iconPixels(1, grey) > 10);
        QCOMPARE(iconPixels(1, black), 0);
        QVERIFY(iconPixels(2, blue) > 10); // the selected row stays blue

        // A string "true" and a post with no object both leave the list disabled; only a bool true
        // enables it again.
        NotificationCenter::defaultCenter().post(QStringLiteral("EnableDisableMenuButtons"), QStringLiteral("true"));
        NotificationCenter::defaultCenter().post(QStringLiteral("EnableDisableMenuButtons"));
        QCoreApplication::processEvents();
        QVERIFY(!list()->isEnabled());

        NotificationCenter::defaultCenter().post(QStringLiteral("EnableDisableMenuButtons"), true);
        QTRY_VERIFY(list()->isEnabled());
        QVERIFY(iconPixels(1, black) > 10);
        // The run is over: nothing read from a transmitter in the cradle, so no firmware shows.
        QCOMPARE(sidebar()->labelConnectedTransmitterSW->text(), QStringLiteral("---"));

        // Its twin for the review-changes buttons does the same.
        sidebar()->labelConnectedTransmitterSW->setText(QStringLiteral("1.6.5"));
        // Called directly, the review-changes twin disables and re-enables the list and swaps the
        // firmware label in the same way.
        sidebar()->enableDisableReviewChangesButtons(false);
        QVERIFY(!list()->isEnabled());
        QCOMPARE(sidebar()->labelConnectedTransmitterSW->text(), QStringLiteral("upgrading..."));
        sidebar()->enableDisableReviewChangesButtons(true);
        QVERIFY(list()->isEnabled());
        QCOMPARE(sidebar()->labelConnectedTransmitterSW->text(), QStringLiteral("---"));
    }

    // A run that ends, failed behind its alert or done, is not upgrading any more: the firmware
    // label shows what it shows outside a run as soon as the rows are given back.
    void aRunsEndShowsTheFirmwareOfTheTransmitterReadNow_data()
    {
        QTest::addColumn<bool>("onUsb");
        QTest::addColumn<bool>("readThrough");
        QTest::addColumn<QString>("setMeanwhile");
        QTest::addColumn<QString>("shown");
        QTest::newRow("read in the cradle") << true << true << QString() << QStringLiteral("1.6.5");
        QTest::newRow("read before the write, not since") << true << false << QString() << QStringLiteral("---");
        QTest::newRow("out of its cradle") << false << true << QString() << QStringLiteral("---");
        QTest::newRow("a transmitter event came meanwhile") << true << true << QStringLiteral("2.0.0")
                                                            << QStringLiteral("2.0.0");
    }

    void aRunsEndShowsTheFirmwareOfTheTransmitterReadNow()
    {
        QFETCH(bool, onUsb);
        QFETCH(bool, readThrough);
        QFETCH(QString, setMeanwhile);
        g_TxIsPhysicallyConnectedToUsb = onUsb;
        g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis = readThrough;
        // A known transmitter, so only the USB and read-through flags decide whether 1.6.5
        // appears.
        g_deviceIDFromTx = QStringLiteral("4000123");
        g_fullVersionFromTx = QStringLiteral("1.6.5");
        NotificationCenter::defaultCenter().post(QStringLiteral("EnableDisableMenuButtons"), false);
        QTRY_COMPARE(sidebar()->labelConnectedTransmitterSW->text(), QStringLiteral("upgrading..."));
        // Stands in for a transmitter event that changes the label while the run is upgrading; its
        // text must outlive the run's end.
        if (!setMeanwhile.isEmpty())
            sidebar()->labelConnectedTransmitterSW->setText(setMeanwhile);
        NotificationCenter::defaultCenter().post(QStringLiteral("EnableDisableMenuButtons"), true);
        QTRY_VERIFY(list()->isEnabled());
        QTEST(sidebar()->labelConnectedTransmitterSW->text(), "shown");
    }

    // The close notice opens one Yes/No sheet in appColor with no delegate, and clicking No closes
    // it without further effect.
    void closeConfirmation()
    {
        NotificationCenter::defaultCenter().post(QStringLiteral("CloseTheApp"));
        const QList<TessalineCustomAlertView*> sheets = ShellFixture::openSheets(sidebar());
        QCOMPARE(sheets.size(), 1);
        TessalineCustomAlertView* sheet = sheets.first();
        QCOMPARE(sheet->labelAlertText->text(), QStringLiteral("Are you sure you want to close the application?"));
        QCOMPARE(sheet->firstButton->text(), QStringLiteral("Yes"));
        QCOMPARE(sheet->secondButton->text(), QStringLiteral("No"));
        QVERIFY(sheet->secondButton->isVisible());
        // ShellPalette::named returns an optional, so the colour is compared as an optional.
        QCOMPARE(sheet->dataInfo->buttonColor, ShellPalette::named(QStringLiteral("appColor")));
        QCOMPARE(sheet->delegate(), nullptr);
        QTest::mouseClick(sheet->secondButton, Qt::LeftButton);
        QVERIFY(ShellFixture::openSheets(sidebar()).isEmpty());

        // A sidebar that is not in a window does not ask.
        m_split->hide();
        // Hidden, the split view's sidebar ignores the notice, and no sheet opens.
        NotificationCenter::defaultCenter().post(QStringLiteral("CloseTheApp"));
        QVERIFY(ShellFixture::openSheets(sidebar()).isEmpty());
    }

    // Signed in, the gate's audit goes straight to the cloud with the catalogue's text.
    void gateAuditReachesTheCloud()
    {
        CloudSimFixture sim;
        // The fixture's error text is shown if the local server could not start.
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        hostApiUrl = sim->baseUrl();
        // With a token set, the audit is sent at once instead of waiting in the pending list.
        g_accessToken = QStringLiteral("sidebar-token");
        clickRow(0);
        g_deviceIDFromTx = QStringLiteral("ABC123");
        // Reading ABC123 makes the move to Review Changes fail the serial check and raise audit
        // 5000023.
        clickRow(1);
        QTRY_COMPARE(sim->requestCount("/api/Pel/SetPelAuditHistory"), 1);
        const QByteArray body = sim->lastRequest("/api/Pel/SetPelAuditHistory").body;
        // The body keeps CRLF line ends and a four-space indent, and the description is the
        // catalogue's template with its XXXX and YYYY left unfilled.
        QVERIFY(body.contains("\r\n    \"ErrorCode\":\"5000023\",\r\n"));
        QVERIFY(body.contains("\"FailureDescription\":\"The transmitter XXXX in the cradle is not your registered "
                              "transmitter YYYY (XXXX).\""));
        // Waits for the request to finish before the token and URL are reset, and checks that
        // nothing was left pending.
        QTRY_COMPARE(HttpSession::shared().inFlight(), 0);
        QVERIFY(GlobalManager::shared().pendingAudits().isEmpty());
        // Cleared so later tests' audits stay pending again.
        g_accessToken.reset();
        hostApiUrl.reset();
    }
};

QTEST_MAIN(TestSidebar)
#include "tst_sidebar.moc"
