#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTest>

#include <csignal>

// The fields of /proc/<pid>/stat after the command, which may hold blanks and parentheses:
// the state first, then the parent, then the process group. Empty when the process is gone.
inline QList<QByteArray> processStatFields(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 ? QList<QByteArray>() : text.mid(close + 2).split(' ');
}

// Whether a process no longer runs: it has no /proc entry, or it ended and is a zombie ("Z")
// that nobody reaped yet.
inline bool processIsGone(qint64 pid)
{
    const QList<QByteArray> fields = processStatFields(pid);
    return fields.isEmpty() || fields.first() == "Z";
}

// The processes of process group `group` that still run (zombies left out).
inline QList<qint64> processesOfGroup(qint64 group)
{
    QList<qint64> members;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QList<QByteArray> fields = processStatFields(pid);
        if (fields.size() > 2 && fields.at(0) != "Z" && fields.at(2).toLongLong() == group)
            members.append(pid);
    }
    return members;
}

// A test's clean-up, whatever became of its checks: ends every process of process group
// `group` with SIGKILL (ProcessRunner starts each program as the leader of a group of its own,
// which holds what the program starts) and waits until none of them runs. False when one
// still runs after `timeoutMs`.
inline bool endProcessGroup(qint64 group, int timeoutMs = 20000)
{
    if (group <= 1)
        return true;
    ::kill(pid_t(-group), SIGKILL);
    // The leader is the test's own child: QProcess reaps it from the event loop.
    return QTest::qWaitFor([group] { return processesOfGroup(group).isEmpty(); }, timeoutMs);
}
