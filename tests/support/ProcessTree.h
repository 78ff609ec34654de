#pragma once

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>

#include <sys/types.h>

namespace ProcessTree {

// The parent of `pid` as /proc tells it, or 0 when it is gone.
inline pid_t parentOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "pid (command) S ppid ...": the command may hold spaces and parentheses of its own.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? pid_t(fields.at(1).toLongLong()) : 0;
}

// Every process that `root` started and that still runs, and those they started in turn.
inline QList<pid_t> descendants(pid_t root)
{
    QHash<pid_t, QList<pid_t>> children;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const pid_t pid = pid_t(name.toInt(&isPid));
        if (isPid)
            children[parentOf(pid)].append(pid);
    }
    QList<pid_t> found;
    QList<pid_t> pending{root};
    while (!pending.isEmpty())
        for (const pid_t child : children.value(pending.takeFirst())) {
            found.append(child);
            pending.append(child);
        }
    return found;
}

} // namespace ProcessTree
