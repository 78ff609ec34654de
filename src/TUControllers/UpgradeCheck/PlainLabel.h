#pragma once

#include <QLabel>

// A wrapping label of plain text (cloud and catalogue texts are never read as markup).
inline QLabel* plainLabel(const QString& text, int pointSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    return label;
}
