#pragma once

// What a label draws, as its reader sees it: a label reads its text as markup when its format
// is rich text, or automatic and the text looks like markup (Qt::mightBeRichText); tags are
// then not drawn and entities are drawn as the characters they name. Otherwise the text is
// drawn as written.

#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QTextDocument>

inline QString drawnText(const QLabel* label)
{
    if (!label)
        return QStringLiteral("(no label)");
    const QString text = label->text();
    const bool markup = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (!markup)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// The message box's text and informative text, each as the box draws it (its own labels).
inline QString drawnMessageText(const QMessageBox* box)
{
    return drawnText(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
}

inline QString drawnInformativeText(const QMessageBox* box)
{
    return drawnText(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")));
}
