/*
 * Finds a process's descendants from /proc: maps each parent pid to its children by the stat
 * fields, then walks that map from the root.
 */
#pragma once

#include "ProcessGone.h"

#include <QDir>
#include <QHash>
#include <QList>

#include <sys/types.h>

namespace ProcessTree {

// Every process that `root` started and that still runs, and those they started in turn.
inline QList<pid_t> descendants(pid_t root)
{
    QHash<pid_t, QList<pid_t>> children;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const pid_t pid = pid_t(name.toInt(&isPid));
        // Non-numeric names and processes that ended meanwhile give no fields and are skipped.
        const QList<QByteArray> fields = isPid ? processStatFields(pid) : QList<QByteArray>();
        if (fields.size() > 1)
            children[pid_t(fields.at(1).toLongLong())].append(pid);
    }
    QList<pid_t> found;
    // Breadth first: children come before grandchildren, and the root itself is never in the
    // result.
    QList<pid_t> pending{root};
    while (!pending.isEmpty())
        for (const pid_t child : children.value(pending.takeFirst())) {
            found.append(child);
            pending.append(child);
        }
    return found;
}

} // namespace ProcessTree
