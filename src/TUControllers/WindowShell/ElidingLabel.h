#pragma once

#include <QLabel>

// A one-line plain-text label that shortens its text with an ellipsis in the middle when
// it does not fit, instead of widening its column. text() stays the whole text.
class ElidingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidingLabel(const QString& text = QString(), QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
