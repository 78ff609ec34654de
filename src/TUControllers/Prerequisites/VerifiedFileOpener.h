#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QObject;

// Hands a verified local file to the desktop (its package installer or file handler):
// xdg-open with the file's path unless replaced (tests record the call instead). The answer
// comes once xdg-open has ended: opened when it exited 0; `detail` says how it ended (for
// the log). Not called once `context` is gone.
namespace VerifiedFileOpener {

using Answer = std::function<void(bool opened, const QString& detail)>;
using Opener = std::function<void(const QUrl& localFile, QObject* context, Answer answer)>;
Opener standard();

} // namespace VerifiedFileOpener
