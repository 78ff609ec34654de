/*
 * Turns a stream of downloaded pieces into periodic progress reports. The meter keeps, between
 * calls, the start time, piece count and byte total of the current interval; record adds each
 * piece and, on every kPiecesPerReport-th call after a report, measures the rate over the
 * interval, prints it, fills a report and starts a new interval. The static helpers format each
 * field.
 */
#include "TUControllers/Prerequisites/DownloadProgress.h"

#include "TUHelpers/StandardOutput.h"
#include "platform/Clock.h"

QVariantMap DownloadProgressReport::toVariantMap() const
{
    return {{QStringLiteral("transferRate"), transferRate},
            {QStringLiteral("percentDone"), percentDone},
            {QStringLiteral("eta"), eta}};
}

DownloadProgressMeter::DownloadProgressMeter() : m_intervalStartMs(Clock::monotonicMilliseconds()) {}

std::optional<DownloadProgressReport> DownloadProgressMeter::record(qint64 pieceBytes, qint64 written, qint64 expected)
{
    m_bytesInInterval += pieceBytes;
    if (m_pieceCount != kPiecesPerReport) {
        ++m_pieceCount;
        return std::nullopt;
    }
    const qint64 nowMs = Clock::monotonicMilliseconds();
    const double elapsedSeconds = double(nowMs - m_intervalStartMs) / 1000.0;
    // A zero elapsed time gives a rate of 0 rather than a division by zero.
    const double bytesPerSecond = elapsedSeconds > 0 ? double(m_bytesInInterval) / elapsedSeconds : 0.0;

    DownloadProgressReport report;
    // Bytes become bits: 250000 bytes in 2 s is 1,000,000 bps, which is not above the Mbps bound
    // and so reads "1000.0 Kbps".
    report.transferRate = elapsedSeconds > 0 ? rateText(bytesPerSecond * 8) : QString();
    if (!report.transferRate.isEmpty())
        StandardOutput::printLine(report.transferRate);
    report.percentDone = percentText(written, expected);
    // The percent is parsed back from its text, so 0% leaves the ETA empty.
    report.eta = etaText(report.percentDone.toLongLong(), expected - written, qint64(bytesPerSecond));

    m_intervalStartMs = nowMs;
    m_pieceCount = 1;
    m_bytesInInterval = 0;
    return report;
}

QString DownloadProgressMeter::rateText(double bitsPerSecond)
{
    if (bitsPerSecond > 1'000'000)
        return QString::asprintf("%.1f", bitsPerSecond / 1'000'000) + QStringLiteral(" Mbps");
    if (bitsPerSecond > 1'000)
        return QString::asprintf("%.1f", bitsPerSecond / 1'000) + QStringLiteral(" Kbps");
    if (bitsPerSecond > 0) {
        QString number = QString::number(bitsPerSecond, 'g', QLocale::FloatingPointShortest);
        // A whole number gets ".0", so 800 reads "800.0".
        if (!number.contains(QLatin1Char('.')) && !number.contains(QLatin1Char('e')))
            number += QStringLiteral(".0");
        return QStringLiteral("Transfer Rate: ") + number + QStringLiteral(" bps");
    }
    return {};
}

QString DownloadProgressMeter::percentText(qint64 written, qint64 expected)
{
    if (expected == 0)
        return QStringLiteral("0");
    // Integer division floors: 1 of 3 bytes gives "33".
    return QString::number(written * 100 / expected);
}

QString DownloadProgressMeter::etaText(qint64 percent, qint64 remainingBytes, qint64 wholeBytesPerSecond)
{
    if (percent <= 0 || wholeBytesPerSecond <= 0)
        return {};
    // 600000 bytes left at 5000 B/s is 120 s, "2 Minutes"; exactly 60 s stays "60 Seconds".
    const qint64 seconds = remainingBytes / wholeBytesPerSecond;
    if (seconds > 60)
        return QString::number(seconds / 60) + QStringLiteral(" Minutes");
    if (seconds >= 30)
        return QString::number(seconds) + QStringLiteral(" Seconds");
    return QStringLiteral("A few seconds");
}
