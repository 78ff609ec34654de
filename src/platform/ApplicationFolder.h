#pragma once

#include <QString>

// The user's "Application Support": the generic data location (XDG_DATA_HOME, else
// ~/.local/share). The application folder is this plus the bundle identifier.
namespace ApplicationFolder {
QString applicationSupportDirectory();
QString applicationFolderPath();
} // namespace ApplicationFolder
