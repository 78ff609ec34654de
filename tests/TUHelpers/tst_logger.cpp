/*
 * Checks the debug logger end to end in a temporary application folder. Each test builds a
 * TestEnvironment, may pin the wall clock through Clock's override, sets or clears the global
 * transmitter serial, logs lines and reads the day files back. A file's name comes from the
 * filtered serial and the date, each new file opens with Logger::headerBlock(), and every line is
 * stamped with the clock reading. Further cases cover the header's content, cpuinfo parsing,
 * midnight rollover, concurrent writers, a disk that refuses bytes, and the line excerpt that
 * shortens tool output.
 */
#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/LineExcerpt.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "FailingSync.h"
#include "FileSizeLimit.h"
#include "TestEnvironment.h"
#include "platform/Clock.h"
#include "platform/ProcessInfo.h"

#include <QDir>
#include "RunInThreads.h"
#include <QtTest>

#include <algorithm>

// Qt Test runs each private slot as one test and calls cleanup after every one of them.
class TestLogger : public QObject
{
    Q_OBJECT

    static QString read(const TestEnvironment& env, const QString& name)
    {
        // Joins the name to the app folder with one slash and decodes the bytes as UTF-8, so a
        // file can be compared with QString literals.
        return QString::fromUtf8(TestEnvironment::readAll(env.appFolder() + QLatin1Char('/') + name));
    }

private slots:
    // Runs after every test, even one that failed midway, so a clock pinned by one test never
    // reaches the next; an empty override returns the logger to the real clock.
    void cleanup() { Clock::setWallClockOverride({}); }

