/*
 * Looks for layout faults a user would see in a shown window: labels, buttons and header titles
 * that are cut off, widgets outside their parent, pages that are missing, do not fill their place
 * or show side by side, controls that overlap or repeat one text, and sideways scrolling. faults()
 * resizes the window to its minimum, present and a large size and runs faultsNow() at each size.
 * faultsNow() lets the layouts settle, then hands the window, and each visible dialog whose parent
 * is in it, to a Checker. Each Checker appends its faults as "step: screen: widget what" lines to
 * the caller's list. faults() then puts back the window's size and every scroll bar's value.
 * unnamedControls() and tabChain() look at the same window for accessible names and for the Tab
 * order.
 */
#include "WindowCheck.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyleOption>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBoundaryFinder>
#include <QTextEdit>
#include <QToolButton>

namespace WindowCheck {

namespace {

// The property that marks a widget as a content area (see WindowCheck.h).
const char* const kContentArea = "contentArea";

// The pieces of a text that a wrapped line cannot break inside: between two of its line-break
// opportunities, by the Unicode rules the label's own layout breaks by (after a blank, and
// also after a slash or a hyphen of a long path).
QStringList unbreakablePieces(const QString& text)
{
    QStringList pieces;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    qsizetype start = 0;
    // Each boundary closes the piece that began at the one before it, and -1 ends the walk once no
    // boundary is left.
    while (finder.toNextBoundary() != -1) {
        // Trimmed so that the blank at a break opportunity adds no width; a piece made only of
        // blanks is dropped.
        const QString piece = text.mid(start, finder.position() - start).trimmed();
        if (!piece.isEmpty())
            pieces << piece;
        start = finder.position();
    }
    return pieces;
}

// Keeps a fault on one line: newlines become blanks, and text over 60 characters keeps its first
// 57 plus "...", so a 75-character title comes out exactly 60 long.
QString shortened(const QString& text)
{
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return flat.size() > 60 ? flat.left(57) + QStringLiteral("...") : flat;
}

// Only labels and buttons give text; every other widget gives an empty string, which later checks
// rely on to skip it. A button's '&' marks are removed because they are not drawn.
QString shownText(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text().remove(QLatin1Char('&'));
    return QString();
}

// A class name starting with 'Q' is taken as one of Qt's own, which screenOf passes over when it
// looks for the app's screen.
bool isQtClass(const QWidget* widget)
{
    return widget->metaObject()->className()[0] == 'Q';
}

// Builds e.g. QPushButton#save "Save": the class, then the object name unless it is empty or one
// of Qt's internal "qt_" names, then the shortened text.
QString describe(const QWidget* widget)
{
    QString text = QString::fromLatin1(widget->metaObject()->className());
    const QString name = widget->objectName();
    if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
        text += QLatin1Char('#') + name;
    const QString shown = shownText(widget);
    if (!shown.isEmpty())
        text += QStringLiteral(" \"") + shortened(shown) + QLatin1Char('"');
    return text;
}

// The screen a widget belongs to: the nearest one of the application's own classes that
// carries its storyboard name, else the window's class.
QString screenOf(const QWidget* widget)
{
    // Walks up from the widget itself; the first non-Qt class with an object name wins, and
    // reaching the window gives the window's class name instead.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (!isQtClass(w) && !w->objectName().isEmpty())
            return w->objectName();
        if (w->isWindow())
            return QString::fromLatin1(w->metaObject()->className());
    }
    return QStringLiteral("?");
}

// The part of `widget` its ancestors up to its window leave to be seen, in the window's
// coordinates.
QRect seenRect(const QWidget* widget)
{
    // Starts from the widget's own rectangle in window coordinates and cuts it down by each
    // ancestor below the window, then by the window. Example: a 100-wide label at window x 180
    // inside a 200-wide parent at x 0 keeps 180 to 199, only 20 pixels.
    const QWidget* window = widget->window();
    QRect seen(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* p = widget->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        seen &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    return seen & window->rect();
}

// isVisible alone also holds for a widget clipped away entirely by its ancestors, so some part
// must also be left to see.
bool seen(const QWidget* widget)
{
    return widget->isVisible() && !seenRect(widget).isEmpty();
}

// True when the parent is a scroll area's viewport; such content may be larger than its parent, so
// checkInsideParent passes it over.
bool isScrolledContent(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    const auto* area = parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

// A label counts as a control only when it has text, so empty labels holding a picture or space
// are left out.
bool isControlClass(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget)
        || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
        || qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)
        || qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QAbstractSlider*>(widget)
        || qobject_cast<const QProgressBar*>(widget)
        || (qobject_cast<const QLabel*>(widget) && !static_cast<const QLabel*>(widget)->text().isEmpty());
}

// A control of its own: not a part of another control (a combo box's line edit, a table's
// header, a placeholder label inside a text view).
bool isControl(const QWidget* widget)
{
    // Any control-class ancestor below the window makes the widget a part of that control, so only
    // the outer one is compared with its neighbours.
    if (!isControlClass(widget))
        return false;
    for (const QWidget* p = widget->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (isControlClass(p))
            return false;
    return true;
}

// Holds the step's name and a reference to the caller's list, which must outlive the checker.
class Checker
{
public:
    Checker(const QString& step, QStringList& faults) : m_step(step), m_faults(faults) {}

    // The same fault found twice in one step (a holder seen by two page checks, say) is listed
    // once.
    void fault(const QWidget* widget, const QString& what)
    {
        const QString line = QStringLiteral("%1: %2: %3 %4").arg(m_step, screenOf(widget), describe(widget), what);
        if (!m_faults.contains(line))
            m_faults << line;
    }

    void checkWindow(QWidget* window)
    {
        // A main window without a visible central widget shows an empty frame.
        if (auto* main = qobject_cast<QMainWindow*>(window)) {
            if (!main->centralWidget() || !main->centralWidget()->isVisible())
                fault(window, QStringLiteral("shows no page"));
        }
        // findChildren also returns widgets of child windows such as dialogs; those and hidden
        // ones are dropped here, and a dialog is checked on its own by checkSheet.
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        widgets.erase(std::remove_if(widgets.begin(), widgets.end(),
                                     [window](QWidget* w) { return w->window() != window || !w->isVisible(); }),
                      widgets.end());
        checkPages(window);
        for (QWidget* widget : widgets) {
            // Runs before the seen test so that a widget lying wholly outside its parent, and so
            // never seen, still faults.
            checkInsideParent(widget);
            if (!seen(widget))
                continue;
            if (auto* label = qobject_cast<QLabel*>(widget))
                checkLabel(label);
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                checkButton(button);
            else if (auto* header = qobject_cast<QHeaderView*>(widget))
                checkHeader(header);
            // A horizontal scroll bar with a positive maximum means the content is wider than the
            // viewport. Header views are scroll areas too, but checkHeader covers their columns.
            if (auto* area = qobject_cast<QAbstractScrollArea*>(widget);
                area && area->horizontalScrollBar()->maximum() > 0 && !qobject_cast<QHeaderView*>(widget))
                fault(area, QStringLiteral("is wider than its place: %1 more pixels are reached only by scrolling sideways")
                                .arg(area->horizontalScrollBar()->maximum()));
        }
        checkControlsApart(widgets);
    }

    // The dialog's frame must lie within the window's frame, then it gets every check a window
    // gets.
    void checkSheet(QWidget* window, QWidget* sheet)
    {
        if (!window->frameGeometry().contains(sheet->frameGeometry()))
            fault(sheet, QStringLiteral("is not inside the window (sheet %1, window %2)")
                             .arg(rectText(sheet->frameGeometry()), rectText(window->frameGeometry())));
        checkWindow(sheet);
    }

private:
    static QString rectText(const QRect& r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

    // A missing or hidden page faults on its holder and ends the check; otherwise the page's
    // geometry must equal the place exactly.
    void checkPage(QWidget* holder, QWidget* page, const QRect& place)
    {
        if (!page || !page->isVisible()) {
            fault(holder, QStringLiteral("shows no page"));
            return;
        }
        if (page->geometry() != place)
            fault(page, QStringLiteral("does not fill its place (%1 of %2)")
                            .arg(rectText(page->geometry()), rectText(place)));
    }

    void checkPages(QWidget* window)
    {
        for (QStackedLayout* stack : window->findChildren<QStackedLayout*>()) {
            // Only stacks in a visible holder of this window count.
            QWidget* holder = stack->parentWidget();
            if (!holder || !holder->isVisible() || holder->window() != window)
                continue;
            // A stacked layout gives its page the whole of its holder, margins or not.
            if (holder->layout() == stack)
                checkPage(holder, stack->currentWidget(), holder->contentsRect());
            else if (!stack->currentWidget() || !stack->currentWidget()->isVisible())
                fault(holder, QStringLiteral("shows no page"));
            // In StackAll mode every page may show at once, so extra visible pages fault only in
            // StackOne mode.
            if (stack->stackingMode() != QStackedLayout::StackOne)
                continue;
            for (int i = 0; i < stack->count(); ++i)
                if (stack->widget(i) != stack->currentWidget() && stack->widget(i)->isVisible())
                    fault(stack->widget(i), QStringLiteral("is visible beside the page %1")
                                                .arg(describe(stack->currentWidget())));
        }
        // A content area holds one page at a time (the signed-in window's detail pane).
        QList<QWidget*> areas = window->findChildren<QWidget*>();
        // findChildren leaves out the window itself, which may be a content area too.
        areas.prepend(window);
        for (QWidget* area : areas) {
            if (!area->property(kContentArea).toBool() || !area->isVisible() || area->window() != window)
                continue;
            QList<QWidget*> pages;
            // Only direct visible children are pages; the first must fill the whole area, without
            // margins, and each further one faults.
            for (QWidget* child : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (child->isVisible())
                    pages << child;
            // value(0) gives a null page when none is visible, which checkPage reports as showing
            // no page.
            checkPage(area, pages.value(0), area->rect());
            for (qsizetype i = 1; i < pages.size(); ++i)
                fault(pages[i], QStringLiteral("is visible beside the page %1").arg(describe(pages.first())));
        }
        // Two visible widgets placed at one row and column of a grid draw over each other; only
        // the top-left cell of a span is compared.
        for (QGridLayout* grid : window->findChildren<QGridLayout*>()) {
            if (!grid->parentWidget() || grid->parentWidget()->window() != window)
                continue;
            QHash<QPair<int, int>, QWidget*> cells;
            for (int i = 0; i < grid->count(); ++i) {
                QWidget* widget = grid->itemAt(i)->widget();
                if (!widget || !widget->isVisible())
                    continue;
                int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
                grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
                if (QWidget* other = cells.value({row, column}))
                    fault(widget, QStringLiteral("is visible at once with %1 in one place").arg(describe(other)));
                // Replacing the entry means a third widget at that cell is reported against the
                // second one.
                cells.insert({row, column}, widget);
            }
        }
    }

    void checkInsideParent(QWidget* widget)
    {
        QWidget* parent = widget->parentWidget();
        // Empty widgets draw nothing, and a scrolled content widget may rightly be larger than its
        // viewport.
        if (!parent || widget->size().isEmpty() || isScrolledContent(widget))
            return;
        if (!parent->rect().contains(widget->geometry()))
            fault(widget, QStringLiteral("lies outside its parent %1 (%2 in %3)")
                              .arg(describe(parent), rectText(widget->geometry()), rectText(parent->rect())));
    }

    void checkLabel(QLabel* label)
    {
        // A label without text has nothing to cut, and labels of a class named ElidingLabel are
        // passed over.
        if (label->text().isEmpty() || label->inherits("ElidingLabel"))
            return;
        const QSize size = label->size();
        // Without word wrap the size hint is the whole text on its lines, so any dimension smaller
        // than it cuts the text.
        if (!label->wordWrap()) {
            const QSize needed = label->sizeHint();
            if (needed.width() > size.width() || needed.height() > size.height())
                fault(label, QStringLiteral("is cut off: its text needs %1x%2, it has %3x%4")
                                 .arg(needed.width()).arg(needed.height()).arg(size.width()).arg(size.height()));
            return;
        }
        // With word wrap the height the text needs at the label's present width is set against its
        // height.
        const int height = label->heightForWidth(size.width());
        if (height > size.height())
            fault(label, QStringLiteral("is cut off: its wrapped text needs %1 high, it has %2")
                             .arg(height).arg(size.height()));
        // The label's margin narrows the room on the left and right only, matching the width the
        // text is laid out in.
        const QRect room = label->contentsRect().marginsRemoved(QMargins(label->margin(), 0, label->margin(), 0));
        const QFontMetrics metrics(label->font());
        // Rich text gets no side check, since its markup would be measured as text.
        const QString plain = Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText
            ? QString()
            : label->text();
        // A piece between break opportunities cannot wrap, so one wider than the room sticks out;
        // only the first such piece is reported.
        for (const QString& word : unbreakablePieces(plain))
            if (metrics.horizontalAdvance(word) > room.width()) {
                fault(label, QStringLiteral("is cut off at the side: \"%1\" is wider than %2")
                                 .arg(shortened(word)).arg(room.width()));
                break;
            }
    }

    void checkButton(QAbstractButton* button)
    {
        const QString text = button->text().remove(QLatin1Char('&'));
        if (text.isEmpty())
            return;
        // Builds the option the style paints the button from, so the contents rectangle asked for
        // below is the one its title is really drawn in.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<QCheckBox*>(button))
            contents = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<QRadioButton*>(button))
            contents = QStyle::SE_RadioButtonContents;
        else if (auto* push = qobject_cast<QPushButton*>(button)) {
            if (push->isFlat())
                option.features |= QStyleOptionButton::Flat;
            if (push->menu())
                option.features |= QStyleOptionButton::HasMenu;
        }
        // A tool button's title is measured against its whole rectangle, since the push button
        // subelements do not apply to it.
        QRect room = qobject_cast<QToolButton*>(button)
            ? button->rect()
            : button->style()->subElementRect(contents, &option, button);
        // A menu button's arrow takes its width out of the room for the title.
        if (auto* push = qobject_cast<QPushButton*>(button); push && push->menu())
            room.setWidth(room.width() - button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button));
        const QFontMetrics metrics(button->font());
        int width = 0;
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString& line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        // An icon adds its width plus 4 pixels of spacing beside the text.
        if (!button->icon().isNull())
            width += button->iconSize().width() + 4;
        // Each line of the title takes one font height; a two-line title in a 16-pixel font needs
        // 32.
        const int height = int(lines.size()) * metrics.height();
        if (width > room.width() || height > room.height())
            fault(button, QStringLiteral("is cut off: its title needs %1x%2, it has %3x%4")
                              .arg(width).arg(height).arg(room.width()).arg(room.height()));
    }

    void checkHeader(QHeaderView* header)
    {
        // Only horizontal headers with a model have column titles to measure.
        if (header->orientation() != Qt::Horizontal || !header->model())
            return;
        QStyleOptionHeader option;
        option.initFrom(header);
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, &option, header);
        const int mark = header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, &option, header);
        const QFontMetrics metrics(header->font());
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i))
                continue;
            const QString title = header->model()->headerData(i, Qt::Horizontal).toString();
            // The title needs its width plus a margin on each side, plus the sort mark and one
            // more margin on the sorted column. Example: title 60, margin 4, mark 12 needs 68, or
            // 84 when sorted.
            int needed = metrics.horizontalAdvance(title) + 2 * margin;
            if (header->isSortIndicatorShown() && header->sortIndicatorSection() == i)
                needed += mark + margin;
            const int start = header->sectionViewportPosition(i);
            const int size = header->sectionSize(i);
            if (needed > size)
                fault(header, QStringLiteral("cuts the title \"%1\" of column %2: it needs %3, it has %4")
                                  .arg(title).arg(i).arg(needed).arg(size));
            // A negative start is cut off on the left; a section at 300 with size 120 in a
            // 400-wide viewport ends at 420 and is cut off on the right.
            if (start < 0 || start + size > header->viewport()->width())
                fault(header, QStringLiteral("shows column %1 \"%2\" only in part (%3 to %4 of %5)")
                                  .arg(i).arg(title).arg(start).arg(start + size).arg(header->viewport()->width()));
        }
    }

    void checkControlsApart(const QList<QWidget*>& widgets)
    {
        QList<QWidget*> controls;
        // Only seen controls of their own count.
        for (QWidget* widget : widgets)
            if (isControl(widget) && seen(widget))
                controls << widget;
        QHash<QString, QWidget*> texts;
        // Every pair is compared once, and an overlap is reported on the later control of the two.
        for (qsizetype i = 0; i < controls.size(); ++i) {
            const QRect a = seenRect(controls[i]);
            for (qsizetype j = i + 1; j < controls.size(); ++j)
                if (a.intersects(seenRect(controls[j])))
                    fault(controls[j], QStringLiteral("overlaps %1").arg(describe(controls[i])));
            // A dash or a lone mark standing for "no value" may show in several places.
            const QString text = shownText(controls[i]).simplified();
            // A text needs two word characters in a row to count.
            static const QRegularExpression word(QStringLiteral("\\w\\w"));
            if (!text.contains(word))
                continue;
            // Two buttons, or two labels, alike leave the user to guess; a heading that names
            // the button's action (a "Sign In" form with its "Sign In" button) does not.
            const QString key = (qobject_cast<const QAbstractButton*>(controls[i]) ? u'b' : u'l') + text;
            if (QWidget* twin = texts.value(key))
                fault(controls[i], QStringLiteral("shows the same text as %1").arg(describe(twin)));
            else
                texts.insert(key, controls[i]);
        }
    }

    QString m_step;
    // A reference, so faults land straight in the list faultsNow returns.
    QStringList& m_faults;
};

