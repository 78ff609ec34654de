#pragma once

#include <QColor>
#include <QObject>
#include <QWidget>

#include <optional>

// What a layer-backed view is here: a widget whose background, border, corner radius and
// clipping are drawn from these values. The widget gets its own style-sheet rule (kept in
// a marked block of its style sheet, beside whatever else the sheet holds) and, when it
// clips to a radius, a rounded mask. A widget without a ViewLayer is not layer-backed.
class ViewLayer : public QObject
{
    Q_OBJECT
public:
    // The widget's layer, or none.
    static ViewLayer* of(const QWidget* widget);
    // The widget's layer, made on first use (the widget becomes layer-backed).
    static ViewLayer* ensure(QWidget* widget);

    std::optional<QColor> backgroundColor() const { return m_background; }
    std::optional<QColor> borderColor() const { return m_borderColor; }
    qreal borderWidth() const { return m_borderWidth; }
    qreal cornerRadius() const { return m_cornerRadius; }
    bool masksToBounds() const { return m_masksToBounds; }
    // The ring drawn as the widget's border while it has the keyboard focus; none by default.
    std::optional<QColor> focusRingColor() const { return m_focusRing; }

    void setBackgroundColor(std::optional<QColor> color);
    void setBorderColor(std::optional<QColor> color);
    void setBorderWidth(qreal width);
    void setCornerRadius(qreal radius);
    void setMasksToBounds(bool masks);
    void setFocusRingColor(std::optional<QColor> color);

    // The rule this layer puts into its widget's style sheet.
    QString styleRule() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ViewLayer(QWidget* widget);
    void apply();
    void updateMask();

    QWidget* m_widget;
    int m_id;
    std::optional<QColor> m_background;
    std::optional<QColor> m_borderColor;
    qreal m_borderWidth = 0;
    qreal m_cornerRadius = 0;
    bool m_masksToBounds = false;
    std::optional<QColor> m_focusRing;
};
