/*
 * Tests ProcessRunner::run against real programs from /bin and /usr/bin and checks the process
 * table through /proc, so it assumes a Linux-like system. Each test builds a ProcessRequest,
 * starts it, and pumps the event loop until the completion callback delivers a ProcessResult, then
 * checks the outcome, exit code, captured streams, the line callback and that the child was
 * reaped. The Run helper records the result and the runner handle and, on destruction, ends the
 * process group and waits until the runner has deleted itself. init puts Clock in manual time, so
 * a time-out fires only when a test calls Clock::advance, and cleanup restores real time. Ordinary
 * runs have their whole group killed at their end, while hand-over runs are left to finish by
 * themselves.
 */
#include "platform/Clock.h"
#include "platform/ProcessRunner.h"

#include "ProcessGone.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <optional>

// These declarations let the enums and the optional outcome serve as QTest data columns.
Q_DECLARE_METATYPE(ProcessRequest::Channels)
Q_DECLARE_METATYPE(ProcessResult::Outcome)
Q_DECLARE_METATYPE(std::optional<ProcessResult::Outcome>)

using namespace std::chrono_literals;

namespace {

// A /proc entry stays while a process runs or waits unreaped, so its absence shows the child was
// reaped.
bool procEntryExists(qint64 pid)
{
    return QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

// Collects one run's result in a single place; the completion lambda captures this, so a Run must
// stay where it was built.
struct Run
{
    std::optional<ProcessResult> result;
    // A QPointer, so it turns null once the runner deletes itself.
    QPointer<ProcessRunner> handle;
    // True only if the completion ran before run() returned, meaning it was called synchronously
    // rather than queued.
    bool calledInsideRun = false;
    bool returned = false;
    // The started program's id, later passed to endProcessGroup; it stays 0 when run() returns no
    // runner.
    qint64 group = 0;

    // returned is set only after run() returns, so a completion delivered from the event loop
    // always sees it true.
    explicit Run(ProcessRequest request, QObject* context = nullptr)
    {
        handle = ProcessRunner::run(std::move(request), context, [this](const ProcessResult& r) {
            calledInsideRun = !returned;
            result = r;
        });
        returned = true;
        if (handle)
            group = handle->processId();
    }
    // The row's clean-up, whatever became of its checks: the program and what it started (its
    // process group) end with the row, also a hand-over, or what waits for a file that a failed
    // row never writes.
    // The runner's completion, which writes here, comes before the row's end or never.
    ~Run()
    {
        QVERIFY(endProcessGroup(group));
        // Waits up to 10 s for the runner to go, so a late completion cannot write into a Run that
        // no longer exists.
        QVERIFY(QTest::qWaitFor([this] { return handle.isNull(); }, 10000));
    }
    // Copies are deleted because the callback holds this Run's address.
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    // Pumps the event loop until a result arrives; returns false if ms pass first.
    bool wait(int ms = 10000) { return QTest::qWaitFor([this] { return result.has_value(); }, ms); }
};

// Builds a request with separate output and error streams unless the caller asks for Merged.
ProcessRequest request(const QString& program, const QStringList& arguments,
                       ProcessRequest::Channels channels = ProcessRequest::Channels::Separate)
{
    ProcessRequest r;
    r.program = program;
    r.arguments = arguments;
    r.channels = channels;
    return r;
}

} // namespace

class TestProcessRunner : public QObject
{
    Q_OBJECT
private slots:
    // No run is ever cut short by a time-out unless a test moves the clock.
    void init() { Clock::useManualTime(); }
    void cleanup() { Clock::useRealTime(); }

