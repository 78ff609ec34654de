/*
 * Builds a page made of a title label, a one-pixel rule and empty stretch below. On every repaint
 * it draws a faint 120-pixel emblem centred in the lower area. title() reads back the label's
 * text.
 */
#include "TUControllers/WindowShell/PlaceholderScreen.h"

#include "TUExtensions/ShellPalette.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(const QString& title, const QString& imageName, QWidget* parent)
    : QWidget(parent)
    , m_imageName(imageName)
{
    // The Window colour plus autoFillBackground makes the page paint the shell background itself
    // instead of showing through to its parent.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ShellPalette::windowBackground());
    setPalette(palette);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 28, 36, 28);
    layout->setSpacing(14);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(ShellPalette::font(18.0, QFont::DemiBold));
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, ShellPalette::textPrimary());
    m_title->setPalette(titlePalette);
    auto* rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, ShellPalette::separator());
    rule->setPalette(rulePalette);
    layout->addWidget(m_title);
    layout->addWidget(rule);
    layout->addStretch(1);
}

QString PlaceholderScreen::title() const
{
    return m_title->text();
}

void PlaceholderScreen::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // The page's emblem, faint, in the middle of the empty page.
    const QSize size(120, 120);
    // The emblem is tinted at the device pixel ratio to stay sharp on high-density screens; when
    // no pixmap comes back, only the title and rule show.
    const QPixmap emblem = ShellPalette::tinted(m_imageName, size, QColor(0xE6, 0xEA, 0xEF), devicePixelRatioF());
    if (emblem.isNull())
        return;
    QPainter painter(this);
    // The area starts 80 px down so the emblem centres below the title. On a 600 px tall page the
    // centre is at y 339, so the emblem spans y 279 to 398.
    const QRect area = rect().adjusted(0, 80, 0, 0);
    painter.drawPixmap(QRect(QPoint(0, 0), size).translated(area.center() - QPoint(size.width() / 2, size.height() / 2)),
                       emblem);
}
