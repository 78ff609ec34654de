/*
 * Implements the sidebar list and its gated selection model. The view keeps one selected row,
 * allows no editing, and swallows mouse moves made with a button held, so a drag never sweeps the
 * selection across rows. The selection model works in two steps. setCurrentIndex moves the current
 * row only when the gate admits it, or when the row is already current or selected. select then
 * accepts a change only if the resulting selection lies wholly on that current row, so the gate is
 * consulted once and the selection follows the current row.
 */
#include "TUControllers/WindowShell/SidebarOutlineView.h"

#include <QMouseEvent>

SidebarOutlineView::SidebarOutlineView(QWidget* parent)
    : QListView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With tracking on, moves without a button held also reach mouseMoveEvent, which hands them on
    // to QListView.
    setMouseTracking(true);
}

void SidebarOutlineView::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging over the rows would select each row passed; only a click chooses a row.
    if (event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QListView::mouseMoveEvent(event);
}

SidebarSelectionModel::SidebarSelectionModel(QAbstractItemModel* model, Gate gate, QObject* parent)
    : QItemSelectionModel(model, parent)
    , m_gate(std::move(gate))
{
}

int SidebarSelectionModel::selectedRow() const
{
    const QModelIndexList rows = selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void SidebarSelectionModel::setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command)
{
    // An invalid index is ignored, so this method never leaves the model without a current row.
    if (!index.isValid())
        return;
    const int row = index.row();
    // The current or selected row skips the gate, so choosing it again never asks twice. For
    // example, with row 0 selected, a click on row 1 that the gate refuses leaves row 0 both
    // current and selected. A gate holding no function admits every row.
    const bool alreadyThere = row == selectedRow() || (currentIndex().isValid() && row == currentIndex().row());
    if (!alreadyThere && m_gate && !m_gate(row))
        return;
    QItemSelectionModel::setCurrentIndex(index, command);
}

void SidebarSelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    // NoUpdate changes nothing, so it passes straight through.
    if (command == QItemSelectionModel::NoUpdate) {
        QItemSelectionModel::select(selection, command);
        return;
    }
    // What would be selected afterwards.
    QItemSelection result;
    // Builds the would-be selection: start from the existing one unless Clear is set, then apply
    // Select, Deselect and Toggle in that order. ClearAndSelect of row 2 gives just row 2.
    if (!command.testFlag(QItemSelectionModel::Clear))
        result = this->selection();
    if (command.testFlag(QItemSelectionModel::Select))
        result.merge(selection, QItemSelectionModel::Select);
    if (command.testFlag(QItemSelectionModel::Deselect))
        result.merge(selection, QItemSelectionModel::Deselect);
    if (command.testFlag(QItemSelectionModel::Toggle))
        result.merge(selection, QItemSelectionModel::Toggle);
    const QModelIndexList indexes = result.indexes();
    // An empty result is ignored, so the current selection stays.
    if (indexes.isEmpty())
        return;
    // Only the current row, which the gate has admitted, may become the selection.
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    // One index off the current row rejects the whole command. With current row 1, ClearAndSelect
    // of row 3 returns here and row 1 stays selected.
    for (const QModelIndex& index : indexes) {
        if (index.row() != current)
            return;
    }
    QItemSelectionModel::select(selection, command);
}
