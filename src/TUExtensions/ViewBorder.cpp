#include "TUExtensions/ViewBorder.h"

#include "TUExtensions/ViewLayer.h"

namespace {

// The layer's value, or `none` for a view that has no layer.
template <typename Value>
Value read(const QWidget* view, Value (ViewLayer::*getter)() const, Value none)
{
    const ViewLayer* layer = ViewLayer::of(view);
    return layer ? (layer->*getter)() : none;
}

// Sets the layer's value; a view without a layer is left alone.
template <typename Value>
void write(QWidget* view, void (ViewLayer::*setter)(Value), Value value)
{
    if (ViewLayer* layer = ViewLayer::of(view))
        (layer->*setter)(value);
}

} // namespace

namespace ViewBorder {

std::optional<QColor> borderColor(const QWidget* view)
{
    return read(view, &ViewLayer::borderColor, std::optional<QColor>());
}

void setBorderColor(QWidget* view, std::optional<QColor> color)
{
    write(view, &ViewLayer::setBorderColor, color);
}

qreal borderWidth(const QWidget* view)
{
    return read(view, &ViewLayer::borderWidth, qreal(0));
}

void setBorderWidth(QWidget* view, qreal width)
{
    write(view, &ViewLayer::setBorderWidth, width);
}

qreal cornerRadius(const QWidget* view)
{
    return read(view, &ViewLayer::cornerRadius, qreal(0));
}

void setCornerRadius(QWidget* view, qreal radius)
{
    write(view, &ViewLayer::setCornerRadius, radius);
    write(view, &ViewLayer::setMasksToBounds, radius > 0);
}

std::optional<QColor> bgColor(const QWidget* view)
{
    return read(view, &ViewLayer::backgroundColor, std::optional<QColor>());
}

void setBgColor(QWidget* view, std::optional<QColor> color)
{
    write(view, &ViewLayer::setBackgroundColor, color);
}

} // namespace ViewBorder
