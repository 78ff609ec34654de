#include "platform/TestDriver.h"

#include "platform/Clock.h"
#include "platform/HttpSession.h"
#include "platform/NetworkReachability.h"
#include "platform/ProcessRunner.h"

#include <QAbstractAnimation>
#include <QAccessible>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <QWidget>

#include <chrono>

#ifdef TU_TEST_DRIVER
// The tests' window check (tests/support), compiled into builds with tests only.
#include "WindowCheck.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (sanitizer/allocator_interface.h, a header GCC does not
// ship).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

// Qt Gui's entry for a key from the platform, the one QTest's key clicks on a window use.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);
QT_END_NAMESPACE
#endif

namespace TestDriver {

#ifdef TU_TEST_DRIVER

namespace {

bool shown(const QWidget* widget)
{
    return widget->isVisible() && widget->window()->isVisible();
}

QString textOf(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (auto* edit = qobject_cast<const QTextEdit*>(widget))
        return edit->toPlainText();
    if (auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
        return edit->toPlainText();
    if (auto* box = qobject_cast<const QComboBox*>(widget))
        return box->currentText();
    if (auto* bar = qobject_cast<const QProgressBar*>(widget))
        return QString::number(bar->value());
    return widget->windowTitle();
}

QString plainButtonText(const QAbstractButton* button)
{
    return button->text().remove(QLatin1Char('&'));
}

// The widget of that name a user can see; a hidden one only when no other has the name.
// Two visible ones are a fault of the screen, not something to guess between.
QWidget* widgetNamed(const QString& name, QString* error)
{
    QWidget* hidden = nullptr;
    QWidget* visible = nullptr;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() != name)
            continue;
        if (!shown(widget)) {
            hidden = widget;
            continue;
        }
        if (visible) {
            *error = QStringLiteral("two visible widgets are named ") + name;
            return nullptr;
        }
        visible = widget;
    }
    if (!visible && !hidden)
        *error = QStringLiteral("no widget is named ") + name;
    return visible ? visible : hidden;
}

QJsonObject failure(const QString& error)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

QJsonObject state(QWidget* widget)
{
    QJsonObject answer{{QStringLiteral("ok"), true},
                       {QStringLiteral("visible"), shown(widget)},
                       {QStringLiteral("enabled"), widget->isEnabled()},
                       {QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className())},
                       {QStringLiteral("text"), textOf(widget)}};
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        answer.insert(QStringLiteral("checked"), button->isChecked());
    if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model())
        answer.insert(QStringLiteral("rows"), view->model()->rowCount());
    return answer;
}

QStringList labelTextsOf(const QWidget* window)
{
    QStringList texts;
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (shown(label) && !label->text().isEmpty())
            texts << textOf(label);
    return texts;
}

// A person cannot reach a control behind an open sheet or dialog, so neither can the driver:
// a test that clicked through one would pass where the user is stuck.
QString blockedBy(const QWidget* widget)
{
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == widget->window() || modal->isAncestorOf(widget))
        return {};
    return QStringLiteral("an open sheet (%1) stands in front of it").arg(labelTextsOf(modal).join(QStringLiteral(" | ")));
}

QJsonObject click(QAbstractButton* button)
{
    if (!shown(button) || !button->isEnabled())
        return failure(QStringLiteral("the button is hidden or disabled"));
    button->click();
    return {{QStringLiteral("ok"), true}};
}

// A button is found by its accessible name first (a choice's mark that carries its text
// only for assistive technology), then by its own text.
QJsonObject clickText(const QString& text)
{
    QList<QAbstractButton*> matches;
    QList<QAbstractButton*> named;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (!button || !shown(button))
            continue;
        if (button->accessibleName() == text)
            named.append(button);
        else if (plainButtonText(button) == text)
            matches.append(button);
    }
    if (!named.isEmpty())
        matches = named;
    if (matches.size() != 1)
        return failure(QStringLiteral("%1 visible buttons say \"%2\"").arg(matches.size()).arg(text));
    if (const QString blocked = blockedBy(matches.first()); !blocked.isEmpty())
        return failure(blocked);
    return click(matches.first());
}

