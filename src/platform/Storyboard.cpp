#include "platform/Storyboard.h"

#include "platform/MainQueue.h"

#include <QHash>
#include <QWidget>

namespace {

QHash<QString, Storyboard::Factory>& scenes()
{
    static QHash<QString, Storyboard::Factory> registered;
    return registered;
}

} // namespace

void Storyboard::registerScene(const QString& identifier, Factory factory)
{
    Q_ASSERT_X(MainQueue::isMainThread(), "Storyboard::registerScene", "scenes belong to the GUI thread");
    scenes().insert(identifier, std::move(factory));
}

QWidget* Storyboard::instantiate(const QString& identifier, QWidget* parent)
{
    Q_ASSERT_X(MainQueue::isMainThread(), "Storyboard::instantiate", "screens belong to the GUI thread");
    const auto found = scenes().constFind(identifier);
    if (found == scenes().cend() || !*found)
        return nullptr;
    return (*found)(parent);
}
