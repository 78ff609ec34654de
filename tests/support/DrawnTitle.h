#pragma once

// The title a button draws, as its user reads it: a lone "&" is not drawn (it marks the next
// character as the shortcut and underlines it), "&&" is drawn as one "&".

#include <QAbstractButton>
#include <QKeySequence>
#include <QString>

inline QString drawnTitle(const QAbstractButton* button)
{
    const QString title = button->text();
    QString drawn;
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title.at(i) != u'&') {
            drawn += title.at(i);
            continue;
        }
        if (i + 1 < title.size() && title.at(i + 1) == u'&')
            drawn += title.at(++i);
    }
    return drawn;
}

// Whether the title gives the button a keyboard shortcut of its own (Alt and a character).
inline bool titleMarksAShortcut(const QAbstractButton* button)
{
    return !QKeySequence::mnemonic(button->text()).isEmpty();
}
