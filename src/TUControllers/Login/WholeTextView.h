#pragma once

#include <QTextEdit>

// Plain text for the user to read and copy (a path, a command), as tall as the text is at the
// box's width, so that none of it is scrolled out of sight while the page has room; only where
// the page has less room than the text does the box shrink and scroll. Wraps anywhere, as a
// long path has no blank to wrap at. Read-only for good: a class of its own, which the login
// window's enabling rules, made for the plain text views, leave alone.
class WholeTextView : public QTextEdit
{
    Q_OBJECT
public:
    explicit WholeTextView(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The box's height that shows all of the text at the box's present width.
    int wholeTextHeight() const;

    int m_hintedHeight = -1;
};
