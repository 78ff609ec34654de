/*
 * Delivers named notifications to handlers held per observer, on the thread the center lives on.
 * Entries carry an id so an observer's destruction removes exactly the entries it registered. A
 * post from that thread runs the handlers at once, in the order they were added; from any other
 * thread it is queued there.
 */
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Built once and moved to the GUI thread, so queued posts and observer destruction are handled
    // there.
    static NotificationCenter* center = [] {
        auto* c = new NotificationCenter;
        if (auto* app = QCoreApplication::instance())
            c->moveToThread(app->thread());
        return c;
    }();
    return *center;
}

void NotificationCenter::addObserver(QObject* observer, const QString& name, Handler handler)
{
    Q_ASSERT(observer);
    // The observer list is the GUI thread's, as every handler runs there.
    Q_ASSERT_X(QThread::currentThread() == thread(), "NotificationCenter::addObserver", "call on the GUI thread");
    const quint64 id = m_nextId++;
    m_entries.push_back({id, observer, name, std::move(handler)});
    // Captures the entry's id, not the observer, so each registration of the same observer is
    // erased by its own connection; a direct connection erases it while the object is still being
    // destroyed.
    connect(observer, &QObject::destroyed, this, [this, id] {
        std::erase_if(m_entries, [id](const Entry& e) { return e.id == id; });
    }, Qt::DirectConnection);
}

void NotificationCenter::removeObserver(QObject* observer)
{
    std::erase_if(m_entries, [observer](const Entry& e) { return e.observer == observer; });
}

void NotificationCenter::removeObserver(QObject* observer, const QString& name)
{
    std::erase_if(m_entries, [&](const Entry& e) { return e.observer == observer && e.name == name; });
}

int NotificationCenter::observerCount(const QString& name) const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [&](const Entry& e) { return e.name == name && e.observer; }));
}

void NotificationCenter::post(const QString& name, const QVariant& object)
{
    const Notification note{name, object};
    if (QThread::currentThread() == thread()) {
        deliver(note);
        return;
    }
    // The note is copied into the queued call, so the caller's values need not outlive post().
    QMetaObject::invokeMethod(this, [this, note] { deliver(note); }, Qt::QueuedConnection);
}

void NotificationCenter::deliver(const Notification& note)
{
    // Handlers may add or remove observers while we deliver: work on the ids of a snapshot.
    std::vector<quint64> ids;
    for (const Entry& e : m_entries)
        if (e.name == note.name)
            ids.push_back(e.id);
    for (quint64 id : ids) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
        // An entry removed by an earlier handler in this delivery, or whose observer has gone, is
        // skipped.
        if (it == m_entries.end() || !it->observer)
            continue;
        // The handler is copied first because it may remove its own entry, which would destroy the
        // function while it runs.
        Handler handler = it->handler;
        handler(note);
    }
}
