#pragma once

#include <QUrl>

#include <functional>

// Hands a verified local file to the desktop (its package installer or file handler):
// xdg-open with the file's path unless replaced (tests record the call instead). True when
// xdg-open started.
namespace VerifiedFileOpener {

using Opener = std::function<bool(const QUrl& localFile)>;
Opener standard();

} // namespace VerifiedFileOpener
