#pragma once

// The rows of the history page: a copy of the user's audit history taken when the model is
// told the records changed, so a list replaced behind the table's back is never read past
// its end and a cell never shows another row's text.

#include "TUModels/AuditHistoryRecords.h"

#include <QAbstractTableModel>
#include <QLocale>

class AuditHistoryTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { date, code, description, transmitterAndFirmware, columnCount_ };

    explicit AuditHistoryTableModel(QObject* parent = nullptr);

    // The column identifiers that sort descriptors name, in column order.
    static QString columnIdentifier(int column);

    // Takes AuditHistory afresh (a model reset); call on the GUI thread whenever the list
    // was replaced.
    void reloadRecords();
    const QList<StructAuditHistory>& records() const { return m_rows; }

    // "MM/dd/yyyy hh:mm:ss" and the locale's AM/PM marker, from the first 19 characters of
    // the stored text read as a wall-clock time (no time zone is involved, so a time that
    // the local zone skips still shows as stored). A text that does not read that way is
    // shown as it stands; no date shows "".
    static QString dateCellText(const std::optional<QString>& auditDate, const QLocale& locale = QLocale());

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Sorts AuditHistory itself by the column's field (texts by character code, the code as
    // a number, no date or text before any text; rows that compare equal keep their order),
    // then reloads. Whatever reads the list afterwards sees that order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QString cellText(const StructAuditHistory& row, int column) const;
    QList<StructAuditHistory> m_rows;
};