QJsonObject setText(QWidget* widget, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
        emit edit->textEdited(text);
    } else if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
        edit->setPlainText(text);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        edit->setPlainText(text);
    } else {
        return failure(QStringLiteral("not a text field"));
    }
    return {{QStringLiteral("ok"), true}};
}

// Chooses the row of an item view that shows `text`, as a click on it would.
QJsonObject selectRow(QWidget* widget, const QString& text)
{
    auto* view = qobject_cast<QAbstractItemView*>(widget);
    if (!view || !view->model())
        return failure(QStringLiteral("not an item view"));
    const QModelIndexList found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, text, 1,
                                                       Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        return failure(QStringLiteral("no row shows ") + text);
    view->setCurrentIndex(found.first());
    emit view->clicked(found.first());
    return {{QStringLiteral("ok"), true}};
}

// Chooses the entry of a button's drop-down menu, as a user picking it would.
QJsonObject triggerMenu(QWidget* widget, const QString& text)
{
    auto* button = qobject_cast<QPushButton*>(widget);
    if (!button || !button->menu())
        return failure(QStringLiteral("not a button with a menu"));
    if (!shown(button) || !button->isEnabled())
        return failure(QStringLiteral("the button is hidden or disabled"));
    for (QAction* action : button->menu()->actions()) {
        if (action->text().remove(QLatin1Char('&')) == text && action->isEnabled()) {
            action->trigger();
            return {{QStringLiteral("ok"), true}};
        }
    }
    return failure(QStringLiteral("the menu has no entry ") + text);
}

QJsonObject visibleTexts()
{
    QJsonArray texts;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (!shown(widget))
            continue;
        if (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget)) {
            const QString text = textOf(widget);
            if (!text.isEmpty())
                texts.append(text);
        }
    }
    return {{QStringLiteral("ok"), true}, {QStringLiteral("texts"), texts}};
}

// The visible buttons with what a user sees of each: its text or accessible name, and its mark.
QJsonObject visibleButtons()
{
    QJsonArray buttons;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (!button || !shown(button))
            continue;
        buttons.append(QJsonObject{{QStringLiteral("text"), plainButtonText(button)},
                                   {QStringLiteral("accessibleName"), button->accessibleName()},
                                   {QStringLiteral("enabled"), button->isEnabled()},
                                   {QStringLiteral("checked"), button->isChecked()}});
    }
    return {{QStringLiteral("ok"), true}, {QStringLiteral("buttons"), buttons}};
}

// Waits, at most two seconds, for the slides of `window` that run on Qt's own animation timer
// (a page pushed into the detail pane), so that what is looked at is where it comes to rest.
void letSlidesEnd(QWidget* window)
{
    const auto moving = [window] {
        for (const QAbstractAnimation* animation : window->findChildren<QAbstractAnimation*>())
            if (animation->state() == QAbstractAnimation::Running)
                return true;
        return false;
    };
    QDeadlineTimer settled(2000);
    while (moving() && !settled.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

QJsonObject grab(const QString& path)
{
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                window = top;
    }
    if (!window)
        return failure(QStringLiteral("no window is shown"));
    letSlidesEnd(window);
    if (!window->grab().save(path, "PNG"))
        return failure(QStringLiteral("cannot write ") + path);
    return {{QStringLiteral("ok"), true}};
}

// The application's one window (sheets and menus are windows of their own over it).
QWidget* mainWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && !top->parentWidget() && top->isWindow()
            && (top->windowType() == Qt::Window || top->windowType() == Qt::Widget))
            return top;
    return nullptr;
}

// The window that takes the keyboard: the sheet on top, else the main window.
QWindow* keyboardWindow()
{
    if (QWindow* focused = QGuiApplication::focusWindow())
        return focused;
    // A desktop hands the keyboard back to the window beneath a sheet that closed; the
    // offscreen platform leaves no window active, so the driver does what the desktop does.
    QWidget* window = mainWindow();
    if (!window)
        return nullptr;
    window->activateWindow();
    QCoreApplication::processEvents();
    return QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : window->windowHandle();
}

