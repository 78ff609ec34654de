/*
 * Builds the user's data folder path and, by appending the bundle identifier, the app's own folder
 * inside it.
 */
#include "platform/ApplicationFolder.h"

#include "platform/Bundle.h"

#include <QDir>
#include <QStandardPaths>

namespace ApplicationFolder {

QString applicationSupportDirectory()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty location falls back to ~/.local/share under the home folder.
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.local/share");
    return dir;
}

QString applicationFolderPath()
{
    return applicationSupportDirectory() + QLatin1Char('/') + QLatin1String(Bundle::kIdentifier);
}

} // namespace ApplicationFolder
