#include "TUExtensions/ViewBorder.h"

#include "TUExtensions/ViewLayer.h"

namespace ViewBorder {

std::optional<QColor> borderColor(const QWidget* view)
{
    const ViewLayer* layer = ViewLayer::of(view);
    return layer ? layer->borderColor() : std::nullopt;
}

void setBorderColor(QWidget* view, std::optional<QColor> color)
{
    if (ViewLayer* layer = ViewLayer::of(view))
        layer->setBorderColor(color);
}

qreal borderWidth(const QWidget* view)
{
    const ViewLayer* layer = ViewLayer::of(view);
    return layer ? layer->borderWidth() : 0;
}

void setBorderWidth(QWidget* view, qreal width)
{
    if (ViewLayer* layer = ViewLayer::of(view))
        layer->setBorderWidth(width);
}

qreal cornerRadius(const QWidget* view)
{
    const ViewLayer* layer = ViewLayer::of(view);
    return layer ? layer->cornerRadius() : 0;
}

void setCornerRadius(QWidget* view, qreal radius)
{
    if (ViewLayer* layer = ViewLayer::of(view)) {
        layer->setCornerRadius(radius);
        layer->setMasksToBounds(radius > 0);
    }
}

std::optional<QColor> bgColor(const QWidget* view)
{
    const ViewLayer* layer = ViewLayer::of(view);
    return layer ? layer->backgroundColor() : std::nullopt;
}

void setBgColor(QWidget* view, std::optional<QColor> color)
{
    if (ViewLayer* layer = ViewLayer::of(view))
        layer->setBackgroundColor(color);
}

} // namespace ViewBorder
