#pragma once

#include <QColor>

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

} // namespace ViewBorder
