#pragma once

// The history page: the signed-in user's audit records in a table of four sortable columns that
// share the page's width, each row as tall as its text.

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
    // Reads the history again. The table resets whenever a read of the history has stored a
    // new list (this page's or another's), sorted as the user last sorted it.
    void refresh();

private:
    void showRecords();
    void viewDidLoad();
    AuditHistoryTableModel* m_model = nullptr;
    // Reads that stored a new list while the page was shown.
    quint64 m_listsStored = 0;
    // A failed read was told on this visit.
    bool m_failureTold = false;
};