// Keys by the names a test writes; each with the text a keyboard sends along.
struct NamedKey
{
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
};
constexpr NamedKey kKeys[] = {
    {"Tab", Qt::Key_Tab, Qt::NoModifier, "\t"},       {"Backtab", Qt::Key_Backtab, Qt::ShiftModifier, ""},
    {"Return", Qt::Key_Return, Qt::NoModifier, "\r"}, {"Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r"},
    {"Space", Qt::Key_Space, Qt::NoModifier, " "},    {"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b"},
    {"Up", Qt::Key_Up, Qt::NoModifier, ""},           {"Down", Qt::Key_Down, Qt::NoModifier, ""},
    {"Alt+F4", Qt::Key_F4, Qt::AltModifier, ""},
};

// One key pressed and let go, delivered as the platform delivers a real one (as QTest's key
// click on a window does): shortcuts first, then the focused widget of that window.
void sendKey(QWindow* window, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    qt_handleKeyEvent(window, QEvent::KeyPress, key, modifiers, text);
    qt_handleKeyEvent(window, QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::processEvents();
}

// {"key":"Tab"} presses a named key; {"text":"..."} types the text, one key a character.
QJsonObject key(const QJsonObject& request)
{
    QWindow* window = keyboardWindow();
    if (!window)
        return failure(QStringLiteral("no window has the keyboard"));
    const QString name = request.value(QStringLiteral("key")).toString();
    if (!name.isEmpty()) {
        for (const NamedKey& k : kKeys)
            if (name == QLatin1String(k.name)) {
                sendKey(window, k.key, k.modifiers, QString::fromLatin1(k.text));
                return {{QStringLiteral("ok"), true}};
            }
        return failure(QStringLiteral("no key is named ") + name);
    }
    for (const QChar c : request.value(QStringLiteral("text")).toString()) {
        const int code = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        sendKey(window, code, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
    }
    return {{QStringLiteral("ok"), true}};
}

// Whether the user can see which control has the focus: it looks otherwise without it.
bool focusShown(QWidget* widget)
{
    const QImage focused = widget->grab().toImage();
    widget->clearFocus();
    const QImage unfocused = widget->grab().toImage();
    widget->setFocus(Qt::OtherFocusReason);
    return focused != unfocused;
}

QString accessibleNameOf(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The widget that has the keyboard focus, as a user and a screen reader know it; with
// `withLook`, whether its focus shows (which takes the focus away and back).
QJsonObject focus(bool withLook)
{
    keyboardWindow();
    QWidget* widget = QApplication::focusWidget();
    if (!widget)
        return failure(QStringLiteral("no widget has the focus"));
    QJsonObject answer = state(widget);
    answer.insert(QStringLiteral("name"), widget->objectName());
    answer.insert(QStringLiteral("accessibleName"), accessibleNameOf(widget));
    answer.insert(QStringLiteral("sheet"), widget->window() != mainWindow());
    if (withLook)
        answer.insert(QStringLiteral("focusShown"), focusShown(widget));
    return answer;
}

// The window check of the tests, on the main window as it is now: its faults and its
// controls without a name.
QJsonObject windowCheck(const QString& step)
{
    QWidget* window = mainWindow();
    if (!window)
        return failure(QStringLiteral("no main window is shown"));
    letSlidesEnd(window);
    const QJsonArray faults = QJsonArray::fromStringList(WindowCheck::faults(window, step));
    const QJsonArray unnamed = QJsonArray::fromStringList(WindowCheck::unnamedControls(window, step));
    // The controls Tab visits, in order, each with its place in the window.
    QJsonArray chain;
    for (QWidget* control : WindowCheck::tabChain(window)) {
        const QRect at(control->mapTo(window, QPoint(0, 0)), control->size());
        chain.append(QJsonObject{{QStringLiteral("name"), accessibleNameOf(control)},
                                 {QStringLiteral("x"), at.x()},
                                 {QStringLiteral("y"), at.y()},
                                 {QStringLiteral("width"), at.width()},
                                 {QStringLiteral("height"), at.height()}});
    }
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("faults"), faults},
            {QStringLiteral("unnamed"), unnamed},
            {QStringLiteral("tabChain"), chain}};
}

// The bytes the application's allocations hold now, its threads' included: a sanitized
// build allocates through the sanitizer, which keeps its own count; glibc's arenas and its
// mapped blocks (large images) hold the rest.
QJsonObject heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    const qint64 bytes = qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 heap = ::mallinfo2();
    const qint64 bytes = qint64(heap.uordblks + heap.hblkhd);
#endif
    return {{QStringLiteral("ok"), true}, {QStringLiteral("bytes"), bytes}};
}