    void fileNameHeaderAndStamps()
    {
        TestEnvironment env;
        // With no serial known yet, the first two lines go to the file whose serial part is empty.
        g_deviceIDFromTx.reset();
        // Pinned to 4 March 2026 09:05:07, the file date is 03042026 and each line's stamp is
        // 03/04/2026 09:05:07.
        QDateTime when(QDate(2026, 3, 4), QTime(9, 5, 7));
        Clock::setWallClockOverride([&when] { return when; });

        Logger::log(QStringLiteral("first"));
        // An embedded line feed is written as it is, under one stamp; the text is not split and
        // the second part gets no stamp of its own.
        Logger::log(QStringLiteral("two\nlines"));
        // The serial comes from outside: only [A-Za-z0-9_-] may reach the file name.
        g_deviceIDFromTx = QStringLiteral("../TX-42/a b");
        // This line goes to a second file: '.', '/' and the blank are dropped from "../TX-42/a b",
        // which leaves TX-42ab in the name.
        Logger::log(QStringLiteral("after serial"));

        // Logging leaves the global holding the raw serial; only the file name is filtered.
        QCOMPARE(g_deviceIDFromTx, OptString(QStringLiteral("../TX-42/a b")));
        // Sorted by name, 'T' (0x54) comes before '_' (0x5F), so the file with the serial is
        // listed first.
        QCOMPARE(QDir(env.appFolder()).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("Pel_DebugLog_TX-42ab_03042026.txt"),
                              QStringLiteral("Pel_DebugLog__03042026.txt")}));
        const QString noSerial = read(env, QStringLiteral("Pel_DebugLog__03042026.txt"));
        // Both files begin with the same header block, written once when each file is created.
        const QString header = Logger::headerBlock();
        QCOMPARE(noSerial, header + QStringLiteral("03/04/2026 09:05:07: first\n03/04/2026 09:05:07: two\nlines\n"));
        QCOMPARE(read(env, QStringLiteral("Pel_DebugLog_TX-42ab_03042026.txt")),
                 header + QStringLiteral("03/04/2026 09:05:07: after serial\n"));
    }

    void serialAbsentBecomesEmpty()
    {
        TestEnvironment env;
        g_deviceIDFromTx.reset();
        // Logging with no serial known sets the global to an empty string rather than leaving it
        // unset.
        Logger::log(QStringLiteral("x"));
        QCOMPARE(g_deviceIDFromTx, OptString(QString()));
    }

    void headerLines()
    {
        const QStringList lines = Logger::headerBlock().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 12); // eleven lines, the last one empty, each ended by a line feed
        QCOMPARE(lines[0], QStringLiteral("Debug Log for Tessaline Upgrade App"));
        QCOMPARE(lines[1], QString(70, QLatin1Char('=')));
        // These literal values hold only when the tests run on a 64-bit Linux host.
        QCOMPARE(lines[2], QStringLiteral("OS Name: Linux"));
        QCOMPARE(lines[3], QStringLiteral("OS Architecture: 64-bit"));
        QVERIFY(lines[4].startsWith(QStringLiteral("Version: ")));
        QVERIFY(lines[5].startsWith(QStringLiteral("System Name: ")));
        // The processor name must equal ProcessInfo::processor() exactly; the version, system name
        // and core counts are checked only by their shape.
        QCOMPARE(lines[6], QStringLiteral("Processor Name: ") + ProcessInfo::processor());
        QVERIFY(QRegularExpression(QStringLiteral("^Processor Description: \\d+ Cores, \\d+ Threads$")).match(lines[7]).hasMatch());
        QVERIFY(lines[8].startsWith(QStringLiteral("TUA: Version ")));
        QCOMPARE(lines[9], QString(70, QLatin1Char('=')));
        QCOMPARE(lines[10], QString());
    }

    void cpuInfoIsTrimmed()
    {
        // There are three processor entries with one physical id and core ids 0, 0 and 1, so the
        // parser should report 3 threads and 2 distinct cores.
        const auto facts = ProcessInfo::parseCpuInfo(QStringLiteral(
            "processor\t: 0\nvendor_id\t: GenuineExample\ncpu family\t: 6\n"
            "model name\t:  Example CPU @ 2.0GHz  \nphysical id\t: 0\ncore id\t: 0\n\n"
            "processor\t: 1\nmodel name\t: Example CPU @ 2.0GHz\nphysical id\t: 0\ncore id\t: 0\n\n"
            "processor\t: 2\nmodel name\t: Example CPU @ 2.0GHz\nphysical id\t: 0\ncore id\t: 1\n"));
        // The first entry's model name has extra blanks on both sides, and the parsed model must
        // not keep them.
        QCOMPARE(facts.model, QStringLiteral("Example CPU @ 2.0GHz"));
        QCOMPARE(facts.threads, 3);
        QCOMPARE(facts.cores, 2);
        // Only the first entry has a vendor and a family, and those values are still reported.
        QCOMPARE(facts.vendor, QStringLiteral("GenuineExample"));
        QCOMPARE(facts.family, QStringLiteral("6"));
    }

    void midnightSplitsFilesByTheSameReading()
    {
        TestEnvironment env;
        g_deviceIDFromTx = QString();
        // At 23:59:59.999 on 31 December the stamp shows 23:59:59 because milliseconds are
        // dropped, and the file date is 12312026.
        QDateTime when(QDate(2026, 12, 31), QTime(23, 59, 59, 999));
        Clock::setWallClockOverride([&when] { return when; });
        Logger::log(QStringLiteral("old year"));
        // One millisecond after midnight, a new file 01012027 opens with its own header, and its
        // line is stamped 00:00:00. Stamp and file name come from the same clock reading, so they
        // always agree on the day.
        when = QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0, 1));
        Logger::log(QStringLiteral("new year"));

        const QString header = Logger::headerBlock();
        QCOMPARE(read(env, QStringLiteral("Pel_DebugLog__12312026.txt")),
                 header + QStringLiteral("12/31/2026 23:59:59: old year\n"));
        QCOMPARE(read(env, QStringLiteral("Pel_DebugLog__01012027.txt")),
                 header + QStringLiteral("01/01/2027 00:00:00: new year\n"));
    }

    void concurrentLinesStayWhole()
    {
        TestEnvironment env;
        g_deviceIDFromTx = QString();
        Logger::log(QStringLiteral("main thread first")); // the GUI thread fixes folder and serial
        constexpr int kThreads = 4;
        constexpr int kLines = 200;
        // Four workers log 200 lines each, every line ending in 200 'x'. Any interleaved partial
        // write would produce a line that fails the pattern below.
        QVERIFY(runInThreads(kThreads, [](int t) {
            for (int i = 0; i < kLines; ++i)
                Logger::log(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(200, QLatin1Char('x')));
        }));
        const QStringList files = QDir(env.appFolder()).entryList({QStringLiteral("Pel_*")}, QDir::Files);
        // One file with one header means no writer opened or started the file a second time.
        QCOMPARE(files.size(), 1);
        const QString text = read(env, files.first());
        QCOMPARE(text.count(QStringLiteral("Debug Log for Tessaline Upgrade App")), 1);
        static const QRegularExpression whole(
            QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d: thread \\d line \\d+ x{200}$"));
        int counted = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            // Only the worker lines contain " line "; the header and the main thread's first line
            // are skipped.
            if (!line.contains(QStringLiteral(" line ")))
                continue;
            QVERIFY2(whole.match(line).hasMatch(), qPrintable(line.left(80)));
            ++counted;
        }
        // Exactly 800 whole lines must be found: none lost and none broken into two.
        QCOMPARE(counted, kThreads * kLines);
    }

    // A disk that takes only part of what is written: a new file's header (the limit below its
    // size) or a line of a file that has its header (the limit a few bytes past its end); or
    // one that does not keep a new file's header (its write-back fails). None leaves a part
    // behind (no file without its header, no copy beside it, no line cut short), and once the
    // disk takes bytes again the next line starts whole.
    void failedWriteLeavesNoPart_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<bool>("syncFails");
        QTest::newRow("header of a new file") << false << false;
        QTest::newRow("line of a file") << true << false;
        // This row sets no size limit; the only failure is that the new file's header does not
        // reach the disk.
        QTest::newRow("header of a new file, write-back fails") << false << true;
    }

    void failedWriteLeavesNoPart()
    {
        QFETCH(bool, fileExists);
        QFETCH(bool, syncFails);
        TestEnvironment env;
        g_deviceIDFromTx = QString();
        const QDateTime when(QDate(2026, 3, 4), QTime(9, 5, 7));
        Clock::setWallClockOverride([when] { return when; });
        const QString name = QStringLiteral("Pel_DebugLog__03042026.txt");
        const QString path = env.appFolder() + QLatin1Char('/') + name;
        // When fileExists is set, the day's file is made first with its header and a "before"
        // line, so the limit falls on a plain line.
        if (fileExists)
            Logger::log(QStringLiteral("before"));
        const QByteArray before = TestEnvironment::readAll(path);
        {
            // Both guards live only inside this block. Leaving the block lifts the limit or the
            // failing sync before the recovery write below.
            std::optional<FileSizeLimit> full;
            std::optional<FailingSync> failing;
            if (syncFails)
                failing.emplace();
            else
                full.emplace(before.size() + 10);
            Logger::log(QStringLiteral("a line longer than the ten bytes the disk has left"));
        }
        // A failed header write must leave no file behind, and a failed line must leave the
        // existing file unchanged.
        QCOMPARE(QFileInfo::exists(path), fileExists);
        QCOMPARE(TestEnvironment::readAll(path), before);
        // No copy of the log may be left next to it.
        QCOMPARE(FileSizeLimit::copiesBeside(path), QStringList());

        // Once the disk takes bytes again, the next line is written whole; a new file also gets a
        // fresh header first.
        Logger::log(QStringLiteral("after"));
        QCOMPARE(read(env, name), (fileExists ? QString::fromUtf8(before) : Logger::headerBlock())
                                      + QStringLiteral("03/04/2026 09:05:07: after\n"));
    }

    void shortening_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        const QString sevenLines = QStringLiteral("A\nB\nC\nD\nE\nF\nG");
        // Count 2 keeps the first two lines (A, B...) and the last three (E, F, G...), with the
        // total of 7 and a blank line between them. The tail keeps one line more than the count.
        QTest::newRow("seven lines, count 2")
            << sevenLines << qint64(2)
            << QStringLiteral("A\nB...\n...FullTxLogOutput total line count = 7\n\nE\nF\nG...\n");
        // Blank lines are left out of both the total and the kept lines, so this gives 3 lines,
        // kept as A, then B and C.
        QTest::newRow("empty lines are not counted")
            << QStringLiteral("A\n\n\nB\n\nC\n") << qint64(1)
            << QStringLiteral("A...\n...FullTxLogOutput total line count = 3\n\nB\nC...\n");
        // In these rows, a text with no more than twice the count in non-blank lines comes back
        // exactly, blank lines included. Here that is 4 lines with count 2.
        QTest::newRow("few lines come back unchanged") << QStringLiteral("A\n\nB\nC\nD\n") << qint64(2)
                                                       << QStringLiteral("A\n\nB\nC\nD\n");
        QTest::newRow("few long lines unchanged") << QString(5000, QLatin1Char('x')) + QStringLiteral("\nshort")
                                                  << qint64(1)
                                                  << QString(5000, QLatin1Char('x')) + QStringLiteral("\nshort");
        QTest::newRow("empty text") << QString() << qint64(3) << QString();
        QTest::newRow("only line feeds") << QStringLiteral("\n\n\n") << qint64(1) << QStringLiteral("\n\n\n");
        // CR LF counts as one break, and the kept lines are joined again with line feeds only.
        QTest::newRow("CR LF ends a line") << QStringLiteral("A\r\nB\r\nC\r\nD") << qint64(1)
                                           << QStringLiteral("A...\n...FullTxLogOutput total line count = 4\n\nC\nD...\n");
        // Progress redrawn with CR alone still counts as separate lines, giving 4 here.
        QTest::newRow("a lone CR ends a line") << QStringLiteral("0%\r50%\r100%\rdone") << qint64(1)
                                               << QStringLiteral("0%...\n...FullTxLogOutput total line count = 4\n\n100%\ndone...\n");
        QTest::newRow("few CR lines come back unchanged") << QStringLiteral("0%\r100%\r") << qint64(1)
                                                          << QStringLiteral("0%\r100%\r");
        // The kept last line of 5000 characters is cut to 256, followed by QChar(0x2026) and the
        // usual "...".
        QTest::newRow("a long kept line is cut")
            << QStringLiteral("A\nB\nC\n") + QString(5000, QLatin1Char('x')) << qint64(1)
            << QStringLiteral("A...\n...FullTxLogOutput total line count = 4\n\nC\n") + QString(256, QLatin1Char('x'))
                   + QChar(0x2026) + QStringLiteral("...\n");
        // A count of 0 behaves like a count of 1.
        QTest::newRow("count below one keeps one line each end")
            << QStringLiteral("A\nB\nC\nD") << qint64(0)
            << QStringLiteral("A...\n...FullTxLogOutput total line count = 4\n\nC\nD...\n");
    }

    void shortening()
    {
        QFETCH(QString, text);
        QFETCH(qint64, count);
        QTEST(Logger::takeFirstAndLastLines(text, count), "expected");
    }

    // An output of any size, a line at a time, leaves the same few lines behind.
    void excerptStaysSmall_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::newRow("the usual count") << qint64(10);
        QTest::newRow("a count larger than the output") << qint64(1'000'000);
    }

    void excerptStaysSmall()
    {
        QFETCH(qint64, count);
        // Lines reach the excerpt one at a time, and it must hold only a bounded head and tail,
        // however large the count.
        LineExcerpt excerpt(count);
        const QString line = QStringLiteral("  45%  Downloading sector ") + QString(200, QLatin1Char('.'));
        constexpr int kLines = 200'000;
        qsizetype most = 0;
        for (int i = 0; i < kLines; ++i) {
            excerpt.add(line + QString::number(i));
            // Records the peak retained size over the whole stream, not only the size at the end.
            most = std::max(most, excerpt.retainedChars());
        }
        // The bound is two side buffers, one line buffer and one character. Even a count of
        // 1,000,000 over 200,000 lines of about 230 characters cannot make it keep everything.
        QVERIFY2(most <= 2 * LineExcerpt::kSideChars + LineExcerpt::kLineChars + 1, qPrintable(QString::number(most)));
        // The total still counts every line, although most of them were dropped.
        QCOMPARE(excerpt.lineCount(), kLines);
        const QString text = excerpt.text();
        QVERIFY(text.startsWith(line + QStringLiteral("0\n")));
        QVERIFY(text.contains(QStringLiteral("...FullTxLogOutput total line count = 200000\n\n")));
        // The tail ends with the last line followed by "...".
        QVERIFY(text.endsWith(line + QString::number(kLines - 1) + QStringLiteral("...\n")));
    }

    void traceLineForm()
    {
        // Only the source file's last path component is kept, after a fixed folder prefix; the
        // function and the line follow, separated by " | ".
        QCOMPARE(Logger::traceLine("/src/TUControllers/Logger/TessalineLogger.cpp", QStringLiteral("getBuildDate()"), 42),
                 QStringLiteral("file_name:TessalineUpgrade/TessalineLogger.cpp | function: getBuildDate() | line: 42"));
    }
};

QTEST_MAIN(TestLogger)
#include "tst_logger.moc"
