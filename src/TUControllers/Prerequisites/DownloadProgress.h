#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// One progress report of a download, as the screens show it: every value a text.
struct DownloadProgressReport
{
    QString transferRate;  // "12.3 Mbps", "100.0 Kbps", "Transfer Rate: 512.0 bps" or ""
    QString percentDone;   // whole percent in decimal digits
    QString eta;           // "3 Minutes", "45 Seconds", "A few seconds" or ""

    QVariantMap toVariantMap() const;
};

Q_DECLARE_METATYPE(DownloadProgressReport)

// Measures a running download on the app clock and makes a report on one written piece in
// twenty (the first report on the 21st piece). The rate covers the bytes of the last
// interval over that interval's duration, not the average since the start.
class DownloadProgressMeter
{
public:
    static constexpr int kPiecesPerReport = 20;

    DownloadProgressMeter();  // the first interval starts now

    // A piece of `pieceBytes` has been written; `written` bytes in all of `expected`
    // (-1 when the server announced no length). A report when one is due.
    std::optional<DownloadProgressReport> record(qint64 pieceBytes, qint64 written, qint64 expected);

    // The figures on their own. None of them divides by zero: a total of 0 is "0" percent,
    // an interval without elapsed time has no rate, and no rate or no progress has no eta.
    static QString rateText(double bitsPerSecond);
    static QString percentText(qint64 written, qint64 expected);
    static QString etaText(qint64 percent, qint64 remainingBytes, qint64 wholeBytesPerSecond);

private:
    qint64 m_intervalStartMs;
    qint64 m_bytesInInterval = 0;
    int m_pieceCount = 0;
};
