#pragma once

#include <QColor>
#include <QString>

#include <optional>

// The application's named colours ("appColor", "blue", "grey", "lightgrey"), kept in
// the resource palette.json as a JSON object of name to "#RRGGBB" (or "#AARRGGBB").
namespace Palette {

// The named colour; none when the palette has no valid colour of that name.
std::optional<QColor> color(const QString& name);

// Reads the palette from another file (tests); the resource ":/palette.json" otherwise.
// A file that cannot be read or parsed gives an empty palette.
void load(const QString& path);

} // namespace Palette
