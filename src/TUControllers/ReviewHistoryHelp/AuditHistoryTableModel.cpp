/*
 * Shows a copy of the global AuditHistory as a flat four-column table of date, code, description
 * and transmitter/firmware. Cells give text for display and tooltip, and headers give a title or a
 * column identifier. Sorting reorders the global list itself and then copies it again through
 * reloadRecords, which the history page also calls after a fetch.
 */
#include "TUControllers/ReviewHistoryHelp/AuditHistoryTableModel.h"

#include <QDate>
#include <QTime>

#include <algorithm>

namespace {

// headerData indexes this array by section, bounded by columnCount_.
const char* const kTitles[] = {"Date", "Code", "Description", "Transmitter / Firmware"};

// None sorts before every text; texts compare by character code, case-sensitive.
int compareTexts(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (!a || !b)
        return int(bool(a)) - int(bool(b));
    return QString::compare(*a, *b, Qt::CaseSensitive);
}

int compareRows(const StructAuditHistory& a, const StructAuditHistory& b, int column)
{
    switch (column) {
    case AuditHistoryTableModel::date:
        return compareTexts(a.AuditDate, b.AuditDate);
    case AuditHistoryTableModel::code:
        // The comparison is three-way and uses no subtraction, so codes far apart cannot overflow.
        return a.ErrorCode < b.ErrorCode ? -1 : (a.ErrorCode > b.ErrorCode ? 1 : 0);
    case AuditHistoryTableModel::description:
        return compareTexts(a.FailureDescription, b.FailureDescription);
    default:
        // The column shows transmitter and firmware but sorts by the firmware alone.
        return compareTexts(a.FirmwareID, b.FirmwareID);
    }
}

} // namespace

// The model copies AuditHistory once here; later changes to the list appear only after
// reloadRecords.
AuditHistoryTableModel::AuditHistoryTableModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_rows(AuditHistory)
{
}

QString AuditHistoryTableModel::columnIdentifier(int column)
{
    return QStringLiteral("AutomaticTableColumnIdentifier.%1").arg(column);
}

void AuditHistoryTableModel::reloadRecords()
{
    beginResetModel();
    m_rows = AuditHistory;
    endResetModel();
}

QString AuditHistoryTableModel::dateCellText(const std::optional<QString>& auditDate, const QLocale& locale)
{
    if (!auditDate)
        return QString();
    // Only the first 19 characters are read, so fractional seconds or a zone after them are
    // dropped.
    const QString stored = auditDate->left(19);
    const QDate day = QDate::fromString(stored.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = stored.size() == 19 && stored.at(10) == u'T'
        ? QTime::fromString(stored.mid(11), QStringLiteral("HH:mm:ss"))
        : QTime();
    // A value without a valid day, a 'T' at position 10 and a valid time is shown exactly as
    // stored.
    if (!day.isValid() || !time.isValid())
        return *auditDate;
    // The 12-hour clock: 00:05 is 12:05 AM, 16:32 is 04:32 PM.
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    const QTime clock(hour12, time.minute(), time.second());
    const QString marker = time.hour() < 12 ? locale.amText() : locale.pmText();
    // The day always reads MM/dd/yyyy; only the AM and PM texts come from the locale. A time of
    // 16:32:07 shows as 04:32:07 PM.
    return locale.toString(day, QStringLiteral("MM/dd/yyyy")) + u' ' + locale.toString(clock, QStringLiteral("hh:mm:ss"))
        + u' ' + marker;
}

int AuditHistoryTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so any valid parent has no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int AuditHistoryTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QString AuditHistoryTableModel::cellText(const StructAuditHistory& row, int column) const
{
    switch (column) {
    case date:
        return dateCellText(row.AuditDate);
    case code:
        // Code 42 shows as "M42".
        return QStringLiteral("M") + QString::number(row.ErrorCode);
    case description:
        return row.FailureDescription.value_or(QString());
    default:
        return QString::number(row.TransmitterID) + QStringLiteral(" / ") + row.FirmwareID.value_or(QString());
    }
}

QVariant AuditHistoryTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size() || index.column() < 0
        || index.column() >= columnCount_)
        return {};
    // The tooltip repeats the cell's display text.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return cellText(m_rows.at(index.row()), index.column());
    return {};
}

QVariant AuditHistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount_)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kTitles[section]);
    // Column 2 gives "AutomaticTableColumnIdentifier.2".
    if (role == Qt::UserRole)
        return columnIdentifier(section);
    return {};
}

void AuditHistoryTableModel::sort(int column, Qt::SortOrder order)
{
    if (column >= 0 && column < columnCount_) {
        // The stable sort keeps the earlier order among rows with equal keys. A row with no value
        // comes first when ascending and last when descending.
        std::stable_sort(AuditHistory.begin(), AuditHistory.end(),
                         [column, order](const StructAuditHistory& a, const StructAuditHistory& b) {
                             const int c = compareRows(a, b, column);
                             return order == Qt::AscendingOrder ? c < 0 : c > 0;
                         });
    }
    // The model reloads even for a column out of range, when nothing was sorted.
    reloadRecords();
}
