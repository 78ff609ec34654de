#pragma once

#include <QString>
#include <QStringList>

#include <deque>

// The first and the last lines of a long output for the log, gathered one line at a time,
// so that an output of any size is shortened without ever being held whole: the first
// `count` lines and the last `count + 1`, each cut to kLineChars characters, and no more
// than kSideChars characters at either end.
//
// The text is all lines joined by line feeds when there are no more than 2 × count and
// every one was kept; otherwise the kept
// head, "...\n", "...FullTxLogOutput total line count = <n>\n\n", the kept tail and "...\n".
class LineExcerpt
{
public:
    static constexpr qsizetype kLineChars = 256;
    static constexpr qsizetype kSideChars = 4096;

    // A count below 1 keeps one line at each end.
    explicit LineExcerpt(qint64 count);

    // One line without its terminator; an empty line is not a line.
    void add(const QString& line);

    qint64 lineCount() const { return m_lines; }
    bool keptEveryLine() const { return m_lines == qint64(m_head.size() + m_tail.size()); }
    QString text() const;
    // Characters held: never more than twice kSideChars and a line.
    qsizetype retainedChars() const { return m_headChars + m_tailChars; }

private:
    qint64 m_count;
    qint64 m_lines = 0;
    QStringList m_head;
    qsizetype m_headChars = 0;
    bool m_headClosed = false;
    std::deque<QString> m_tail;
    qsizetype m_tailChars = 0;
};
