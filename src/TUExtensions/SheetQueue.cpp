#include "TUExtensions/SheetQueue.h"

#include "platform/MainQueue.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QPushButton>

#include <utility>

namespace {

const QString kName = QStringLiteral("sheetQueue");
// The property that marks a sheet opened with openGivingWay.
const char kGivesWay[] = "sheetQueueGivesWay";
// The property that marks a sheet closed with closeLeavingFocus.
const char kLeavesFocus[] = "sheetQueueLeavesFocus";

bool givesWay(const QObject* sheet)
{
    return sheet && sheet->property(kGivesWay).toBool();
}

bool canTakeFocus(const QWidget* widget, const QWidget* window)
{
    return widget && widget->window() == window && widget->isVisible() && widget->isEnabled()
        && widget->focusPolicy() != Qt::NoFocus;
}

QPushButton* defaultButton(QWidget* window)
{
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->isDefault() && canTakeFocus(button, window))
            return button;
    return nullptr;
}

// The sheets of one window: the one on show and those waiting behind it.
class Queue : public QObject
{
public:
    explicit Queue(QWidget* window) : QObject(window), m_window(window) { setObjectName(kName); }

    void add(QDialog* sheet)
    {
        closeThoseGivingWay();
        if (!m_shown && m_waiting.isEmpty() && !m_restoring)
            m_focusBefore = m_window->focusWidget();
        m_restoring = false;
        m_waiting.append(sheet);
        if (!m_shown && !m_advancing)
            showNext();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A hide that leaves the sheet visible is its window being minimised, not its end.
        if (watched == m_shown && event->type() == QEvent::Hide && !static_cast<QWidget*>(watched)->isVisible())
            sheetGone(watched);
        return QObject::eventFilter(watched, event);
    }

private:
    // Before a new sheet: the notices that give way go, shown or waiting.
    void closeThoseGivingWay()
    {
        QList<QPointer<QDialog>> closing;
        for (qsizetype i = m_waiting.size() - 1; i >= 0; --i)
            if (givesWay(m_waiting.at(i)))
                closing.append(m_waiting.takeAt(i));
        if (givesWay(m_shown))
            closing.prepend(static_cast<QDialog*>(m_shown));
        for (const QPointer<QDialog>& sheet : closing)
            if (sheet)
                sheet->done(QDialog::Rejected);
    }

    void showNext()
    {
        m_advancing = false;
        while (!m_waiting.isEmpty()) {
            QDialog* next = m_waiting.takeFirst();
            if (next) {
                present(next);
                return;
            }
        }
        // Those that waited went with their screens.
        restoreFocus();
    }

    void present(QDialog* sheet)
    {
        m_shown = sheet;
        sheet->installEventFilter(this);
        connect(sheet, &QObject::destroyed, this, [this, sheet] { sheetGone(sheet); });
        sheet->open();
        // Without this the keyboard stays with the window the sheet blocks, where every key is
        // lost, until the sheet is clicked.
        sheet->activateWindow();
    }

    void sheetGone(QObject* sheet)
    {
        if (!sheet || sheet != m_shown)
            return;
        sheet->removeEventFilter(this);
        disconnect(sheet, &QObject::destroyed, this, nullptr);
        m_shown = nullptr;
        // What comes next comes once the closing sheet has finished closing: its own finished
        // handlers may open more sheets, which then wait behind those already waiting.
        if (m_waiting.isEmpty() && sheet->property(kLeavesFocus).toBool()) {
            m_focusBefore.clear();
            MainQueue::async(this, [this] { activateWindow(); });
        } else if (m_waiting.isEmpty()) {
            m_restoring = true;
            MainQueue::async(this, [this] {
                if (std::exchange(m_restoring, false))
                    restoreFocus();
            });
        } else {
            m_advancing = true;
            MainQueue::async(this, [this] { showNext(); });
        }
    }

    void restoreFocus()
    {
        QWidget* target = m_focusBefore.data();
        if (!canTakeFocus(target, m_window))
            target = defaultButton(m_window);
        m_focusBefore.clear();
        if (!target)
            return;
        activateWindow();
        target->setFocus(Qt::OtherFocusReason);
    }

    // The keyboard back to the window, where no other window has taken it meanwhile.
    void activateWindow()
    {
        const QWidget* active = QApplication::activeWindow();
        if (!active || !active->isVisible())
            m_window->activateWindow();
    }

    QWidget* m_window;
    // The sheet on show, by address: it is compared again while it is being destroyed.
    QObject* m_shown = nullptr;
    QList<QPointer<QDialog>> m_waiting;
    QPointer<QWidget> m_focusBefore;
    bool m_advancing = false;  // the next waiting sheet is about to be shown
    bool m_restoring = false;  // the focus is about to go back to the window
};

} // namespace

namespace SheetQueue {

void open(QDialog* sheet)
{
    if (!sheet)
        return;
    QWidget* parent = sheet->parentWidget();
    if (!parent) {
        sheet->open();
        return;
    }
    QWidget* window = parent->window();
    auto* queue = static_cast<Queue*>(window->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly));
    if (!queue)
        queue = new Queue(window);
    queue->add(sheet);
}

void openGivingWay(QDialog* sheet)
{
    if (sheet)
        sheet->setProperty(kGivesWay, true);
    open(sheet);
}

void closeLeavingFocus(QDialog* sheet)
{
    if (!sheet)
        return;
    sheet->setProperty(kLeavesFocus, true);
    sheet->done(QDialog::Rejected);
}

} // namespace SheetQueue
