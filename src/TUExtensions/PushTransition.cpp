#include "TUExtensions/PushTransition.h"

#include "platform/AppTimer.h"
#include "platform/Clock.h"

#include <QEasingCurve>
#include <QLayout>
#include <QPointer>
#include <QWidget>

namespace PushTransition {

namespace {

constexpr int kFrameMs = 16;
const char* const kTransitionName = "tuPushTransition";

// One push: the timer is the view's child, so it ends with the view.
class Push : public AppTimer
{
public:
    // From `place + from` to `place + to`; `deleteAtEnd` deletes the view when it arrives.
    Push(QWidget* view, QPoint place, QPoint from, QPoint to, int durationMs, bool deleteAtEnd,
         QEasingCurve::Type easing = QEasingCurve::OutCubic)
        : AppTimer(view)
        , m_view(view)
        , m_place(place)
        , m_from(from)
        , m_to(to)
        , m_durationMs(durationMs)
        , m_deleteAtEnd(deleteAtEnd)
        , m_easing(easing)
        , m_start(Clock::monotonicMilliseconds())
    {
        setObjectName(QString::fromLatin1(kTransitionName));
        setInterval(std::chrono::milliseconds(kFrameMs));
        connect(this, &AppTimer::timeout, this, [this] { step(); });
        m_view->move(m_place + m_from);
        start();
    }

    QPoint place() const { return m_place; }

    void finish()
    {
        stop();
        if (m_view && m_deleteAtEnd) {
            // Gone from the window now, though a nested event loop may delete it only later;
            // this timer, its child, goes with it.
            m_view->hide();
            m_view->deleteLater();
            return;
        }
        if (m_view) {
            m_view->move(m_place + m_to);
            // The layout may have moved the view's place meanwhile: it has the last word.
            if (QWidget* parent = m_view->parentWidget(); parent && parent->layout())
                parent->layout()->invalidate();
        }
        deleteLater();
    }

private:
    void step()
    {
        const qint64 elapsed = Clock::monotonicMilliseconds() - m_start;
        if (!m_view || elapsed >= m_durationMs) {
            finish();
            return;
        }
        const qreal done = QEasingCurve(m_easing).valueForProgress(qreal(elapsed) / m_durationMs);
        m_view->move(m_place + m_from + (m_to - m_from) * done);
    }

    QPointer<QWidget> m_view;
    QPoint m_place;
    QPoint m_from;
    QPoint m_to;
    int m_durationMs;
    bool m_deleteAtEnd;
    QEasingCurve::Type m_easing;
    qint64 m_start;
};

Push* runningPush(const QWidget* view)
{
    for (Push* push : view->findChildren<Push*>(QString::fromLatin1(kTransitionName), Qt::FindDirectChildrenOnly))
        if (push->isActive())
            return push;
    return nullptr;
}

// One width or height towards the side `direction` names, for a view in `parent`.
QPoint sideOffset(const QWidget* parent, const QWidget* view, Direction direction)
{
    const QSize size = parent ? parent->size() : view->size();
    switch (direction) {
    case Direction::fromRight: return {size.width(), 0};
    case Direction::fromLeft: return {-size.width(), 0};
    case Direction::fromTop: return {0, -size.height()};
    case Direction::fromBottom: return {0, size.height()};
    }
    return {};
}

} // namespace

void push(QWidget* view, Direction direction, int durationMs, QEasingCurve::Type easing)
{
    if (!view || view->isHidden())
        return;
    // A view just shown gets its place from the layout first.
    QWidget* parent = view->parentWidget();
    if (parent && parent->layout())
        parent->layout()->activate();
    const QPoint offset = sideOffset(parent, view, direction);
    if (offset.isNull())
        return;
    QPoint place = view->pos();
    if (Push* running = runningPush(view)) {
        place = running->place();
        running->finish();
    }
    new Push(view, place, offset, {}, durationMs, false, easing);
}

void pushOutAndDelete(QWidget* view, Direction direction, int durationMs)
{
    if (!view)
        return;
    const QPoint offset = sideOffset(view->parentWidget(), view, direction);
    new Push(view, view->pos(), {}, offset, durationMs, true);
}

bool isRunning(const QWidget* view)
{
    return view && runningPush(view);
}

} // namespace PushTransition
