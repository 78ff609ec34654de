#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

struct Notification
{
    QString name;
    QVariant object;
};

// Named notifications between screens. An observer is tied to a QObject and goes away
// with it. A post on the GUI thread is delivered at once, in the order observers were
// added; a post from another thread is queued to the GUI thread.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    void addObserver(QObject* observer, const QString& name, Handler handler);
    void removeObserver(QObject* observer);
    void removeObserver(QObject* observer, const QString& name);
    void post(const QString& name, const QVariant& object = {});

    int observerCount(const QString& name) const;

private:
    NotificationCenter() = default;
    void deliver(const Notification& note);

    struct Entry
    {
        quint64 id;
        QPointer<QObject> observer;
        QString name;
        Handler handler;
    };
    std::vector<Entry> m_entries;
    quint64 m_nextId = 1;
};
