/*
 * Runs the upgrade spinner. A timer ticks every kStepMs, moves m_phase one spoke on modulo kSpokes
 * and asks for a repaint. paintEvent then draws the kSpokes spokes around the widget's centre: the
 * spoke at m_phase is opaque, and each spoke further behind it is fainter. startAnimation shows
 * the widget and starts the timer, stopAnimation stops it and hides the widget, and isSpinning
 * reports the timer's state.
 */
#include "TUControllers/Upgrade/SpinningIndicator.h"

#include "TUExtensions/ShellPalette.h"
#include "platform/AppTimer.h"

#include <QPainter>

SpinningIndicator::SpinningIndicator(QWidget* parent)
    : QWidget(parent)
    , m_timer(new AppTimer(this))
{
    setObjectName(QStringLiteral("progressIndicatorFirmwareUpgrade"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer->setInterval(std::chrono::milliseconds(kStepMs));
    connect(m_timer, &AppTimer::timeout, this, [this] {
        // With 12 spokes, phase 11 wraps to 0, so the bright spoke keeps going round.
        m_phase = (m_phase + 1) % kSpokes;
        update();
    });
    // Hidden until startAnimation, so an idle spinner takes no space on screen.
    hide();
}

void SpinningIndicator::startAnimation()
{
    show();
    // A second start leaves the running timer as it is.
    if (!m_timer->isActive())
        m_timer->start();
}

void SpinningIndicator::stopAnimation()
{
    m_timer->stop();
    hide();
}

bool SpinningIndicator::isSpinning() const
{
    return m_timer->isActive();
}

void SpinningIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor blue = ShellPalette::named(QStringLiteral("blue")).value_or(ShellPalette::platformBlue());
    // The stroke scales with the widget and is at least 2 px wide: a 36 px side gives 3 px.
    QPen pen(blue, qMax<qreal>(2.0, side / 12.0), Qt::SolidLine, Qt::RoundCap);
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The bright spoke leads; those behind it fade.
        const int behind = (m_phase - spoke + kSpokes) % kSpokes;
        QColor colour = blue;
        // Alpha falls linearly with distance behind the bright spoke: 0 behind gives 1.0, and 11
        // behind gives 1 − 0.75 = 0.25.
        colour.setAlphaF(1.0 - 0.75 * behind / (kSpokes - 1));
        pen.setColor(colour);
        painter.setPen(pen);
        painter.save();
        // Each spoke sits 30° from the last when there are 12.
        painter.rotate(360.0 * spoke / kSpokes);
        // Spokes run from 25% to 45% of the shorter side out from the centre: a 36 px side gives 9
        // to 16.2 px.
        painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        painter.restore();
    }
}