    // exitCode, out and err are read by column name through QTEST in outcomes.
    void outcomes_data()
    {
        QTest::addColumn<bool>("handOver");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<ProcessRequest::Channels>("channels");
        QTest::addColumn<ProcessResult::Outcome>("outcome");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");

        using C = ProcessRequest::Channels;
        using O = ProcessResult::Outcome;
        const QString sh = QStringLiteral("/bin/sh");
        QTest::newRow("exit 0") << false << QStringLiteral("/bin/echo") << QStringList{"hello"} << C::Separate << O::Exited
                                << 0 << QByteArray("hello\n") << QByteArray();
        QTest::newRow("exit 3, streams apart")
            << false << sh << QStringList{"-c", "echo out; echo err >&2; exit 3"} << C::Separate << O::Exited << 3
            << QByteArray("out\n") << QByteArray("err\n");
        QTest::newRow("merged, in the order written")
            << false << sh << QStringList{"-c", "echo one; echo two >&2; echo three"} << C::Merged << O::Exited << 0
            << QByteArray("one\ntwo\nthree\n") << QByteArray();
        QTest::newRow("only stderr") << false << sh << QStringList{"-c", "echo oops >&2"} << C::Separate << O::Exited << 0
                                     << QByteArray() << QByteArray("oops\n");
        // The shell signals itself, which counts as Crashed; the -1 exit code is never compared
        // because only Exited rows check it.
        QTest::newRow("ended by a signal") << false << sh << QStringList{"-c", "kill -TERM $$"} << C::Separate << O::Crashed
                                           << -1 << QByteArray() << QByteArray();
        QTest::newRow("missing program") << false << QStringLiteral("/nonexistent/tool") << QStringList{} << C::Separate
                                         << O::FailedToStart << -1 << QByteArray() << QByteArray();
        // The file exists but is not executable, so starting it fails rather than running it.
        QTest::newRow("not executable") << false << QStringLiteral("/etc/hostname") << QStringList{} << C::Separate
                                        << O::FailedToStart << -1 << QByteArray() << QByteArray();
        // cat exits 0 only if its standard input is empty and closed; an open input would keep it
        // waiting.
        QTest::newRow("input is empty, never waits") << false << QStringLiteral("/bin/cat") << QStringList{} << C::Separate
                                                     << O::Exited << 0 << QByteArray() << QByteArray();
        // A hand-over's output comes through files, read once it has ended.
        QTest::newRow("hand-over, streams apart")
            << true << sh << QStringList{"-c", "echo out; echo err >&2; exit 3"} << C::Separate << O::Exited << 3
            << QByteArray("out\n") << QByteArray("err\n");
        QTest::newRow("hand-over, merged") << true << sh << QStringList{"-c", "echo one; echo two >&2; echo three"}
                                           << C::Merged << O::Exited << 0 << QByteArray("one\ntwo\nthree\n")
                                           << QByteArray();
        QTest::newRow("hand-over, missing program") << true << QStringLiteral("/nonexistent/tool") << QStringList{}
                                                    << C::Separate << O::FailedToStart << -1 << QByteArray()
                                                    << QByteArray();
    }

    void outcomes()
    {
        QFETCH(bool, handOver);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(ProcessRequest::Channels, channels);
        QFETCH(ProcessResult::Outcome, outcome);

        ProcessRequest req = request(program, arguments, channels);
        if (handOver)
            req.kind = ProcessRequest::Kind::HandOver;
        Run run(std::move(req));
        QVERIFY(run.wait());
        // A completion called before run() returned would expose callers to re-entrancy.
        QVERIFY2(!run.calledInsideRun, "the completion must come from the event loop");
        const ProcessResult& r = *run.result;
        QCOMPARE(r.outcome, outcome);
        if (outcome == ProcessResult::Outcome::Exited)
            QTEST(r.exitCode, "exitCode");
        QTEST(r.standardOutput, "out");
        QTEST(r.standardError, "err");
        QCOMPARE(r.succeeded(), outcome == ProcessResult::Outcome::Exited && r.exitCode == 0);
        // FailedToStart leaves no process to reap, so it must carry an error text instead.
        if (outcome == ProcessResult::Outcome::FailedToStart)
            QVERIFY(!r.errorString.isEmpty());
        else
            QVERIFY2(!procEntryExists(r.processId), "the child must be reaped before the completion");
        // After its completion the runner deletes itself: the handle is either null already or
        // becomes null within 2 s.
        QVERIFY(run.handle.isNull() || QTest::qWaitFor([&] { return run.handle.isNull(); }, 2000));
    }