// Lets the layouts follow a new size; runs no timer and delivers no other posted event.
void settle()
{
    // Handling one layout request can post new ones for other layouts in the tree, so each of the
    // four passes handles those the one before posted.
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void resizeTo(QWidget* window, const QSize& size)
{
    window->resize(size);
    settle();
}

} // namespace

QStringList faultsNow(QWidget* window, const QString& step)
{
    QStringList found;
    // A missing or hidden window yields this one line and no checks.
    if (!window || !window->isVisible()) {
        found << step + QStringLiteral(": the window is not shown");
        return found;
    }
    settle();
    Checker checker(step, found);
    checker.checkWindow(window);
    // A visible top-level widget whose parent lies in this window and which is a dialog is checked
    // as a sheet of it.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != window && top->isVisible() && top->parentWidget() && top->parentWidget()->window() == window
            && qobject_cast<QDialog*>(top))
            checker.checkSheet(window, top);
    return found;
}

QStringList unnamedControls(QWidget* window, const QString& step)
{
    QStringList found;
    Checker checker(step, found);
    QList<QWidget*> widgets{window};
    // Unlike faultsNow, any visible top-level widget whose parent is in this window is taken, not
    // only dialogs.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != window && top->isVisible() && top->parentWidget() && top->parentWidget()->window() == window)
            widgets << top;
    // Loops over a copy, because the loop appends to the list it reads.
    for (QWidget* root : QList<QWidget*>(widgets))
        widgets << root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        // A scrolled document that Tab stops on is a control too: the reader must say what it is.
        const bool control = isControlClass(widget) || qobject_cast<QAbstractScrollArea*>(widget);
        // Labels are left out; only visible widgets that Tab can reach must be named.
        if (!widget->isVisible() || !control || qobject_cast<QLabel*>(widget) || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        // A widget with no accessibility interface, or with a blank name, faults.
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            checker.fault(widget, QStringLiteral("has no accessible name"));
    }
    return found;
}

