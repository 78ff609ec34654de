#pragma once

#include <QUrl>

#include <functional>

// Hands a verified local file to the desktop (its package installer or file handler):
// QDesktopServices::openUrl unless replaced (tests record the call instead). True when
// the desktop took it.
namespace VerifiedFileOpener {

using Opener = std::function<bool(const QUrl& localFile)>;
Opener standard();

} // namespace VerifiedFileOpener
