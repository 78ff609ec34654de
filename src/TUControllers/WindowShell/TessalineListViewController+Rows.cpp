/*
 * Paints the sidebar's rows through a delegate that reads three things on every paint: the
 * controller's selectedItem, the list's enabled state and the global enableReviewChangesButton.
 * Each row is 40 pixels high, and its icon is picked from the row's text. reloadData only repaints
 * the viewport, so changes to selectedItem or to those flags show once it has been called.
 */
#include "TUControllers/WindowShell/TessalineListViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUExtensions/ShellPalette.h"
#include "TUControllers/WindowShell/SidebarOutlineView.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace {

const QString kReviewChanges = QStringLiteral("Review Changes");

QString imageFor(const QString& item)
{
    // Maps a row's text to an icon name. Any text not matched here gets the help icon.
    if (item == u"Upgrade")
        return QStringLiteral("sidebar_upgrade");
    if (item == kReviewChanges)
        return QStringLiteral("sidebar_review_changes");
    if (item == u"History")
        return QStringLiteral("sidebar_history");
    return QStringLiteral("sidebar_help");
}

// Draws a sidebar row: its icon and text in black, grey while the list is disabled, and
// blue with a tinted background for the selected item, which wins over grey.
class SidebarRowDelegate : public QStyledItemDelegate
{
public:
    // The controller becomes the delegate's QObject parent and so owns it. The const_cast is
    // needed because a QObject parent must be non-const.
    explicit SidebarRowDelegate(const TessalineListViewController* sidebar)
        : QStyledItemDelegate(const_cast<TessalineListViewController*>(sidebar))
        , m_sidebar(sidebar)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        Q_UNUSED(index);
        // Only the height is fixed: 40 pixels. The width follows the rect the view offers.
        return {option.rect.width(), 40};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString item = index.data(Qt::DisplayRole).toString();
        // While enableReviewChangesButton is false, Review Changes is drawn at half opacity and
        // never as selected, even when selectedItem names it.
        const bool reviewUnusable = item == kReviewChanges && !enableReviewChangesButton;
        const bool selected = item == m_sidebar->selectedItem && !reviewUnusable;
        const bool enabled = m_sidebar->sourceList->isEnabled();

        // The colour is chosen in order: black, grey while the list is disabled, and blue for the
        // selected row, which overrides grey.
        QColor text = Qt::black;
        if (!enabled)
            text = *ShellPalette::named(QStringLiteral("grey"));
        if (selected)
            text = *ShellPalette::named(QStringLiteral("blue"));

        // save and restore keep the opacity, pen and font set below from leaking into the next
        // row's paint.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (reviewUnusable)
            painter->setOpacity(0.5);

        // A 2-pixel inset at top and bottom leaves a 4-pixel gap between neighbouring pills.
        const QRectF pill = QRectF(option.rect).adjusted(0, 2, 0, -2);
        QColor fill;
        // The selected fill is the text colour at alpha 30 of 255. The hover fill appears only on
        // unselected rows of an enabled list.
        if (selected) {
            fill = text;
            fill.setAlpha(30);
        } else if (enabled && option.state.testFlag(QStyle::State_MouseOver)) {
            fill = ShellPalette::hover();
        }
        if (fill.isValid()) {
            QPainterPath path;
            path.addRoundedRect(pill, 8, 8);
            painter->fillPath(path, fill);
        }
        // The focus ring only once the user moves focus with the keyboard.
        const QWidget* list = m_sidebar->sourceList;
        if (option.state.testFlag(QStyle::State_HasFocus) && list->hasFocus()
            && list->window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter->setPen(QPen(ShellPalette::named(QStringLiteral("blue"))->lighter(150), 1.5));
            painter->drawRoundedRect(pill.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
        }

        const QSize iconSize(20, 20);
        // The icon is tinted with the text colour and rendered at the device's pixel ratio, so it
        // stays sharp on high-DPI screens.
        const QPixmap icon = ShellPalette::tinted(imageFor(item), iconSize, text, painter->device()->devicePixelRatioF());
        // For a row spanning y 0 to 39, center().y() is 19, so the icon's top is 19 - 10 + 1 = 10
        // and it spans 10 to 29.
        const QPoint iconAt(option.rect.left() + 14, option.rect.center().y() - iconSize.height() / 2 + 1);
        painter->drawPixmap(QRect(iconAt, iconSize), icon);

        painter->setPen(text);
        painter->setFont(ShellPalette::font(10.5, selected ? QFont::DemiBold : QFont::Normal));
        // The text starts at 14 + 20 + 12 = 46 pixels from the row's left edge and keeps an
        // 8-pixel right margin.
        const QRect textRect = option.rect.adjusted(14 + iconSize.width() + 12, 0, -8, 0);
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, item);
        painter->restore();
    }

private:
    const TessalineListViewController* m_sidebar;
};

} // namespace

QAbstractItemDelegate* TessalineListViewController::makeRowDelegate()
{
    // The returned delegate is owned by this controller through its parent.
    return new SidebarRowDelegate(this);
}

void TessalineListViewController::reloadData()
{
    // Schedules a repaint of every visible row; the model itself is not touched.
    sourceList->viewport()->update();
}
