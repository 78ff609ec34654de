/*
 * Keeps a head and a sliding tail of streamed lines: the head fills until its line or character
 * limit, then every later line enters the tail, which sheds its oldest lines, and text marks the
 * cut with the total count.
 */
#include "TUHelpers/Logger/LineExcerpt.h"

#include <algorithm>

LineExcerpt::LineExcerpt(qint64 count)
    : m_count(std::max<qint64>(count, 1))
{
}

void LineExcerpt::add(const QString& line)
{
    if (line.isEmpty())
        return;
    ++m_lines;
    const QString kept = line.size() > kLineChars ? line.left(kLineChars) + QChar(0x2026) : line;
    // Once one line misses the head, the head stays closed, so lines keep their order.
    if (!m_headClosed) {
        if (qint64(m_head.size()) < m_count && m_headChars + kept.size() <= kSideChars) {
            m_head.append(kept);
            m_headChars += kept.size();
            return;
        }
        m_headClosed = true;
    }
    m_tail.push_back(kept);
    m_tailChars += kept.size();
    // The newest line always stays, even past kSideChars.
    while (m_tail.size() > 1 && (qint64(m_tail.size()) > m_count + 1 || m_tailChars > kSideChars)) {
        m_tailChars -= m_tail.front().size();
        m_tail.pop_front();
    }
}

QString LineExcerpt::text() const
{
    QStringList tail(m_tail.begin(), m_tail.end());
    // With count 2, four lines join plainly; a fifth, though kept, brings the marker.
    if (m_lines <= 2 * m_count && keptEveryLine())
        return (m_head + tail).join(QLatin1Char('\n'));
    return m_head.join(QLatin1Char('\n')) + QStringLiteral("...\n") + QStringLiteral("...FullTxLogOutput total line count = ")
        + QString::number(m_lines) + QStringLiteral("\n\n") + tail.join(QLatin1Char('\n')) + QStringLiteral("...\n");
}
