/*
 * Tests the helpers around the external programmer tool, plus battery checks, time formatting, CSV
 * export, system information, file removal and byte and text conversion. The tool tests install a
 * simulator behind a link at the configured tool path and steer it through a state file. The
 * simulator records each run as a start line and an end line in calls.txt, and a held run ends
 * only once the test writes a go file. Programmer runs are asynchronous and one at a time, so
 * tests wait on callbacks with a timeout, then check the call order and the log. Battery tests
 * build a power-supply folder and point the battery code at it.
 */
#include "TUAppdelegate/Globals.h"
#include "TUHelpers/ByteExtensions.h"
#include "TUHelpers/Helper.h"
#include "TUHelpers/ProgrammerTool.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TestEnvironment.h"
#include "platform/Battery.h"

#include <QDir>
#include <QtTest>

#include <optional>

using OptText = std::optional<QString>;
// Lets optional text go into data columns; an empty optional means no result, while an empty
// string is a real result.
Q_DECLARE_METATYPE(OptText)

namespace {

// The fields of an audit-history row that the activity attachment reads.
struct Row
{
    // The text fields are optional, so rows can show that an absent value becomes an empty CSV
    // field.
    OptText AuditDate;
    qint64 TransmitterID = 0;
    OptText FirmwareID;
    qint64 ErrorCode = 0;
    OptText FailureDescription;
};

// The fields of the user's firmware information that the system information reads.
struct FirmwareInfo
{
    qint64 sensorID = 0;
    QString insertionDateTime;
    QString appVersion;
    QString transmitterVersionNo;
};

} // namespace

// Registered so that data-driven rows can carry whole row lists and an absent firmware record as
// column values.
Q_DECLARE_METATYPE(QList<Row>)
Q_DECLARE_METATYPE(std::optional<FirmwareInfo>)

class TestHelper : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;

    // Rebuilt from scratch by installFakeProgrammer, so calls.txt only holds runs made since the
    // last install.
    QString programmerFolder() const { return m_env.root() + QStringLiteral("/programmer"); }
    // The simulator adds a start line and an end line with the arguments of each run, so the text
    // shows which runs happened and that none overlapped.
    QString calls() const
    {
        return QString::fromUtf8(TestEnvironment::readAll(programmerFolder() + QStringLiteral("/calls.txt")));
    }
    static QString todaysLog() { return QString::fromUtf8(TestEnvironment::readAll(Logger::logFile()->toLocalFile())); }

    // The programmer simulator installed where the tool's setting points, playing the tool
    // as the state says; "hold: -w" keeps a "-w" run going until the test writes "go".
    void installFakeProgrammer(const QByteArray& state)
    {
        // Clearing first removes calls.txt, state and any go file left by an earlier install.
        QDir(programmerFolder()).removeRecursively();
        QDir().mkpath(programmerFolder() + QStringLiteral("/bin"));
        // An empty lib folder sits beside bin; the version test checks that the run's library path
        // begins with it.
        QDir().mkpath(programmerFolder() + QStringLiteral("/lib"));
        const QString path = programmerFolder() + QStringLiteral("/bin/STM32_Programmer_CLI");
        QVERIFY(QFile::link(QStringLiteral(PROGRAMMER_SIM_EXE), path));
        TestEnvironment::writeAll(programmerFolder() + QStringLiteral("/state"), state);
        // The simulator reads its state and writes its records in the folder named by this
        // variable.
        qputenv("PROGRAMMER_SIM_STATE", programmerFolder().toUtf8());
        // Points the tool-path setting at the link, so later programmer runs start the simulator.
        defaults.set(path, QString::fromLatin1(ProgrammerTool::kPathSetting));
    }

    // Each attribute becomes a file in a folder named after the supply, holding its value followed
    // by a line feed.
    void writeSupply(const QString& name, const QMap<QString, QString>& files)
    {
        const QString dir = m_env.root() + QStringLiteral("/power_supply/") + name;
        QDir().mkpath(dir);
        for (auto it = files.begin(); it != files.end(); ++it)
            TestEnvironment::writeAll(dir + u'/' + it.key(), it.value().toUtf8() + '\n');
    }

