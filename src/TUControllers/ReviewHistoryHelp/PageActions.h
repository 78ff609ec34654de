#pragma once

// What the three sidebar pages (review changes, history, help) do alike: their OK buttons,
// their handler of the serial-port notification, and opening addresses outside the app.

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace PageActions {

// The OK buttons: with the page in a window, ends the application at once, without the
// close confirmation; while an upgrade holds the application it is refused, and the user told
// why, as the window's close button is. With the page in no window nothing happens.
void okClicked(QWidget* page);

// The pages only note the serial-port flag; no port handler waits.
void observeSerialPort(QObject* page);

// What became of an address to open: opened, refused (not an address the app opens), or
// not opened by the desktop (no browser or mail program is set up).
enum class Opened { yes, refused, notByTheDesktop };

// Opens an http or https address with a host in the user's browser; every other address
// (file:, javascript:, data:, relative or malformed) is refused with a log line. The opener
// can be replaced (tests); it gets only addresses that passed.
Opened openWebLink(const QString& address);
// Opens a mailto address built with QUrl from a recipient and a subject; refused without a
// recipient.
Opened openMailLink(const QString& recipient, const QString& subject);
using Opener = std::function<bool(const QUrl&)>;
void setOpenerForTesting(Opener opener);  // an empty opener restores the desktop's

// True for an absolute http/https URL with a host.
bool isWebLink(const QUrl& url);

} // namespace PageActions
