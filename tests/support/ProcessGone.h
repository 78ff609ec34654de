#pragma once

#include <QFile>
#include <QString>

// Whether a process no longer runs: it has no /proc entry, or it ended and is a zombie ("Z")
// that nobody reaped yet.
inline bool processIsGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}
