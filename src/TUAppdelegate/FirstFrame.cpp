#include "TUAppdelegate/FirstFrame.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <vector>

namespace {

// Qt paints a widget window and flushes it to the window system while it handles the
// window's first expose; what is queued from there runs once that is done. (The top-level
// widget itself may get no paint event at all when its content covers it.)
class ExposeWatcher : public QObject
{
public:
    explicit ExposeWatcher(QWidget* window) : QObject(window)
    {
        // The native window exists from here on; show() would make it anyway.
        window->winId();
        window->windowHandle()->installEventFilter(this);
    }

    void add(std::function<void()> then) { m_pending.push_back(std::move(then)); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            runQueued();
        }
        return false;
    }

private:
    void runQueued()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                std::vector<std::function<void()>> pending = std::move(m_pending);
                deleteLater();
                for (auto& then : pending)
                    then();
            },
            Qt::QueuedConnection);
    }

    std::vector<std::function<void()>> m_pending;
};

} // namespace

namespace FirstFrame {

void whenPainted(QWidget* window, std::function<void()> then)
{
    ExposeWatcher* watcher = nullptr;
    for (QObject* child : window->children())
        if (!watcher)
            watcher = dynamic_cast<ExposeWatcher*>(child);
    if (!watcher)
        watcher = new ExposeWatcher(window);
    watcher->add(std::move(then));
}

void reportWhenRequested(QWidget* window)
{
    if (!qEnvironmentVariableIsSet("TESSALINE_REPORT_FIRST_FRAME"))
        return;
    whenPainted(window, [] {
        std::puts("first frame");
        std::fflush(stdout);
    });
}

} // namespace FirstFrame