    // Whatever the arguments hold reaches the program byte for byte: no shell sees them.
    void argumentsReachTheProgramUnchanged()
    {
        QTemporaryDir dir;
        const QString canary = dir.filePath(QStringLiteral("canary"));
        const QStringList arguments{
            QStringLiteral("$(touch %1)").arg(canary), QStringLiteral("`touch %1`").arg(canary),
            QStringLiteral("; touch %1").arg(canary), QStringLiteral("a && touch %1 | cat > x").arg(canary),
            QStringLiteral("\"double\" 'single' \\back"), QStringLiteral("*"), QStringLiteral("$HOME ${PATH}"),
            QStringLiteral("line\nbreak"), QString(), QStringLiteral("  spaced  "), QStringLiteral("-n"),
            QStringLiteral("Grüße ✓")};
        // printf repeats its format for each argument, and the escape in the format writes a NUL
        // after each one, so arguments stay apart even when they hold newlines or spaces.
        QStringList printfArgs{QStringLiteral("%s\\0")};
        printfArgs += arguments;

        Run run(request(QStringLiteral("/usr/bin/printf"), printfArgs));
        QVERIFY(run.wait());
        QVERIFY(run.result->succeeded());
        // Splitting on NUL leaves one empty piece after the last terminator, as in "a\0b\0" giving
        // a, b and "", which is removed next.
        QStringList received = run.result->outputText().split(QChar(u'\0'));
        QCOMPARE(received.takeLast(), QString());
        QCOMPARE(received, arguments);
        // The canary would exist only if a shell had run one of the touch commands.
        QVERIFY(!QFile::exists(canary));
    }

    // A run's end kills the program and what it started (its process group): at its time-out,
    // and as the application goes with the run still going (it deletes its runners, which
    // complete nothing then).
    void endKillsTheProgramAndWhatItStarted_data()
    {
        QTest::addColumn<bool>("applicationGoes");
        QTest::newRow("time-out") << false;
        QTest::newRow("application gone") << true;
    }

    void endKillsTheProgramAndWhatItStarted()
    {
        QFETCH(bool, applicationGoes);
        // The shell prints its background child's id, then waits forever.
        ProcessRequest req = request(QStringLiteral("/bin/sh"), {"-c", "sleep 60 & echo $!; wait"});
        // With the manual clock this 300 ms time-out passes only through Clock::advance.
        req.timeout = std::chrono::milliseconds(300);
        QStringList lines;
        req.onOutputLine = [&](const QString& line) { lines << line; };
        Run run(std::move(req));
        // The first line is the background sleep's id, printed before the shell starts waiting.
        QVERIFY(QTest::qWaitFor([&] { return !lines.isEmpty(); }, 10000));
        bool ok = false;
        const qint64 grandchild = lines.first().toLongLong(&ok);
        QVERIFY(ok);
        if (applicationGoes) {
            // The id is read before the delete, because the delete turns the handle null.
            const qint64 program = run.handle->processId();
            delete run.handle.data();
            QVERIFY(!procEntryExists(program));  // reaped before the runner is gone
            QVERIFY(!run.result);
        } else {
            // 299 ms plus processed events must not fire the timer; the next 1 ms brings the clock
            // to exactly 300 ms.
            Clock::advance(299ms);
            QCoreApplication::processEvents();
            QVERIFY2(!run.result, "killed before its time-out");
            Clock::advance(1ms);
            // Only the kill and the reaping take real time now.
            QVERIFY(run.wait());
            QCOMPARE(run.result->outcome, ProcessResult::Outcome::TimedOut);
            QVERIFY(!run.result->succeeded());
            QVERIFY(!procEntryExists(run.result->processId));
            // Output captured before the kill is kept in the TimedOut result.
            QCOMPARE(run.result->outputText().trimmed(), QString::number(grandchild));
            QCOMPARE(lines, QStringList{QString::number(grandchild)});
        }
        // The grandchild shares the shell's process group, so killing the group must end it too.
        QVERIFY2(QTest::qWaitFor([grandchild] { return processIsGone(grandchild); }, 5000),
                 "what the program started outlived its run");
    }

