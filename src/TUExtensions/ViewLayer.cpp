/*
 * Keeps a widget's background, border, corner radius and focus ring in a QObject child of the
 * widget, and draws them as one style sheet rule that selects the widget through a unique id
 * property. Each setter stores its value and calls apply, which replaces the layer's marked block
 * at the end of the widget's style sheet, keeps the other text and refreshes the clipping mask.
 * The event filter recomputes the mask on every resize. of finds the layer among the widget's
 * direct children, and ensure goes through it, so a widget gets at most one layer.
 */
#include "TUExtensions/ViewLayer.h"

#include <QEvent>
#include <QPainterPath>
#include <QRegion>
#include <QStyle>

namespace {

const char* const kIdProperty = "tuLayerId";
const QString kBlockStart = QStringLiteral("/* layer */");
const QString kBlockEnd = QStringLiteral("/* end of layer */");
constexpr int kFocusRingWidth = 2;

QString css(const QColor& c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

ViewLayer* ViewLayer::of(const QWidget* widget)
{
    // Direct children only, so a child widget's layer is never taken for its parent's.
    return widget ? widget->findChild<ViewLayer*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

ViewLayer* ViewLayer::ensure(QWidget* widget)
{
    if (ViewLayer* layer = of(widget))
        return layer;
    return new ViewLayer(widget);
}

ViewLayer::ViewLayer(QWidget* widget)
    : QObject(widget)
    , m_widget(widget)
{
    // A process-wide counter: ids start at 1 and are not reused, even after a widget is destroyed.
    static int nextId = 0;
    m_id = ++nextId;
    // The rule selects this one widget by a property no other widget carries, so it
    // neither cascades to the children nor depends on the widget's object name.
    widget->setProperty(kIdProperty, m_id);
    // A style sheet the widget already had was matched without that property; match again.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    // A plain QWidget paints a style-sheet background only with this attribute.
    widget->setAttribute(Qt::WA_StyledBackground, true);
    widget->installEventFilter(this);
}

void ViewLayer::setBackgroundColor(std::optional<QColor> color)
{
    // An invalid colour counts as none, so the rule falls back to a transparent background.
    m_background = color && color->isValid() ? color : std::nullopt;
    apply();
}

void ViewLayer::setBorderColor(std::optional<QColor> color)
{
    m_borderColor = color && color->isValid() ? color : std::nullopt;
    apply();
}

void ViewLayer::setBorderWidth(qreal width)
{
    // A negative width becomes 0, which draws no border.
    m_borderWidth = std::max<qreal>(width, 0);
    apply();
}

void ViewLayer::setCornerRadius(qreal radius)
{
    m_cornerRadius = std::max<qreal>(radius, 0);
    apply();
}

void ViewLayer::setFocusRingColor(std::optional<QColor> color)
{
    m_focusRing = color && color->isValid() ? color : std::nullopt;
    apply();
}

void ViewLayer::setMasksToBounds(bool masks)
{
    m_masksToBounds = masks;
    updateMask();
}

QString ViewLayer::styleRule() const
{
    // Example: id 3 gives the selector *[tuLayerId="3"].
    const QString selector = QStringLiteral("*[%1=\"%2\"]").arg(QLatin1String(kIdProperty)).arg(m_id);
    QString rule = selector + QStringLiteral(" { ");
    rule += QStringLiteral("background-color: %1; ")
                .arg(m_background ? css(*m_background) : QStringLiteral("transparent"));
    // A border needs both a positive width and a colour; width 1 with no colour gives the
    // transparent ring-wide border or none.
    if (m_borderWidth > 0 && m_borderColor)
        rule += QStringLiteral("border: %1px solid %2; ").arg(m_borderWidth).arg(css(*m_borderColor));
    else if (m_focusRing)
        // As wide as the ring, so the focus does not move the content.
        rule += QStringLiteral("border: %1px solid transparent; ").arg(kFocusRingWidth);
    else
        rule += QStringLiteral("border: none; ");
    rule += QStringLiteral("border-radius: %1px; }").arg(m_cornerRadius);
    // While the widget has focus, this rule replaces the border with a 2px ring in the focus
    // colour.
    if (m_focusRing)
        rule += QStringLiteral(" %1:focus { border: %2px solid %3; }").arg(selector).arg(kFocusRingWidth).arg(css(*m_focusRing));
    return rule;
}

void ViewLayer::apply()
{
    QString sheet = m_widget->styleSheet();
    const qsizetype start = sheet.indexOf(kBlockStart);
    const qsizetype end = sheet.indexOf(kBlockEnd);
    // The same marker logic as the button box: only a whole block is removed.
    if (start >= 0 && end > start)
        sheet.remove(start, end + kBlockEnd.size() - start);
    sheet = sheet.trimmed();
    if (!sheet.isEmpty())
        sheet += QLatin1Char('\n');
    // The layer's block always goes last, after any other text the style sheet holds.
    m_widget->setStyleSheet(sheet + kBlockStart + QLatin1Char(' ') + styleRule() + QLatin1Char(' ') + kBlockEnd);
    updateMask();
}

void ViewLayer::updateMask()
{
    // No clipping unless masking is on and the radius is positive.
    if (!m_masksToBounds || m_cornerRadius <= 0) {
        m_widget->clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(m_widget->rect()), m_cornerRadius, m_cornerRadius);
    // The rounded outline is turned into a polygon, because a region holds only whole pixels.
    m_widget->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

bool ViewLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && event->type() == QEvent::Resize)
        updateMask();
    // Events pass through unchanged; the filter only watches for resizes.
    return QObject::eventFilter(watched, event);
}
