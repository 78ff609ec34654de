#pragma once

#include <QColor>
#include <QStringView>
#include <QVariant>

#include <optional>

class QWidget;

// The four view attributes that screen definitions set by name: border colour, border
// width, corner radius and background colour. Unlike TessalineExtensions, they never make
// a view layer-backed: on a view without a layer the setters do nothing and the getters
// give none or 0.
namespace ViewBorder {

std::optional<QColor> borderColor(const QWidget* view);
void setBorderColor(QWidget* view, std::optional<QColor> color);

qreal borderWidth(const QWidget* view);
void setBorderWidth(QWidget* view, qreal width);

qreal cornerRadius(const QWidget* view);
// Also clips the view (and its children) to the rounded outline exactly when radius > 0.
void setCornerRadius(QWidget* view, qreal radius);

std::optional<QColor> bgColor(const QWidget* view);
void setBgColor(QWidget* view, std::optional<QColor> color);

// The same four by their names "borderColor", "borderWidth", "cornerRadius" and "bgColor",
// as a screen definition sets them: a colour as a QColor (an invalid one clears it), a
// width or radius as a number. False, and nothing set, for another name or a value of
// another type. attribute() gives an invalid QVariant for another name or a colour that is none.
bool setAttribute(QWidget* view, QStringView name, const QVariant& value);
QVariant attribute(const QWidget* view, QStringView name);

} // namespace ViewBorder
