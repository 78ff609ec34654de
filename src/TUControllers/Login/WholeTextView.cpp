#include "TUControllers/Login/WholeTextView.h"

#include <QScrollBar>
#include <QTextDocument>

#include <cmath>
#include <memory>

WholeTextView::WholeTextView(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Up to the text's height, and no taller: the page's own stretch takes the rest.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        m_hintedHeight = wholeTextHeight();
        updateGeometry();
    });
}

int WholeTextView::wholeTextHeight() const
{
    // Measured on a copy laid out as the box lays out its own, at the width the text has
    // when no scroll bar takes a part of it.
    const int textWidth = width() - 2 * frameWidth() - viewportMargins().left() - viewportMargins().right();
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setDefaultFont(font());
    copy->setDefaultTextOption(document()->defaultTextOption());
    copy->setTextWidth(qMax(1, textWidth));
    return int(std::ceil(copy->size().height())) + 2 * frameWidth() + viewportMargins().top()
        + viewportMargins().bottom();
}

QSize WholeTextView::sizeHint() const
{
    return {QTextEdit::sizeHint().width(), m_hintedHeight >= 0 ? m_hintedHeight : wholeTextHeight()};
}

QSize WholeTextView::minimumSizeHint() const
{
    // Where the page is shorter than the text: three lines and a scroll bar.
    return {QTextEdit::minimumSizeHint().width(),
            3 * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + 2 * frameWidth()};
}

void WholeTextView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // A new width wraps the text anew: the page lays the box out again at its new height.
    const int height = wholeTextHeight();
    if (height != m_hintedHeight) {
        m_hintedHeight = height;
        updateGeometry();
    }
}
