/*
 * Draws the label's text on one line, cutting out the middle to fit the width it is given. Its
 * size hints let layouts squeeze it narrower than the full text.
 */
#include "TUControllers/WindowShell/ElidingLabel.h"

#include <QPainter>

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    // An Ignored horizontal policy lets the layout hand it less than sizeHint, which is what makes
    // eliding happen.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidingLabel::minimumSizeHint() const
{
    // The floor is four average characters, e.g. 28 px wide when the average is 7 px.
    return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()};
}

QSize ElidingLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()), fontMetrics().height()};
}

void ElidingLabel::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect area = contentsRect();
    // Drawn as text, never interpreted as markup.
    painter.drawText(area, int(alignment() | Qt::TextSingleLine),
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
}