private slots:
    // The rows pin one rule. Drop the final character, find the last blank in what is left, and
    // return the word between it and the blank before it, or the start. "a b 1.2.3 \n" gives
    // 1.2.3, but in "tool version 1.2.3\n" the last blank comes before 1.2.3, so the answer is
    // version. Only a space splits words, and no blank means no result.
    void parseVersion_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<OptText>("expected");
        QTest::newRow("version, blank, line feed") << "a b 1.2.3 \n" << OptText("1.2.3");
        QTest::newRow("last word before the line feed") << "tool version 1.2.3\n" << OptText("version");
        // Two blanks in a row leave an empty word between them, and that still counts as a result.
        QTest::newRow("two blanks") << "word  \n" << OptText("");
        QTest::newRow("empty") << "" << OptText();
        QTest::newRow("one character") << "x" << OptText();
        QTest::newRow("no blank") << "1.2.3\n" << OptText();
        QTest::newRow("only the final character is a blank") << "1.2.3 " << OptText();
        QTest::newRow("word reaches the start") << "1.2.3 \n" << OptText("1.2.3");
        QTest::newRow("tabs and line breaks do not delimit") << "x\tv\n2.14.0 \n" << OptText("x\tv\n2.14.0");
        // Only the line feed is dropped, so the blank before the carriage return is the last blank
        // and 2.14.0 is still found.
        QTest::newRow("carriage return and line feed") << "version: 2.14.0 \r\n" << OptText("2.14.0");
        QTest::newRow("the tool's banner")
            << "      -------------------------------------------------------------------\n"
               "                        STM32CubeProgrammer v2.14.0                  \n"
               "      -------------------------------------------------------------------\n\n"
               "STM32CubeProgrammer version: 2.14.0 \n"
            << OptText("2.14.0");
    }

    void parseVersion()
    {
        QFETCH(QString, output);
        QTEST(Helper::parseStmCubeVersion(output), "expected");
    }

    // The version line is read wherever it stands among the other lines of either channel.
    void versionInOutput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<OptText>("expected");
        QTest::newRow("the tool's answer") << "STM32CubeProgrammer version: 2.14.0 \n" << OptText("2.14.0");
        QTest::newRow("more lines after it")
            << "STM32CubeProgrammer version: 2.16.0 \nlicence: see the documentation\n" << OptText("2.16.0");
        // The marker is matched in capitals too, and the version is found on a CR LF line among
        // other lines.
        QTest::newRow("marker in capitals, CR LF") << "banner\r\nSTM32CUBEPROGRAMMER VERSION: 2.15.1 \r\nbye\r\n"
                                                   << OptText("2.15.1");
        // With no marker line, the whole output goes through the same rule and gives 1.2.3.
        QTest::newRow("no version line: the whole output") << "a b 1.2.3 \n" << OptText("1.2.3");
        QTest::newRow("no output") << "" << OptText();
    }

    void versionInOutput()
    {
        QFETCH(QString, output);
        QTEST(Helper::stmCubeVersionInOutput(output), "expected");
    }

    // A tool that answers on standard error, with other text on standard output after it.
    void versionAnsweredOnStandardError()
    {
        const QString bin = m_env.root() + QStringLiteral("/stderr-tool/bin");
        QDir().mkpath(bin);
        const QString path = bin + QStringLiteral("/STM32_Programmer_CLI");
        TestEnvironment::writeAll(path, "#!/bin/sh\necho '      STM32CubeProgrammer v2.16.0  '\n"
                                        "echo 'STM32CubeProgrammer version: 2.16.0 ' >&2\necho 'see the licence '\n");
        // Without the owner execute bit the script could not be started as the tool.
        QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner));
        defaults.set(path, QString::fromLatin1(ProgrammerTool::kPathSetting));
        std::optional<QString> version;
        Helper::getStmCubeVersion(nullptr, [&](const QString& v) { version = v; });
        QVERIFY(QTest::qWaitFor([&] { return version.has_value(); }, 10000));
        QCOMPARE(*version, QStringLiteral("2.16.0"));
        // A version that is found also replaces the stored global.
        QCOMPARE(g_currentlyInstalledStmCubeVersion, QStringLiteral("2.16.0"));
    }

    void versionQueryRunsTheConfiguredTool()
    {
        installFakeProgrammer("version: 2.14.0\n");
        g_currentlyInstalledStmCubeVersion = QStringLiteral("old");
        std::optional<QString> version;
        Helper::getStmCubeVersion(nullptr, [&](const QString& v) { version = v; });
        QVERIFY(QTest::qWaitFor([&] { return version.has_value(); }, 10000));
        QCOMPARE(*version, QStringLiteral("2.14.0"));
        QCOMPARE(g_currentlyInstalledStmCubeVersion, QStringLiteral("2.14.0"));
        // Exactly one run was made, with only the -version argument.
        QCOMPARE(calls(), QStringLiteral("start -version\nend -version\n"));
        const QString ld = QString::fromUtf8(TestEnvironment::readAll(programmerFolder() + QStringLiteral("/ld_library_path.txt")));
        // The tool runs with the lib folder beside its bin folder at the head of the library
        // search path.
        QVERIFY2(ld.startsWith(programmerFolder() + QStringLiteral("/lib")), qPrintable(ld));
        const QString log = todaysLog();
        // The log holds the full command line and each output line under their own tags, plus one
        // trace from the shared shell runner.
        QVERIFY(log.contains(QStringLiteral(": TX_LOG_COMMAND: ") + ProgrammerTool::path() + QStringLiteral(" -version\n")));
        QVERIFY(log.contains(QStringLiteral(": TX_LOG_OUTPUT: STM32CubeProgrammer version: 2.14.0\n")));
        QVERIFY(log.contains(QStringLiteral("Helper.cpp | function: shell(_:) | line: ")));
    }

    // A tool that prints no version and a tool path with nothing behind it end the same way: an
    // empty answer, the stored version untouched, and the tool no longer busy.
    void versionNotFoundKeepsTheStoredOne_data()
    {
        QTest::addColumn<bool>("toolInstalled");
        QTest::newRow("no version in the output") << true;
        QTest::newRow("tool missing") << false;
    }

    void versionNotFoundKeepsTheStoredOne()
    {
        QFETCH(bool, toolInstalled);
        installFakeProgrammer("version: none\n");
        if (!toolInstalled)
            defaults.set(m_env.root() + QStringLiteral("/nowhere/STM32_Programmer_CLI"),
                         QString::fromLatin1(ProgrammerTool::kPathSetting));
        g_currentlyInstalledStmCubeVersion = QStringLiteral("2.13.0");
        std::optional<QString> version;
        Helper::getStmCubeVersion(nullptr, [&](const QString& v) { version = v; });
        QVERIFY(QTest::qWaitFor([&] { return version.has_value(); }, 10000));
        QCOMPARE(*version, QString());
        QCOMPARE(g_currentlyInstalledStmCubeVersion, QStringLiteral("2.13.0"));
        QVERIFY(!ProgrammerTool::isBusy());
    }

    void defaultProgrammerPath()
    {
        // With the setting removed, the path falls back to a fixed location under the
        // environment's root folder.
        defaults.removeObject(QString::fromLatin1(ProgrammerTool::kPathSetting));
        QCOMPARE(ProgrammerTool::path(),
                 m_env.root() + QStringLiteral("/STMicroelectronics/STM32Cube/STM32CubeProgrammer/bin/STM32_Programmer_CLI"));
    }

    // The simulator reports no DFU device and prints an error, yet the probe still answers true;
    // the tool runs once, and the shell runner traces it once.
    void dfuProbeAnswersTrueEvenOnAnError()
    {
        installFakeProgrammer("dfu-devices: 0\n");
        const qsizetype runnerLinesBefore = todaysLog().count(QStringLiteral("Helper.cpp | function: shell(_:) | line: "));
        std::optional<bool> answer;
        Helper::isDeviceInDfuModeAndConnected(nullptr, [&](bool a) { answer = a; });
        QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        QVERIFY(*answer);
        QCOMPARE(calls(), QStringLiteral("start -c port=USB1\nend -c port=USB1\n"));
        QVERIFY(todaysLog().contains(QStringLiteral(": TX_LOG_OUTPUT: Error: No STM32 target found!\n")));
        QCOMPARE(todaysLog().count(QStringLiteral("Helper.cpp | function: shell(_:) | line: ")), runnerLinesBefore + 1);
    }

    // One programmer run at a time: runs wait their turn, and the probe never runs
    // beside a write.
    void oneProgrammerRunAtATime()
    {
        // The -w run is held, so it keeps the tool busy until the go file appears.
        installFakeProgrammer("version: 1.0\nhold: -w\n");
        bool writeDone = false;
        std::optional<QString> version;
        ProgrammerTool::run({QStringLiteral("-w")}, std::chrono::seconds(20), ProcessRequest::Channels::Merged,
                            nullptr, [&](const ProcessResult& r) { writeDone = r.succeeded(); });
        // This query is queued behind the held write and must not start yet.
        Helper::getStmCubeVersion(nullptr, [&](const QString& v) { version = v; });
        QVERIFY(ProgrammerTool::isBusy());

        std::optional<bool> probe;
        // The probe does not queue: while the tool is busy it is skipped, logged as skipped and
        // answered true at once.
        Helper::isDeviceInDfuModeAndConnected(nullptr, [&](bool a) { probe = a; });
        QVERIFY(QTest::qWaitFor([&] { return probe.has_value(); }, 10000));
        QVERIFY(*probe);
        // The write is still held, which shows the probe answered without waiting for it.
        QVERIFY(!writeDone);
        QVERIFY(todaysLog().contains(QStringLiteral("TX_LOG_COMMAND skipped while another programmer run is in progress: ")
                                     + ProgrammerTool::path() + QStringLiteral(" -c port=USB1")));

        TestEnvironment::writeAll(programmerFolder() + QStringLiteral("/go"), "");
        QVERIFY(QTest::qWaitFor([&] { return version.has_value(); }, 10000));
        QVERIFY(writeDone);
        QCOMPARE(*version, QStringLiteral("1.0"));
        // The probe never ran the tool, and the version query started only after the write had
        // ended.
        QCOMPARE(calls(), QStringLiteral("start -w\nend -w\nstart -version\nend -version\n"));
        QVERIFY(!ProgrammerTool::isBusy());
    }

    // A run whose asker goes away still ends by itself (a write is never cut off); a run
    // still waiting for its turn is dropped.
    void askerGoneLetsTheRunFinish()
    {
        installFakeProgrammer("version: 1.0\nhold: -w\n");
        // These askers are made on the heap so they can be deleted mid-run, standing for askers
        // that go away.
        auto* writer = new QObject;
        auto* waiting = new QObject;
        bool writerCalled = false;
        bool waitingCalled = false;
        bool lastDone = false;
        ProgrammerTool::run({QStringLiteral("-w")}, std::chrono::seconds(20), ProcessRequest::Channels::Merged,
                            writer, [&](const ProcessResult&) { writerCalled = true; });
        ProgrammerTool::run({QStringLiteral("-version")}, std::chrono::seconds(20),
                            ProcessRequest::Channels::Merged, waiting, [&](const ProcessResult&) { waitingCalled = true; });
        ProgrammerTool::run({QStringLiteral("-c"), QStringLiteral("port=USB1")}, std::chrono::seconds(20),
                            ProcessRequest::Channels::Merged, nullptr,
                            [&](const ProcessResult& r) { lastDone = r.exited(); });
        // Waits until the write has really started, so the writer is deleted during its run and
        // the waiting asker is deleted while still queued.
        QTRY_VERIFY_WITH_TIMEOUT(calls().contains(QStringLiteral("start -w")), 5000);
        delete writer;
        delete waiting;
        TestEnvironment::writeAll(programmerFolder() + QStringLiteral("/go"), "");
        QVERIFY(QTest::qWaitFor([&] { return lastDone; }, 10000));
        // Neither gone asker's callback fired. calls.txt shows the held write ran to its end, the
        // queued -version run was dropped and the last run went ahead.
        QVERIFY(!writerCalled);
        QVERIFY(!waitingCalled);
        QCOMPARE(calls(), QStringLiteral("start -w\nend -w\nstart -c port=USB1\nend -c port=USB1\n"));
    }

    // The tool's lines reach the asker as printed, before the completion, and stop when
    // the asker goes away.
    void programmerLinesArriveAsPrinted()
    {
        installFakeProgrammer("dfu-devices: 2\nhold: -w\n");
        QStringList lines;
        std::optional<ProcessResult> result;
        ProgrammerTool::run({QStringLiteral("-l"), QStringLiteral("usb")}, std::chrono::seconds(20),
                            ProcessRequest::Channels::Merged, nullptr,
                            [&](const QString& line) {
                                // Every line callback must come before the completion callback
                                // sets the result.
                                QVERIFY(!result);
                                lines << line;
                            },
                            [&](const ProcessResult& r) { result = r; });
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        QVERIFY(result->succeeded());
        // Each line as printed, without its blanks around it; blank lines are no lines.
        QStringList printed;
        for (const QString& line : result->outputText().split(u'\n'))
            if (!line.trimmed().isEmpty())
                printed << line.trimmed();
        QCOMPARE(lines, printed);
        // With two DFU devices in the state, the simulator prints the count line, and it arrives
        // as one line.
        QVERIFY(lines.contains(QStringLiteral("Total number of available STM32 device in DFU mode: 2")));

        // This time the -l run itself is held, so the asker can be deleted while the run is still
        // going.
        installFakeProgrammer("dfu-devices: 2\nhold: -l\n");
        auto* asker = new QObject;
        int afterGone = 0;
        bool nextEnded = false;
        ProgrammerTool::run({QStringLiteral("-l"), QStringLiteral("usb")}, std::chrono::seconds(20),
                            ProcessRequest::Channels::Merged, asker, [&](const QString&) { ++afterGone; },
                            [](const ProcessResult&) {});
        // This second run can start only after the held run ends, so its completion shows the
        // queue has moved on.
        ProgrammerTool::run({QStringLiteral("-version")}, std::chrono::seconds(20), ProcessRequest::Channels::Merged,
                            nullptr, [&](const ProcessResult& r) { nextEnded = r.exited(); });
        QTRY_VERIFY_WITH_TIMEOUT(calls().contains(QStringLiteral("start -l usb")), 5000);
        delete asker;
        TestEnvironment::writeAll(programmerFolder() + QStringLiteral("/go"), "");
        QVERIFY(QTest::qWaitFor([&] { return nextEnded; }, 10000));
        QVERIFY(calls().contains(QStringLiteral("end -l usb")));
        // No line callback reached the deleted asker, although the run went on to its end.
        QCOMPARE(afterGone, 0);
    }

    // The rows pin the rule. Only the first supply in name order counts, and it must be a battery
    // without Device scope and not marked absent; it passes at 20 percent or more. Charge comes
    // from capacity or from now and full counters, so 19000 of 100000 energy is 19 percent and
    // fails. No such battery, or a charge that cannot be read, counts as ok.
    void battery_data()
    {
        using Supplies = QMap<QString, QMap<QString, QString>>;
        QTest::addColumn<Supplies>("supplies");
        QTest::addColumn<bool>("ok");
        const auto battery = [](const QString& capacity) {
            return QMap<QString, QString>{{"type", "Battery"}, {"capacity", capacity}};
        };
        QTest::newRow("no power supply at all") << Supplies{} << true;
        QTest::newRow("mains only") << Supplies{{"AC", {{"type", "Mains"}, {"online", "1"}}}} << true;
        QTest::newRow("20 percent passes") << Supplies{{"BAT0", battery("20")}} << true;
        QTest::newRow("19 percent fails") << Supplies{{"BAT0", battery("19")}} << false;
        QTest::newRow("only the first battery counts")
            << Supplies{{"BAT0", battery("80")}, {"BAT1", battery("3")}} << true;
        QTest::newRow("first in name order") << Supplies{{"BAT1", battery("80")}, {"BAT0", battery("3")}} << false;
        QTest::newRow("a mouse battery is no power source")
            << Supplies{{"hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}}}} << true;
        QTest::newRow("mouse and low system battery")
            << Supplies{{"AAA-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "90"}}},
                        {"BAT0", battery("10")}}
            << false;
        QTest::newRow("empty bay skipped")
            << Supplies{{"BAT0", {{"type", "Battery"}, {"present", "0"}}}, {"BAT1", battery("10")}} << false;
        QTest::newRow("energy counters at 19 percent")
            << Supplies{{"BAT0", {{"type", "Battery"}, {"energy_now", "19000"}, {"energy_full", "100000"}}}} << false;
        QTest::newRow("charge counters at 50 percent")
            << Supplies{{"BAT0", {{"type", "Battery"}, {"charge_now", "2500"}, {"charge_full", "5000"}}}} << true;
        QTest::newRow("no charge reported") << Supplies{{"BAT0", {{"type", "Battery"}, {"capacity", "n/a"}}}} << true;
    }

    void battery()
    {
        using Supplies = QMap<QString, QMap<QString, QString>>;
        QFETCH(Supplies, supplies);
        // The folder is rebuilt for each row so supplies from the previous row do not remain.
        QDir(m_env.root() + QStringLiteral("/power_supply")).removeRecursively();
        QDir().mkpath(m_env.root() + QStringLiteral("/power_supply"));
        for (auto it = supplies.begin(); it != supplies.end(); ++it)
            writeSupply(it.key(), it.value());
        Battery::setPowerSupplyFolder(m_env.root() + QStringLiteral("/power_supply"));
        QTEST(Helper::isBatteryOk(), "ok");
    }

    // Offsets are seconds east of UTC: 19800 is 5:30, so 14:05 UTC becomes 7:35 PM. Seconds are
    // dropped, a positive offset has no plus sign, and +13:00 carries the time past midnight into
    // March 5.
    void gmt_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("expected");
        QTest::newRow("GMT") << 0 << "March 4 2024 at 2:05 PM(GMT 0:00)";
        QTest::newRow("+5:30") << 19800 << "March 4 2024 at 7:35 PM(GMT 5:30)";
        QTest::newRow("+5:45") << 20700 << "March 4 2024 at 7:50 PM(GMT 5:45)";
        QTest::newRow("-5:00") << -18000 << "March 4 2024 at 9:05 AM(GMT -5:00)";
        QTest::newRow("-3:30 keeps its minutes") << -12600 << "March 4 2024 at 10:35 AM(GMT -3:30)";
        QTest::newRow("-0:30 keeps its sign") << -1800 << "March 4 2024 at 1:35 PM(GMT -0:30)";
        QTest::newRow("+13:00") << 46800 << "March 5 2024 at 3:05 AM(GMT 13:00)";
        QTest::newRow("-9:30") << -34200 << "March 4 2024 at 4:35 AM(GMT -9:30)";
    }

    void gmt()
    {
        QFETCH(int, offset);
        // The UTC instant is fixed, so each row's expected text depends only on its offset.
        const QDateTime now(QDate(2024, 3, 4), QTime(14, 5, 30), Qt::UTC);
        QTEST(Helper::gmtDateTimeString(now, QTimeZone(offset), QLocale(QLocale::English, QLocale::UnitedStates)),
              "expected");
    }

    // With a named zone the offset follows the zone's rule at that instant: -3:30 in January and
    // -2:30 in July. Machines without zone data skip the test.
    void gmtFollowsDaylightSaving()
    {
        const QTimeZone stJohns("America/St_Johns");
        if (!stJohns.isValid())
            QSKIP("no time zone data on this machine");
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(Helper::gmtDateTimeString(QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC), stJohns, english),
                 QStringLiteral("January 15 2024 at 8:30 AM(GMT -3:30)"));
        QCOMPARE(Helper::gmtDateTimeString(QDateTime(QDate(2024, 7, 15), QTime(12, 0), Qt::UTC), stJohns, english),
                 QStringLiteral("July 15 2024 at 9:30 AM(GMT -2:30)"));
    }

    // The rows pin the CSV form. The header separates names with a comma and a blank, data rows
    // use a bare comma, and every line ends in a line feed. A field holding a comma, quote, line
    // feed or carriage return is quoted, with inner quotes doubled. Absent texts become empty
    // fields, and text is written as UTF-8.
    void auditLog_data()
    {
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<QString>("csv");
        const QString header = QStringLiteral("Date, TransmitterID, FirmwareID, Code, Description\n");
        QTest::newRow("no rows") << QList<Row>{} << header;
        QTest::newRow("ordinary rows as they are")
            << QList<Row>{{"2024-03-04T09:05:00", 4711, "1.2.3", 5000058, "Quiz Result - FAIL"},
                          {"2024-03-05T10:00:00", 4711, "1.2.4", 7000003, "Upgrade complete."}}
            << header + "2024-03-04T09:05:00,4711,1.2.3,5000058,Quiz Result - FAIL\n"
                        "2024-03-05T10:00:00,4711,1.2.4,7000003,Upgrade complete.\n";
        QTest::newRow("comma quoted") << QList<Row>{{"d", 1, "f", 2, "Failed, try again"}}
                                      << header + "d,1,f,2,\"Failed, try again\"\n";
        QTest::newRow("quote doubled") << QList<Row>{{"d", 1, "f", 2, "say \"hi\""}}
                                       << header + "d,1,f,2,\"say \"\"hi\"\"\"\n";
        QTest::newRow("line break quoted") << QList<Row>{{"d", 1, "f", 2, "two\nlines"}, {"d", 1, "f", 2, "cr\rhere"}}
                                           << header + "d,1,f,2,\"two\nlines\"\nd,1,f,2,\"cr\rhere\"\n";
        QTest::newRow("any text field") << QList<Row>{{"4 Mar, 2024", -1, "1,2", 0, "ok"}}
                                        << header + "\"4 Mar, 2024\",-1,\"1,2\",0,ok\n";
        QTest::newRow("absent texts are empty") << QList<Row>{{std::nullopt, 9, std::nullopt, 3, std::nullopt}}
                                                << header + ",9,,3,\n";
        QTest::newRow("non-ASCII as UTF-8") << QList<Row>{{"d", 1, "f", 2, "Übertragung ✓"}}
                                            << header + "d,1,f,2,Übertragung ✓\n";
    }

    void auditLog()
    {
        QFETCH(QList<Row>, rows);
        QFETCH(QString, csv);
        const QString base64 = Helper::getBase64AuditLog(rows);
        // Strict decoding proves the result is valid base64 of the CSV's UTF-8 bytes; the next
        // compare proves it matches standard padded base64 byte for byte.
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors)),
                 csv);
        QCOMPARE(base64, QString::fromLatin1(csv.toUtf8().toBase64()));
    }

    // Firmware lines come from the optional record; without one, each label is followed by
    // nothing, while the blanks around the labels stay.
    void systemInfo_data()
    {
        QTest::addColumn<std::optional<FirmwareInfo>>("info");
        QTest::addColumn<QString>("lines");
        QTest::newRow("with firmware information")
            << std::optional(FirmwareInfo{98765, "2024-03-01T08:00:00", "4.0.1", "1.2.3"})
            << " \n Firmware Version: 1.2.3 \n Sensor Serial Number: 98765"
               " \n Insertion Date: 2024-03-01T08:00:00 \n MMA Version: 4.0.1";
        QTest::newRow("without") << std::optional<FirmwareInfo>()
                                 << " \n Firmware Version:  \n Sensor Serial Number: "
                                    " \n Insertion Date:  \n MMA Version: ";
    }

    void systemInfo()
    {
        QFETCH(std::optional<FirmwareInfo>, info);
        QFETCH(QString, lines);
        // The bundle's short version string becomes the app version line.
        m_env.writeBundle({{"CFBundleShortVersionString", "3.1.4"}});
        // The serial-number line takes the cloud device ID, while the transmitter's device ID
        // starts absent.
        g_deviceIDFromCloud = QStringLiteral("4711");
        g_deviceIDFromTx = std::nullopt;
        g_currentlyInstalledStmCubeVersion = QStringLiteral("2.14.0");
        QCOMPARE(Helper::getSystemInfo(info),
                 QStringLiteral("\n\nSystem Information:\n==============\nTransmitter Serial Number : 4711") + lines
                     + QStringLiteral(" \n Tessaline upgrade app Version: 3.1.4 \n Computer Type: Linux"
                                      " \n STM Driver Version: 2.14.0"));
        // Building the text sets an absent transmitter device ID to an empty string.
        QCOMPARE(g_deviceIDFromTx, OptText(QString()));
    }

    // Only the name is taken from the location: a file of that name elsewhere is never touched.
    void removeFileIfExists()
    {
        const QString folder = m_env.appFolder();
        // Removal takes only the file name from the given location and looks for it in the folder
        // held in g_directoryURL.
        g_directoryURL = QUrl::fromLocalFile(folder);
        const QString elsewhere = m_env.root() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        for (const QString& path : {folder + QStringLiteral("/firmware.hex"), elsewhere + QStringLiteral("/firmware.hex")})
            TestEnvironment::writeAll(path, "x");

        Helper::removeFileIfExists(QUrl::fromLocalFile(elsewhere + QStringLiteral("/firmware.hex")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/firmware.hex")));
        QVERIFY(QFile::exists(elsewhere + QStringLiteral("/firmware.hex")));
        // A location ending in .. and a name with no file remove nothing, and the app folder
        // itself survives.
        Helper::removeFileIfExists(QUrl::fromLocalFile(elsewhere + QStringLiteral("/..")));
        Helper::removeFileIfExists(QUrl::fromLocalFile(elsewhere + QStringLiteral("/missing.hex")));
        QVERIFY(QFile::exists(elsewhere + QStringLiteral("/firmware.hex")));
        QVERIFY(QDir(folder).exists());
        // Each of the three calls adds one trace line, whether or not it removed anything.
        QCOMPARE(todaysLog().count(QStringLiteral("function: removeFileIfExists(url:)")), 3);
    }

    void gmtOld()
    {
        // March 4 2024 falls before daylight saving begins in New York, so 21:05:09 at UTC-5 is
        // 02:05:09 the next day in UTC.
        const QDateTime eastern(QDate(2024, 3, 4), QTime(21, 5, 9), QTimeZone("America/New_York"));
        QCOMPARE(Helper::gmtDateTimeString_Old(eastern), QStringLiteral("2024-03-05 02:05:09"));
    }

    // Valid UTF-8 becomes text; a lone Latin-1 byte, a cut multi-byte sequence or an overlong
    // encoding give no text at all. Converting to a byte list and back returns any input whole.
    void bytesAndTexts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<OptText>("text");
        QTest::newRow("ASCII") << QByteArray("abc") << OptText(QStringLiteral("abc"));
        QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9") << OptText(QStringLiteral("caf\u00e9"));
        QTest::newRow("empty") << QByteArray() << OptText(QString());
        QTest::newRow("Latin-1 byte") << QByteArray("caf\xE9") << OptText();
        QTest::newRow("cut sequence") << QByteArray("caf\xC3") << OptText();
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << OptText();
    }

    void bytesAndTexts()
    {
        QFETCH(QByteArray, bytes);
        QTEST(ByteExtensions::string(bytes), "text");
        QCOMPARE(ByteExtensions::data(ByteExtensions::bytes(bytes)), bytes);
        QCOMPARE(ByteExtensions::bytes(bytes).size(), bytes.size());
        QFETCH(OptText, text);
        // Decoding the base64 of the raw bytes gives the same answer as converting them directly,
        // valid or not.
        QCOMPARE(ByteExtensions::base64Decoded(QString::fromLatin1(bytes.toBase64())), text);
    }

    // Decoding is strict: padding is required, only the standard alphabet is accepted, and a blank
    // or a non-ASCII character rejects the input.
    void base64Decoded_data()
    {
        QTest::addColumn<QString>("base64");
        QTest::addColumn<OptText>("text");
        QTest::newRow("padded") << QStringLiteral("aGk=") << OptText(QStringLiteral("hi"));
        QTest::newRow("without padding") << QStringLiteral("aGk") << OptText();
        QTest::newRow("URL alphabet") << QStringLiteral("_-8=") << OptText();
        QTest::newRow("blank inside") << QStringLiteral("aG k=") << OptText();
        QTest::newRow("not ASCII") << QStringLiteral("aGk\u00e9") << OptText();
    }

    void base64Decoded()
    {
        QFETCH(QString, base64);
        QTEST(ByteExtensions::base64Decoded(base64), "text");
    }

    // The name keeps everything before the first letter, so 601.B2 gives 601., and a leading
    // letter gives an empty name.
    void firmwareVersionName_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("expected");
        QTest::newRow("up to the first letter") << "601.B2" << "601.";
        QTest::newRow("no letter") << "1.2.3" << "1.2.3";
        QTest::newRow("letter first") << "B601" << "";
        QTest::newRow("empty") << "" << "";
    }

    void firmwareVersionName()
    {
        QFETCH(QString, firmware);
        QTEST(Helper::modifyFirmwareVersionName(firmware), "expected");
    }
};

QTEST_GUILESS_MAIN(TestHelper)
#include "tst_helper.moc"
