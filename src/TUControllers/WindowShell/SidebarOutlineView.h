#pragma once

#include <QItemSelectionModel>
#include <QListView>

#include <functional>

// The sidebar's list. One row at a time is selected; rows are chosen by click or by
// keyboard, never by dragging across them.
class SidebarOutlineView : public QListView
{
    Q_OBJECT
public:
    explicit SidebarOutlineView(QWidget* parent = nullptr);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};

// A selection model that moves the selection only to a row its gate admits, however the
// move was asked for (click, arrow keys, typing a row's first letter, code). The current
// row moves first and is the one judged; the selection then follows it. A selection that
// would leave no row selected is ignored, so the current row stays selected.
class SidebarSelectionModel : public QItemSelectionModel
{
    Q_OBJECT
public:
    using Gate = std::function<bool(int row)>;

    SidebarSelectionModel(QAbstractItemModel* model, Gate gate, QObject* parent = nullptr);

    // The selected row, or -1 while none is.
    int selectedRow() const;

    using QItemSelectionModel::select;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;

private:
    Gate m_gate;
};
