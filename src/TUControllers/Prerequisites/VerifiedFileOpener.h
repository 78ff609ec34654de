#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QObject;

// Hands a verified local file to the desktop (its package installer or file handler):
// xdg-open with the file's path unless replaced (tests record the call instead). The answer
// comes once xdg-open has ended, or once the app stops waiting for it; `detail` says how it
// ended (for the log). Not called once `context` is gone. Nothing here ever ends what the
// desktop opened: the user may be in the middle of installing.
namespace VerifiedFileOpener {

enum class Handed {
    Opened,      // xdg-open exited 0: the desktop took the file
    NotOpened,   // xdg-open failed (nothing on the desktop opens such a file, or it did not run)
    NoAnswer,    // xdg-open still ran at the app's limit: what it opened may still be open
};

using Answer = std::function<void(Handed handed, const QString& detail)>;
using Opener = std::function<void(const QUrl& localFile, QObject* context, Answer answer)>;
Opener standard();

} // namespace VerifiedFileOpener
