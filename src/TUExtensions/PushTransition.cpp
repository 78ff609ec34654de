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
    Push(QWidget* view, QPoint place, int offset)
        : AppTimer(view)
        , m_view(view)
        , m_place(place)
        , m_offset(offset)
        , m_start(Clock::monotonicMilliseconds())
    {
        setObjectName(QString::fromLatin1(kTransitionName));
        setInterval(std::chrono::milliseconds(kFrameMs));
        connect(this, &AppTimer::timeout, this, [this] { step(); });
        m_view->move(m_place + QPoint(m_offset, 0));
        start();
    }

    QPoint place() const { return m_place; }

    void finish()
    {
        stop();
        if (m_view) {
            m_view->move(m_place);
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
        if (!m_view || elapsed >= kDurationMs) {
            finish();
            return;
        }
        const qreal left = 1.0 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(qreal(elapsed) / kDurationMs);
        m_view->move(m_place + QPoint(int(m_offset * left), 0));
    }

    QPointer<QWidget> m_view;
    QPoint m_place;
    int m_offset;
    qint64 m_start;
};

Push* runningPush(const QWidget* view)
{
    for (Push* push : view->findChildren<Push*>(QString::fromLatin1(kTransitionName), Qt::FindDirectChildrenOnly))
        if (push->isActive())
            return push;
    return nullptr;
}

} // namespace

void push(QWidget* view, Direction direction)
{
    if (!view || view->isHidden())
        return;
    // A view just shown gets its place from the layout first.
    QWidget* parent = view->parentWidget();
    if (parent && parent->layout())
        parent->layout()->activate();
    const int width = parent ? parent->width() : view->width();
    if (width <= 0)
        return;
    QPoint place = view->pos();
    if (Push* running = runningPush(view)) {
        place = running->place();
        running->finish();
    }
    const int offset = direction == Direction::fromRight ? width : -width;
    new Push(view, place, offset);
}

bool isRunning(const QWidget* view)
{
    return view && runningPush(view);
}

} // namespace PushTransition
