#include "platform/ProcessRunner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

Q_DECLARE_METATYPE(ProcessRequest::Channels)
Q_DECLARE_METATYPE(ProcessResult::Outcome)

namespace {

// A process that is gone has no /proc entry; one that ended but was never reaped is a
// zombie ("Z") there. Either way it no longer runs.
bool processIsGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

bool procEntryExists(qint64 pid)
{
    return QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

struct Run
{
    std::optional<ProcessResult> result;
    QPointer<ProcessRunner> handle;
    bool calledInsideRun = false;
    bool returned = false;

    explicit Run(ProcessRequest request, QObject* context = nullptr)
    {
        handle = ProcessRunner::run(std::move(request), context, [this](const ProcessResult& r) {
            calledInsideRun = !returned;
            result = r;
        });
        returned = true;
    }
    bool wait(int ms = 10000) { return QTest::qWaitFor([this] { return result.has_value(); }, ms); }
};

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
    void outcomes_data()
    {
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
        QTest::newRow("exit 0") << QStringLiteral("/bin/echo") << QStringList{"hello"} << C::Separate << O::Exited
                                << 0 << QByteArray("hello\n") << QByteArray();
        QTest::newRow("exit 3, streams apart")
            << sh << QStringList{"-c", "echo out; echo err >&2; exit 3"} << C::Separate << O::Exited << 3
            << QByteArray("out\n") << QByteArray("err\n");
        QTest::newRow("merged, in the order written")
            << sh << QStringList{"-c", "echo one; echo two >&2; echo three"} << C::Merged << O::Exited << 0
            << QByteArray("one\ntwo\nthree\n") << QByteArray();
        QTest::newRow("only stderr") << sh << QStringList{"-c", "echo oops >&2"} << C::Separate << O::Exited << 0
                                     << QByteArray() << QByteArray("oops\n");
        QTest::newRow("ended by a signal") << sh << QStringList{"-c", "kill -TERM $$"} << C::Separate << O::Crashed
                                           << -1 << QByteArray() << QByteArray();
        QTest::newRow("missing program") << QStringLiteral("/nonexistent/tool") << QStringList{} << C::Separate
                                         << O::FailedToStart << -1 << QByteArray() << QByteArray();
        QTest::newRow("not executable") << QStringLiteral("/etc/hostname") << QStringList{} << C::Separate
                                        << O::FailedToStart << -1 << QByteArray() << QByteArray();
        QTest::newRow("input is empty, never waits") << QStringLiteral("/bin/cat") << QStringList{} << C::Separate
                                                     << O::Exited << 0 << QByteArray() << QByteArray();
    }

    void outcomes()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(ProcessRequest::Channels, channels);
        QFETCH(ProcessResult::Outcome, outcome);

        Run run(request(program, arguments, channels));
        QVERIFY(run.wait());
        QVERIFY2(!run.calledInsideRun, "the completion must come from the event loop");
        const ProcessResult& r = *run.result;
        QCOMPARE(r.outcome, outcome);
        if (outcome == ProcessResult::Outcome::Exited)
            QTEST(r.exitCode, "exitCode");
        QTEST(r.standardOutput, "out");
        QTEST(r.standardError, "err");
        QCOMPARE(r.succeeded(), outcome == ProcessResult::Outcome::Exited && r.exitCode == 0);
        if (outcome == ProcessResult::Outcome::FailedToStart)
            QVERIFY(!r.errorString.isEmpty());
        else
            QVERIFY2(!procEntryExists(r.processId), "the child must be reaped before the completion");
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
        QStringList printfArgs{QStringLiteral("%s\\0")};
        printfArgs += arguments;

        Run run(request(QStringLiteral("/usr/bin/printf"), printfArgs));
        QVERIFY(run.wait());
        QVERIFY(run.result->succeeded());
        QStringList received = run.result->outputText().split(QChar(u'\0'));
        QCOMPARE(received.takeLast(), QString());
        QCOMPARE(received, arguments);
        QVERIFY(!QFile::exists(canary));
    }

    void timeOutKillsTheProgramAndWhatItStarted()
    {
        // The shell prints its background child's id, then waits forever.
        ProcessRequest req = request(QStringLiteral("/bin/sh"), {"-c", "sleep 60 & echo $!; wait"});
        req.timeout = std::chrono::milliseconds(300);
        QElapsedTimer clock;
        clock.start();
        Run run(std::move(req));
        QVERIFY(run.wait());
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(run.result->outcome, ProcessResult::Outcome::TimedOut);
        QVERIFY(!run.result->succeeded());
        QVERIFY(!procEntryExists(run.result->processId));
        bool ok = false;
        const qint64 grandchild = run.result->outputText().trimmed().toLongLong(&ok);
        QVERIFY(ok);
        QTRY_VERIFY_WITH_TIMEOUT(processIsGone(grandchild), 5000);
    }

    void cancelKillsAndReports()
    {
        Run run(request(QStringLiteral("/bin/sleep"), {"60"}));
        QVERIFY(run.handle);
        QTest::qWait(50);
        run.handle->cancel();
        QVERIFY(run.wait());
        QCOMPARE(run.result->outcome, ProcessResult::Outcome::Cancelled);
        QVERIFY(!procEntryExists(run.result->processId));
    }

    void ownerGoneKillsAndNeverCalls()
    {
        auto* owner = new QObject;
        bool called = false;
        QPointer<ProcessRunner> handle = ProcessRunner::run(request(QStringLiteral("/bin/sleep"), {"60"}), owner,
                                                            [&](const ProcessResult&) { called = true; });
        QVERIFY(handle);
        const qint64 pid = handle->processId();
        QVERIFY(pid > 0);
        QVERIFY(procEntryExists(pid));
        delete owner;
        QTRY_VERIFY_WITH_TIMEOUT(handle.isNull(), 5000);
        QVERIFY(!called);
        QVERIFY(!procEntryExists(pid));
    }

    void environmentIsAddedToTheInheritedOne()
    {
        ProcessRequest req = request(QStringLiteral("/bin/sh"), {"-c", "printf '%s|%s' \"$TU_ADDED\" \"$HOME\""});
        req.environment.insert(QStringLiteral("TU_ADDED"), QStringLiteral("a b;c"));
        Run run(std::move(req));
        QVERIFY(run.wait());
        QCOMPARE(run.result->outputText(), QStringLiteral("a b;c|") + qEnvironmentVariable("HOME"));
    }

    void largeOutputArrivesWhole()
    {
        Run run(request(QStringLiteral("/usr/bin/head"), {"-c", "1048576", "/dev/zero"}));
        QVERIFY(run.wait());
        QVERIFY(run.result->succeeded());
        QCOMPARE(run.result->standardOutput.size(), 1048576);
    }

    void invalidUtf8DecodesToEmptyText()
    {
        Run run(request(QStringLiteral("/usr/bin/printf"), {"ok\\377"}));
        QVERIFY(run.wait());
        QCOMPARE(run.result->standardOutput, QByteArray("ok\xff"));
        QCOMPARE(run.result->outputText(), QString());
        QCOMPARE(ProcessResult::decodeUtf8("Gr\xc3\xbc\xc3\x9f" "e\n"), QStringLiteral("Grüße\n"));
    }
};

QTEST_GUILESS_MAIN(TestProcessRunner)
#include "tst_processrunner.moc"
