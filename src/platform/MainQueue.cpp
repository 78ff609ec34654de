/*
 * Runs functions on a context object's thread through Qt's queued invocation, so a call whose
 * context is destroyed first is dropped. A delayed call starts its AppTimer on the context's own
 * thread.
 */
#include "platform/MainQueue.h"

#include "platform/AppTimer.h"

#include <QCoreApplication>
#include <QThread>

namespace MainQueue {

void async(QObject* context, std::function<void()> fn)
{
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void asyncAfter(int milliseconds, QObject* context, std::function<void()> fn)
{
    // Off that thread the timer is only set up after a queued hop, because a Qt timer is started
    // from its object's thread.
    if (QThread::currentThread() == context->thread()) {
        AppTimer::singleShot(std::chrono::milliseconds(milliseconds), context, std::move(fn));
        return;
    }
    QMetaObject::invokeMethod(context, [milliseconds, context, fn = std::move(fn)]() mutable {
        AppTimer::singleShot(std::chrono::milliseconds(milliseconds), context, std::move(fn));
    }, Qt::QueuedConnection);
}

bool isMainThread()
{
    auto* app = QCoreApplication::instance();
    // False while no QCoreApplication exists.
    return app && QThread::currentThread() == app->thread();
}

} // namespace MainQueue