QJsonObject answer(const QJsonObject& request)
{
    const QString op = request.value(QStringLiteral("op")).toString();
    const QString name = request.value(QStringLiteral("name")).toString();
    const QString text = request.value(QStringLiteral("text")).toString();
    if (op == u"clickText")
        return clickText(text);
    if (op == u"visibleTexts")
        return visibleTexts();
    if (op == u"visibleButtons")
        return visibleButtons();
    if (op == u"key")
        return key(request);
    if (op == u"focus")
        return focus(request.value(QStringLiteral("shown")).toBool());
    if (op == u"windowCheck")
        return windowCheck(request.value(QStringLiteral("step")).toString());
    if (op == u"grab")
        return grab(request.value(QStringLiteral("path")).toString());
    if (op == u"heapInUse")
        return heapInUse();
    if (op == u"reachability") {
        // A test cannot pull the machine's network; it says what the platform would report.
        const QJsonValue reachable = request.value(QStringLiteral("reachable"));
        NetworkReachability::shared().setOverride(reachable.isBool() ? std::optional<bool>(reachable.toBool())
                                                                     : std::nullopt);
        return {{QStringLiteral("ok"), true}};
    }
    if (op == u"advance") {
        if (!Clock::isManual())
            return failure(QStringLiteral("the app runs in real time"));
        const qint64 ms = request.value(QStringLiteral("ms")).toInteger(-1);
        if (ms < 0 || ms > 24 * 3600 * 1000)
            return failure(QStringLiteral("advance needs 0 to 86400000 ms"));
        Clock::advance(std::chrono::milliseconds(ms));
        // What is still under way in real time, so that a driver can hold the clock while the
        // simulators work (a request in flight, a program running).
        return {{QStringLiteral("ok"), true},
                {QStringLiteral("requests"), HttpSession::shared().inFlight()},
                {QStringLiteral("processes"),
                 qsizetype(qApp->findChildren<ProcessRunner*>(Qt::FindDirectChildrenOnly).size())}};
    }
    QString error;
    QWidget* widget = widgetNamed(name, &error);
    if (!widget)
        return failure(error);
    if (op == u"state")
        return state(widget);
    // What follows acts on the widget, as a person would, so not behind an open sheet.
    if (const QString blocked = blockedBy(widget); !blocked.isEmpty())
        return failure(blocked);
    if (op == u"click") {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        return button ? click(button) : failure(QStringLiteral("not a button"));
    }
    if (op == u"setText")
        return setText(widget, text);
    if (op == u"selectRow")
        return selectRow(widget, text);
    if (op == u"triggerMenu")
        return triggerMenu(widget, text);
    return failure(QStringLiteral("unknown op ") + op);
}

void serve(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine();
        QJsonParseError parseError{};
        const QJsonDocument request = QJsonDocument::fromJson(line, &parseError);
        QJsonObject reply = request.isObject() ? answer(request.object())
                                               : failure(QStringLiteral("a request is one JSON object a line"));
        // The driver's number for the request comes back with its answer: an answer that came
        // after the driver stopped waiting for it is then never taken for the next one's.
        if (request.isObject() && request.object().contains(QStringLiteral("id")))
            reply.insert(QStringLiteral("id"), request.object().value(QStringLiteral("id")));
        socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    }
}

} // namespace

void startFromEnvironment()
{
    if (qEnvironmentVariable("TESSALINE_TEST_CLOCK") == u"manual")
        Clock::useManualTime();
    const QString socketName = qEnvironmentVariable("TESSALINE_TEST_DRIVER");
    if (socketName.isEmpty())
        return;
    auto* server = new QLocalServer(qApp);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketName)) {
        qWarning("test driver: cannot listen on %s: %s", qPrintable(socketName), qPrintable(server->errorString()));
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { serve(socket); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

#else

void startFromEnvironment() {}

#endif

} // namespace TestDriver