QList<QWidget*> tabChain(QWidget* window)
{
    QList<QWidget*> chain;
    QWidget* start = nullptr;
    // The chain starts at the first widget after the window, in focus order, that Tab can reach in
    // this window; when none exists the chain stays empty.
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->window() == window) {
            start = w;
            break;
        }
    for (QWidget* w = start; w;) {
        chain << w;
        QWidget* next = w->nextInFocusChain();
        // Skips widgets Tab would pass over: hidden, disabled, not Tab-focusable, or in another
        // window.
        while (next && next != start
               && !(next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)
                    && next->window() == window))
            next = next->nextInFocusChain();
        // Stops on coming back to the start, at the chain's end, or on a loop that does not pass
        // through the start.
        if (!next || next == start || chain.contains(next))
            break;
        w = next;
    }
    return chain;
}

QStringList faults(QWidget* window, const QString& step)
{
    if (!window || !window->isVisible())
        return faultsNow(window, step);
    const QSize present = window->size();
    QSize minimum = window->minimumSize();
    // An unset minimum size (either side 0) falls back to the size hint, grown to at least 1x1 so
    // the resize is not empty.
    if (minimum.isEmpty())
        minimum = window->minimumSizeHint().expandedTo(QSize(1, 1));
    const struct
    {
        const char* name;
        QSize size;
    } sizes[] = {{"minimum", minimum}, {"present", present}, {"large", kLargeSize.expandedTo(minimum)}};
    // Other sizes move scroll bars; each gets its place back with the window's size.
    QList<QPair<QPointer<QScrollBar>, int>> scrolled;
    // Each scroll bar's value is kept before the resizes; the QPointer skips a bar deleted in the
    // meantime.
    for (QScrollBar* bar : window->findChildren<QScrollBar*>())
        scrolled.append({bar, bar->value()});
    QStringList found;
    for (const auto& [name, size] : sizes) {
        resizeTo(window, size);
        // The window may not take the asked size exactly, so each step names the size it really
        // has.
        const QSize shown = window->size();
        const QString at = QStringLiteral("%1 (%2 size %3x%4)").arg(step, QLatin1String(name)).arg(shown.width()).arg(shown.height());
        for (const QString& line : faultsNow(window, at))
            found << line;
    }
    // The size comes back before the scroll values, because resizing changes the bars' ranges and
    // could move the values again.
    resizeTo(window, present);
    for (const auto& [bar, value] : scrolled)
        if (bar)
            bar->setValue(value);
    return found;
}

} // namespace WindowCheck
