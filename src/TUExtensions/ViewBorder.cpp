/*
 * Reads and writes a widget's existing ViewLayer through two small templates that take a getter or
 * setter member pointer, so each accessor gives a fixed fallback, or does nothing, when the widget
 * has no layer. setAttribute and attribute route the four attribute names to those accessors,
 * checking the exact type of a QVariant before converting it.
 */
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
    // Radius first, then masking: the radius setter already refreshes the mask with the old flag,
    // and the second write refreshes it again. A radius of 0 clears the mask.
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

namespace {

// Outer none means "not a colour" and the value is refused; inner none means an invalid QColor,
// which clears. Example: QVariant(QColor()) gives an inner none, while a QString "red" gives an
// outer none.
std::optional<std::optional<QColor>> colourOf(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<QColor>())
        return std::nullopt;
    const QColor colour = value.value<QColor>();
    return colour.isValid() ? std::optional<QColor>(colour) : std::nullopt;
}

// toReal alone would accept the string "4"; the type check refuses it, so only double, float, int
// and qint64 count, and bool or unsigned values are refused.
std::optional<qreal> numberOf(const QVariant& value)
{
    bool ok = false;
    const qreal number = value.toReal(&ok);
    const bool numeric = value.metaType() == QMetaType::fromType<double>() || value.metaType() == QMetaType::fromType<float>()
        || value.metaType() == QMetaType::fromType<int>() || value.metaType() == QMetaType::fromType<qint64>();
    return ok && numeric ? std::optional<qreal>(number) : std::nullopt;
}

QVariant colourVariant(const std::optional<QColor>& colour)
{
    return colour ? QVariant::fromValue(*colour) : QVariant();
}

} // namespace

bool setAttribute(QWidget* view, QStringView name, const QVariant& value)
{
    if (name == u"borderColor" || name == u"bgColor") {
        const auto colour = colourOf(value);
        if (!colour)
            return false;
        (name == u"borderColor" ? setBorderColor : setBgColor)(view, *colour);
        return true;
    }
    if (name == u"borderWidth" || name == u"cornerRadius") {
        const auto number = numberOf(value);
        if (!number)
            return false;
        (name == u"borderWidth" ? setBorderWidth : setCornerRadius)(view, *number);
        return true;
    }
    return false;
}

QVariant attribute(const QWidget* view, QStringView name)
{
    if (name == u"borderColor")
        return colourVariant(borderColor(view));
    if (name == u"bgColor")
        return colourVariant(bgColor(view));
    // Without a layer these give 0 rather than an invalid QVariant.
    if (name == u"borderWidth")
        return borderWidth(view);
    if (name == u"cornerRadius")
        return cornerRadius(view);
    return {};
}

} // namespace ViewBorder
