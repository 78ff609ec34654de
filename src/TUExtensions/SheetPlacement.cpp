/*
 * Attaches to a dialog a child object that watches its events and those of its parent's window,
 * and moves the dialog over that window each time either is shown or resized, or the window moves.
 * keepOverWindow looks for an existing placer by object name, so a second call adds none, and the
 * placer, a child of the dialog, is deleted with it.
 */
#include "TUExtensions/SheetPlacement.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>

namespace {

const QString kName = QStringLiteral("sheetPlacement");

class Placer : public QObject
{
public:
    explicit Placer(QDialog* sheet) : QObject(sheet), m_sheet(sheet)
    {
        setObjectName(kName);
        sheet->installEventFilter(this);
        if (QWidget* parent = sheet->parentWidget()) {
            m_window = parent->window();
            m_window->installEventFilter(this);
        }
    }

    void place()
    {
        if (!m_sheet || !m_window || m_placing)
            return;
        m_placing = true;
        const QRect window = m_window->geometry();
        const QSize size = m_sheet->size();
        // For an 800×600 window and a 400×300 sheet: x = left + 200, y = top + 100; a sheet wider
        // or taller than the window is set at its left or top edge instead of going past it.
        const int x = window.x() + std::max(0, (window.width() - size.width()) / 2);
        const int y = window.y() + std::max(0, (window.height() - size.height()) / 3);
        m_sheet->move(x, y);
        m_placing = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::Move:
            // The sheet's own moves are ours; only the window's move it on.
            if (watched == m_sheet && event->type() == QEvent::Move)
                break;
            place();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QDialog> m_sheet;
    QPointer<QWidget> m_window;
    bool m_placing = false;
};

} // namespace

namespace SheetPlacement {

void keepOverWindow(QDialog* sheet)
{
    if (!sheet || sheet->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly))
        return;
    (new Placer(sheet))->place();
}

} // namespace SheetPlacement