    // A hand-over (the desktop's handler of a file, whose window the user works in) is never
    // ended: at its time-out, on cancel, when its owner goes and when the application goes,
    // the program and what it started run on, and end by themselves. The shell starts a
    // child that waits for the go file, writes both ids to the pid file, then waits for it.
    void handOverIsLeftRunning_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<std::optional<ProcessResult::Outcome>>("outcome");  // none: no completion
        QTest::newRow("time-out") << "time-out" << std::optional(ProcessResult::Outcome::StoppedWaiting);
        QTest::newRow("cancel") << "cancel" << std::optional(ProcessResult::Outcome::Cancelled);
        QTest::newRow("owner gone") << "owner gone" << std::optional<ProcessResult::Outcome>();
        QTest::newRow("application gone") << "application gone" << std::optional<ProcessResult::Outcome>();
    }

    void handOverIsLeftRunning()
    {
        QFETCH(QString, ending);
        QFETCH(std::optional<ProcessResult::Outcome>, outcome);
        // dir holds the go, pid and done files, while temporary becomes TMPDIR so the check below
        // can see whether the runner left its output files named there; the guard restores the old
        // TMPDIR on every exit.
        QTemporaryDir dir;
        QTemporaryDir temporary;
        const QByteArray tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", tmpdir); });
        const QString go = dir.filePath(QStringLiteral("go"));
        const QString pids = dir.filePath(QStringLiteral("pids"));
        const QString childDone = dir.filePath(QStringLiteral("child.done"));
        // The arguments after "sh" are $1 go, $2 pids and $3 the done file; the ids are written to
        // a .part file and then moved, so the reader never sees half a file.
        ProcessRequest req = request(
            QStringLiteral("/bin/sh"),
            {"-c", "echo started; ( while [ ! -e \"$1\" ]; do sleep 0.05; done; touch \"$3\" ) &\n"
                   "echo $$ $! > \"$2.part\"; mv \"$2.part\" \"$2\"; wait; touch \"$3.parent\"",
             "sh", go, pids, childDone},
            ProcessRequest::Channels::Merged);
        req.kind = ProcessRequest::Kind::HandOver;
        req.timeout = std::chrono::milliseconds(300);
        auto owner = std::make_unique<QObject>();
        Run run(std::move(req), owner.get());
        // QTRY pumps events while polling, which the runner needs to keep working.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pids), 10000);
        // Its output files have no name left once it has them open.
        QCOMPARE(QDir(temporary.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // The file holds the shell's id and its background child's id, separated by a space.
        const QList<QByteArray> ids = TestEnvironment::readAll(pids).trimmed().split(' ');
        QCOMPARE(ids.size(), 2);
        const qint64 shell = ids.first().toLongLong();
        const qint64 child = ids.last().toLongLong();
        QVERIFY(shell > 0 && child > 0);

        // Each branch is one way a run can end, and none of them may kill the hand-over.
        if (ending == u"time-out")
            Clock::advance(300ms);
        else if (ending == u"cancel")
            run.handle->cancel();
        else if (ending == u"owner gone")
            owner.reset();
        else
            delete run.handle.data();  // as the application does with it as it goes
        // Owner gone and application gone expect no completion at all.
        if (outcome) {
            QVERIFY(run.wait());
            QCOMPARE(run.result->outcome, *outcome);
            QVERIFY(!run.result->succeeded());
            // Only "started" is captured, since the scripts' other writes go to files, not to
            // output.
            QCOMPARE(run.result->standardOutput, QByteArray("started\n"));
        }
        // Both the shell and its child must survive the ending.
        QVERIFY(!processIsGone(shell));
        QVERIFY(!processIsGone(child));

        // What it started finishes by itself; the program ends and is reaped, and no second
        // completion comes.
        TestEnvironment::writeAll(go, "");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(childDone) && QFile::exists(childDone + QStringLiteral(".parent")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(processIsGone(shell) && processIsGone(child), 10000);
        // The runner deletes itself only after the shell has ended and been reaped.
        QTRY_VERIFY_WITH_TIMEOUT(run.handle.isNull(), 10000);
        // Comparing has_value proves no second completion arrived after the shell ended.
        QCOMPARE(run.result.has_value(), outcome.has_value());
        if (outcome)
            QCOMPARE(run.result->outcome, *outcome);
    }

    void cancelKillsAndReports()
    {
        Run run(request(QStringLiteral("/bin/sleep"), {"60"}));
        QVERIFY(run.handle);
        // The process must still be alive before the cancel, or the test would prove nothing.
        QVERIFY(procEntryExists(run.handle->processId()));
        run.handle->cancel();
        QVERIFY(run.wait());
        QCOMPARE(run.result->outcome, ProcessResult::Outcome::Cancelled);
        QVERIFY(!procEntryExists(run.result->processId));
    }

    // Deleting the owner while the run continues must kill the program and suppress the callback.
    void ownerGoneKillsAndNeverCalls()
    {
        auto* owner = new QObject;
        bool called = false;
        QPointer<ProcessRunner> handle = ProcessRunner::run(request(QStringLiteral("/bin/sleep"), {"60"}), owner,
                                                            [&](const ProcessResult&) { called = true; });
        QVERIFY(handle);
        const qint64 pid = handle->processId();
        // The guard ends the group at any exit from the test, including a failed check that
        // returns early.
        const auto endGroup = qScopeGuard([pid] { QVERIFY(endProcessGroup(pid)); });
        QVERIFY(pid > 0);
        QVERIFY(procEntryExists(pid));
        delete owner;
        QTRY_VERIFY_WITH_TIMEOUT(handle.isNull(), 5000);
        QVERIFY(!called);
        QVERIFY(!procEntryExists(pid));
    }

    // Lines come while the program still runs; the program holds until the go file exists.
    void linesArriveAsTheyArePrinted()
    {
        QTemporaryDir dir;
        const QString go = dir.filePath(QStringLiteral("go"));
        // Here $0 is the go path, as no "sh" placeholder is passed; the loop keeps the program
        // alive while the first lines are checked.
        ProcessRequest req = request(QStringLiteral("/bin/sh"),
                                     {"-c",
                                      "printf 'Opening\\n45%%\\r100%%\\r'; while [ ! -e \"$0\" ]; do sleep 0.01; done;"
                                      " printf '\\nFile download complete\\ntail'",
                                      go});
        QStringList lines;
        req.onOutputLine = [&](const QString& line) { lines << line; };
        Run run(std::move(req));
        // Three lines while the program still waits prove they are delivered as printed, with a
        // lone carriage return ending a line.
        QVERIFY(QTest::qWaitFor([&] { return lines.size() == 3; }, 10000));
        QCOMPARE(lines, (QStringList{"Opening", "45%", "100%"}));
        QVERIFY(!run.result);
        QVERIFY(procEntryExists(run.handle->processId()));

        TestEnvironment::writeAll(go, "");
        QVERIFY(run.wait());
        // The "\n" after the held "\r" ends no empty line; the unterminated tail comes last.
        QCOMPARE(lines, (QStringList{"Opening", "45%", "100%", "File download complete", "tail"}));
        // The captured bytes keep every carriage return as written; only the line callback splits
        // them.
        QCOMPARE(run.result->standardOutput, QByteArray("Opening\n45%\r100%\r\nFile download complete\ntail"));
    }

    void lineEnds_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<ProcessRequest::Channels>("channels");
        QTest::addColumn<QStringList>("lines");
        using C = ProcessRequest::Channels;
        // The rows below show that CR LF ends a single line, a lone CR also ends a line, and empty
        // lines survive, as 'a\n\nb\r\n\r\n' gives a, "", b, "".
        QTest::newRow("line feeds") << "printf 'a\\nb\\n'" << C::Separate << QStringList{"a", "b"};
        QTest::newRow("CR LF") << "printf 'a\\r\\nb\\r\\n'" << C::Separate << QStringList{"a", "b"};
        QTest::newRow("progress redrawn in place")
            << "printf '10%%\\r45%%\\r100%%\\rdone\\n'" << C::Separate << QStringList{"10%", "45%", "100%", "done"};
        QTest::newRow("empty lines kept") << "printf 'a\\n\\nb\\r\\n\\r\\n'" << C::Separate << QStringList{"a", "", "b", ""};
        QTest::newRow("no output") << "true" << C::Separate << QStringList{};
        // The line callback substitutes U+FFFD for an invalid byte, while outputText in
        // invalidUtf8DecodesToEmptyText gives empty text.
        QTest::newRow("invalid UTF-8 still a line") << "printf 'ok\\377\\n'" << C::Separate << QStringList{u"ok\uFFFD"_qs};
        QTest::newRow("standard error is not standard output")
            << "echo one; echo two >&2" << C::Separate << QStringList{"one"};
        QTest::newRow("merged output, in the order written")
            << "echo one; echo two >&2; printf three" << C::Merged << QStringList{"one", "two", "three"};
    }

    void lineEnds()
    {
        QFETCH(QString, script);
        QFETCH(ProcessRequest::Channels, channels);
        ProcessRequest req = request(QStringLiteral("/bin/sh"), {"-c", script}, channels);
        QStringList lines;
        // This turns false if any line arrives after the result is set, so it proves every line
        // came before the completion.
        bool linesBeforeCompletion = true;
        std::optional<ProcessResult> result;
        req.onOutputLine = [&](const QString& line) {
            linesBeforeCompletion = linesBeforeCompletion && !result;
            lines << line;
        };
        ProcessRunner::run(std::move(req), nullptr, [&](const ProcessResult& r) { result = r; });
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        QVERIFY(result->succeeded());
        QTEST(lines, "lines");
        QVERIFY(linesBeforeCompletion);
    }

    // A screen that goes away hears no more lines, even when it goes from inside one.
    void noLinesOnceTheOwnerIsGone()
    {
        auto* owner = new QObject;
        QStringList lines;
        ProcessRequest req = request(QStringLiteral("/bin/sh"), {"-c", "echo one; echo two; sleep 60"});
        // LetFinish keeps the program running after the owner goes, so only the time-out ends it.
        req.onContextGone = ProcessRequest::OnContextGone::LetFinish;
        req.timeout = 1s;
        // The owner is deleted inside the first line's call; the "two" that follows must never
        // reach this lambda.
        req.onOutputLine = [&](const QString& line) {
            lines << line;
            delete owner;
            owner = nullptr;
        };
        QPointer<ProcessRunner> handle = ProcessRunner::run(std::move(req), owner, [](const ProcessResult&) {});
        const qint64 group = handle ? handle->processId() : 0;
        const auto endGroup = qScopeGuard([group] { QVERIFY(endProcessGroup(group)); });
        QVERIFY(QTest::qWaitFor([&] { return !lines.isEmpty(); }, 10000));
        // The program sleeps 60 s, so advancing past the 1 s time-out ends the run and lets the
        // runner go.
        Clock::advance(1s);
        QTRY_VERIFY_WITH_TIMEOUT(handle.isNull(), 10000);
        QCOMPARE(lines, QStringList{"one"});
    }

    void environmentIsAddedToTheInheritedOne()
    {
        // HOME comes from the inherited environment, and the added value passes through unchanged
        // despite its space and semicolon.
        ProcessRequest req = request(QStringLiteral("/bin/sh"), {"-c", "printf '%s|%s' \"$TU_ADDED\" \"$HOME\""});
        req.environment.insert(QStringLiteral("TU_ADDED"), QStringLiteral("a b;c"));
        Run run(std::move(req));
        QVERIFY(run.wait());
        QCOMPARE(run.result->outputText(), QStringLiteral("a b;c|") + qEnvironmentVariable("HOME"));
    }

    // Whatever a program prints, the run holds its head, its tail and one unfinished line;
    // every line still passes through onOutputLine.
    void outputIsBounded_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<ProcessRequest::Channels>("channels");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("onError");
        using C = ProcessRequest::Channels;
        // Each line is 39 characters of text plus 60 dots, 99 bytes plus its newline, so 80000
        // lines make 8000000 bytes; the accented line counts 2 bytes per é.
        const QString ascii = QStringLiteral("line of a tool that prints without end ") + QString(60, u'.');
        const QString accented = QStringLiteral("line of a tool that prints without end ") + QString(60, u'é');
        // 80 000 lines of 100 bytes: 8 MB.
        const QString print = QStringLiteral("yes '%1' | head -n %2");
        const qsizetype standard = ProcessRequest::kDefaultCaptureLimit;
        QTest::newRow("line feeds") << print.arg(ascii).arg(80000) << C::Merged << standard << ascii << 80000 << false;
        // tr swaps every newline for a carriage return, so lines end only with CR.
        QTest::newRow("carriage returns only") << print.arg(ascii).arg(80000) + " | tr '\\n' '\\r'" << C::Merged
                                               << standard << ascii << 80000 << false;
        // With separate streams, error output reaches no line callback, so seen must stay 0 and
        // the capture is in standardError.
        QTest::newRow("standard error") << print.arg(ascii).arg(80000) + " >&2" << C::Separate << standard << ascii
                                        << 80000 << true;
        // A 1001-byte limit keeps a capture cut that may fall inside a two-byte character.
        QTest::newRow("cut inside a character") << print.arg(accented).arg(100) << C::Separate << qsizetype(1001)
                                                << accented << 100 << false;
    }

    void outputIsBounded()
    {
        QFETCH(QString, script);
        QFETCH(ProcessRequest::Channels, channels);
        QFETCH(qsizetype, limit);
        QFETCH(QString, line);
        QFETCH(int, count);
        QFETCH(bool, onError);
        ProcessRequest req = request(QStringLiteral("/bin/sh"), {"-c", script}, channels);
        req.captureLimit = limit;
        int seen = 0;
        bool allAsPrinted = true;
        qsizetype mostRetained = 0;
        QPointer<ProcessRunner> handle;
        req.onOutputLine = [&](const QString& printed) {
            ++seen;
            allAsPrinted = allAsPrinted && printed == line;
            // retainedBytes is sampled at each line to find the largest amount held while the run
            // was going.
            mostRetained = std::max(mostRetained, handle ? handle->retainedBytes() : 0);
        };
        std::optional<ProcessResult> result;
        handle = ProcessRunner::run(std::move(req), nullptr, [&](const ProcessResult& r) { result = r; });
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
        QVERIFY(result->succeeded());
        QCOMPARE(seen, onError ? 0 : count);
        QVERIFY(allAsPrinted);
        // One read is at most a pipe's worth; the capture trims once it holds twice its limit.
        QVERIFY2(mostRetained <= 3 * limit + 256 * 1024, qPrintable(QString::number(mostRetained)));

        const QByteArray kept = onError ? result->standardError : result->standardOutput;
        const qint64 leftOut = onError ? result->errorBytesLeftOut : result->outputBytesLeftOut;
        // The capture marks its cut with this text, giving the number of bytes dropped.
        const QByteArray marker = "\n[" + QByteArray::number(leftOut) + " bytes left out]\n";
        QVERIFY2(kept.size() <= limit + marker.size(), qPrintable(QString::number(kept.size())));
        QVERIFY(kept.contains(marker));
        // Kept bytes minus the marker plus those left out must equal everything printed: for the
        // ascii rows 80000 × 100 = 8000000.
        QCOMPARE(kept.size() - marker.size() + leftOut, qint64(count) * (line.toUtf8().size() + 1));
        // Head and tail are cut at character boundaries: the text is still UTF-8.
        const QString text = ProcessResult::decodeUtf8(kept);
        QVERIFY2(text.startsWith(line), qPrintable(text.left(300)));
        // The tr row ends its last line with a carriage return; every other row ends it with a
        // newline.
        QVERIFY(text.endsWith(line + (script.contains(QLatin1String("tr '")) ? u'\r' : u'\n')));
    }

    void invalidUtf8DecodesToEmptyText()
    {
        // printf turns the escape into one invalid byte, so the raw output is not valid UTF-8.
        Run run(request(QStringLiteral("/usr/bin/printf"), {"ok\\377"}));
        QVERIFY(run.wait());
        QCOMPARE(run.result->standardOutput, QByteArray("ok\xff"));
        // outputText gives empty text for invalid UTF-8 instead of substituting characters, unlike
        // the line callback.
        QCOMPARE(run.result->outputText(), QString());
        QCOMPARE(ProcessResult::decodeUtf8("Gr\xc3\xbc\xc3\x9f" "e\n"), QStringLiteral("Grüße\n"));
    }
};

// Runs under a QCoreApplication, whose event loop drives the runners' completions.
QTEST_GUILESS_MAIN(TestProcessRunner)
#include "tst_processrunner.moc"
