#pragma once

#include <QWidget>

class AppTimer;

// The activity spinner of a running upgrade: a ring of twelve spokes whose bright spoke goes
// round while it spins. It turns on the app clock, so a test that holds the clock sees it
// still; stopped, it is hidden.
class SpinningIndicator : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSpokes = 12;
    static constexpr int kStepMs = 80;

    explicit SpinningIndicator(QWidget* parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isSpinning() const;
    // The bright spoke, 0 to kSpokes - 1.
    int phase() const { return m_phase; }

    QSize sizeHint() const override { return {36, 36}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppTimer* m_timer = nullptr;
    int m_phase = 0;
};
