#pragma once

// The history page: the signed-in user's audit records in a table of four sortable columns.

#include <QPointer>
#include <QWidget>

class AuditHistoryTableModel;
class QHeaderView;
class QPushButton;
class QTableView;

class TessalineViewHistoryController : public QWidget
{
    Q_OBJECT
public:
    explicit TessalineViewHistoryController(QWidget* parent = nullptr);

    QPointer<QHeaderView> tableViewHeader;
    QPointer<QTableView> auditHistoryTable;
    QPointer<QPushButton> okButton;
    AuditHistoryTableModel* model() const { return m_model; }

    void okBtnClicked();
    // Reads the history again; the table resets when the new list has arrived.
    void refresh();

    static constexpr int kRowHeight = 200;

private:
    void viewDidLoad();
    AuditHistoryTableModel* m_model = nullptr;
};
