#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <optional>

// The window shell's colours, fonts and images.
namespace ShellPalette {

// A named colour of the application's palette ("blue", "appColor", "grey", "lightgrey"),
// or none for a name the palette lacks (the caller's fallback applies then). "appColor" is
// the light surface colour: the screens use it for backgrounds, for the text on the blue
// header band and for a sheet's secondary button.
std::optional<QColor> named(const QString& name);

// The fixed pure blue and white that the alert sheet falls back to.
inline QColor platformBlue() { return QColor(0, 0, 255); }
inline QColor platformWhite() { return QColor(255, 255, 255); }

// The surfaces and text of the shell's own layout.
inline QColor windowBackground() { return QColor(0xFF, 0xFF, 0xFF); }
inline QColor sidebarBackground() { return QColor(0xF4, 0xF6, 0xF9); }
inline QColor separator() { return QColor(0xDD, 0xE2, 0xE8); }
inline QColor textPrimary() { return QColor(0x1F, 0x23, 0x28); }
inline QColor textMuted() { return QColor(0x6B, 0x72, 0x80); }
inline QColor hover() { return QColor(0xE8, 0xEC, 0xF1); }

// The application's font: Noto Sans where installed, then Cantarell, then DejaVu Sans,
// which every Debian desktop has.
QFont applicationFont();
// The application font at another size and weight.
QFont font(qreal pointSize, QFont::Weight weight = QFont::Normal);

// An SVG image of the shell by name (":/images/<name>.svg"); an empty icon when missing.
QIcon image(const QString& name);
// The image drawn in one colour at the given size (icons are drawn in black and tinted).
QPixmap tinted(const QString& name, const QSize& size, const QColor& color, qreal devicePixelRatio);

} // namespace ShellPalette
