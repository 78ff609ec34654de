/*
 * Keeps the named colours in one process-wide table, filled from the resource palette on first use
 * and replaced as a whole by load(); color() only reads it. An unreadable file or non-object JSON
 * gives an empty table, and any entry whose value is not a colour string QColor accepts is
 * dropped.
 */
#include "TUExtensions/Palette.h"

#include "TUExtensions/Resources.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QHash<QString, QColor> parse(const QString& path)
{
    QHash<QString, QColor> colors;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return colors;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QColor color = QColor::fromString(it.value().toString());
        if (color.isValid())
            colors.insert(it.key(), color);
    }
    return colors;
}

QHash<QString, QColor>& colors()
{
    // Built once, on the first color() or load(); the resources are registered before the ":/"
    // path is opened, or the file would not be found.
    static QHash<QString, QColor> palette = [] {
        Resources::ensureRegistered();
        return parse(QStringLiteral(":/palette.json"));
    }();
    return palette;
}

} // namespace

namespace Palette {

std::optional<QColor> color(const QString& name)
{
    const auto it = colors().constFind(name);
    if (it == colors().constEnd())
        return std::nullopt;
    return *it;
}

void load(const QString& path)
{
    colors() = parse(path);
}

} // namespace Palette
