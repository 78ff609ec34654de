/*
 * Builds the sidebar: a fixed-height list of the four sidebar items, with a status card at the
 * bottom holding captioned labels for the transmitter, its firmware, both app versions and the
 * signed-in user. The constructor builds the widgets first, then viewDidLoad installs the model, a
 * gating selection model and the row delegate, fills the labels from globals and subscribes to
 * notifications. After that, notification handlers rewrite the two transmitter labels from globals
 * such as g_TxIsPhysicallyConnectedToUsb, g_deviceIDFromTx and g_fullVersionFromTx. m_readingWait
 * keeps a waiting message from its announcement until the transmitter is identified or unplugged.
 */
#include "TUControllers/WindowShell/TessalineListViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/WindowShell/ElidingLabel.h"
#include "TUExtensions/ShellPalette.h"
#include "TUControllers/WindowShell/SidebarOutlineView.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/TransmitterPorts.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QStringListModel>
#include <QVBoxLayout>

namespace {

// The text of every value label until something sets it, and of any field whose value is unknown.
const QString kNoValue = QStringLiteral("---");
// Under the caption "Transmitter"; the upgrade page's own button names the transmitter.
const QString kConnecting = QStringLiteral("Connecting...");
// Also a marker: enableDisableMenuButtons compares the firmware label with this text to tell
// whether the label still belongs to the upgrade run.
const QString kUpgrading = QStringLiteral("upgrading...");

// Copies the widget's palette, changes one role and sets it back, so the other roles keep what the
// widget had.
void setColor(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

// A muted caption over a value label, one cell of the status card.
QLabel* addStatusField(QGridLayout* grid, int row, int column, int columnSpan, const QString& caption)
{
    auto* cell = new QVBoxLayout;
    cell->setSpacing(2);
    // The caption is upper-cased here, so callers pass ordinary tr() text.
    auto* title = new QLabel(caption.toUpper());
    title->setTextFormat(Qt::PlainText);
    QFont captionFont = ShellPalette::font(7.5, QFont::DemiBold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    title->setFont(captionFont);
    setColor(title, QPalette::WindowText, ShellPalette::textMuted());
    // Each value starts as kNoValue until updateUI or a handler sets it.
    auto* value = new ElidingLabel(kNoValue);
    value->setFont(ShellPalette::font(10.0));
    setColor(value, QPalette::WindowText, ShellPalette::textPrimary());
    cell->addWidget(title);
    cell->addWidget(value);
    // The card's grid has two columns, so a span of 2 makes a full-width row and a span of 1 a
    // half-width one.
    grid->addLayout(cell, row, column, 1, columnSpan);
    // Only the value label is returned, because only it changes later; the caption stays fixed.
    return value;
}

} // namespace

TessalineListViewController::TessalineListViewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TessalineListViewController"));
    // Must come after buildView, since viewDidLoad uses sourceList and the status labels it
    // creates.
    buildView();
    viewDidLoad();
}

void TessalineListViewController::buildView()
{
    setMinimumWidth(232);
    setColor(this, QPalette::Window, ShellPalette::sidebarBackground());
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 18, 12, 16);
    layout->setSpacing(12);

    sourceList = new SidebarOutlineView(this);
    sourceList->setObjectName(QStringLiteral("sourceList"));
    sourceList->setAccessibleName(tr("Sections"));
    sourceList->setFrameShape(QFrame::NoFrame);
    sourceList->setFocusPolicy(Qt::StrongFocus);
    // No scroll bars are needed, because viewDidLoad fixes the list's height to fit every row.
    sourceList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sourceList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setColor(sourceList, QPalette::Base, ShellPalette::sidebarBackground());
    // With the viewport left unfilled, the sidebar background painted by this widget shows through
    // behind the rows.
    sourceList->viewport()->setAutoFillBackground(false);
    sourceList->setAttribute(Qt::WA_MacShowFocusRect, false);
    layout->addWidget(sourceList);
    // The stretch pushes the status card to the bottom, whatever the window height.
    layout->addStretch(1);
    layout->addWidget(buildStatusCard());
}

QWidget* TessalineListViewController::buildStatusCard()
{
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("statusCard"));
    // The selector names the card's object name, so the border and radius do not cascade to child
    // frames such as the rule below.
    card->setStyleSheet(QStringLiteral("QFrame#statusCard { background-color: %1; border: 1px solid %2;"
                                       " border-radius: 10px; }")
                            .arg(ShellPalette::windowBackground().name(), ShellPalette::separator().name()));
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(14, 12, 14, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    // Layout: rows 0 and 1 span the full width, row 2 holds the two app versions side by side, row
    // 3 is the rule and row 4 the user.
    labelConnectedTransmitter = addStatusField(grid, 0, 0, 2, tr("Transmitter"));
    labelConnectedTransmitterSW = addStatusField(grid, 1, 0, 2, tr("Transmitter firmware"));
    labelTessalineSWVersion = addStatusField(grid, 2, 0, 1, tr("Tessaline app"));
    labelUpgradeAppVersion = addStatusField(grid, 2, 1, 1, tr("Upgrade app"));
    auto* rule = new QFrame(card);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(ShellPalette::separator().name()));
    grid->addWidget(rule, 3, 0, 1, 2);
    labelLoggedInUser = addStatusField(grid, 4, 0, 2, tr("Signed in as"));
    return card;
}

void TessalineListViewController::viewDidLoad()
{
    // sidebarItems is a const list of four, so this is always "Upgrade".
    selectedItem = sidebarItems.first();

    m_items = new QStringListModel(sidebarItems, this);
    sourceList->setModel(m_items);
    // Every row change goes through selectionShouldChange first; a false answer keeps the current
    // row.
    m_selection = new SidebarSelectionModel(m_items, [this](int row) { return selectionShouldChange(row); }, this);
    QItemSelectionModel* storyboardSelection = sourceList->selectionModel();
    sourceList->setSelectionModel(m_selection);
    // setSelectionModel does not delete the model it replaces, so the view's default one is
    // deleted here.
    delete storyboardSelection;
    sourceList->setItemDelegate(makeRowDelegate());
    // The list is exactly as tall as its rows: with a row hint of 28 px, 28 × 4 + 4 = 116 px.
    sourceList->setFixedHeight(sourceList->sizeHintForRow(0) * int(sidebarItems.size()) + 4);
    // Connected to m_selection, the installed model, so changes that passed the gate reach
    // outlineViewSelectionDidChange.
    connect(m_selection, &QItemSelectionModel::selectionChanged, this, [this] { outlineViewSelectionDidChange(); });

    // Fills the labels once before any notification can arrive.
    updateUI();

    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, Notifications::SetTranmitterSWandAppVersions,
                       [this](const Notification&) { setTranmitterSWandAppVersions(); });
    center.addObserver(this, Notifications::SetTranmitterSWandAppVersionsBasedOnTxConnectionStatus,
                       [this](const Notification&) { setTranmitterSWandAppVersionsBasedOnTxConnectionStatus(); });
    center.addObserver(this, Notifications::SerialPortsWereConnected,
                       [this](const Notification& note) { serialPortConnected(note); });
    center.addObserver(this, Notifications::SerialPortsWereDisconnected,
                       [this](const Notification& note) { serialPortDisconnected(note); });
    center.addObserver(this, Notifications::EnableDisableMenuButtons,
                       [this](const Notification& note) { updateMenuButtons(note); });
    center.addObserver(this, Notifications::EnableDisableReviewChangesButtons,
                       [this](const Notification& note) { updateReviewChangesButtons(note); });
    center.addObserver(this, Notifications::TransmitterConnectionFailed,
                       [this](const Notification& note) { transmitterConnectionFailed(note); });
    center.addObserver(this, Notifications::TransmitterReadingWaits, [this](const Notification& note) {
        // The waiting text comes as the notification's object; it is shown only while a
        // transmitter sits in the cradle.
        m_readingWait = note.object.toString();
        showNoTransmitter();
    });
    center.addObserver(this, Notifications::CloseTheApp, [this](const Notification& note) { CloseTheApp(note); });
}

void TessalineListViewController::updateUI()
{
    // Without the application's version, the whole update is skipped and every label keeps its
    // current text.
    if (!g_fullVersionApp)
        return;
    labelTessalineSWVersion->setText(*g_fullVersionApp);
    labelLoggedInUser->setText(g_loggedInUser.value_or(kNoValue));
    // The Upgrade app version is prefixed with "v": a short version string of 1.4 shows as "v1.4".
    labelUpgradeAppVersion->setText(QStringLiteral("v")
                                    + Bundle::main().object(QStringLiteral("CFBundleShortVersionString")).toString());
    // A transmitter in USB shows "Connecting..."; otherwise showNoTransmitter decides.
    showTransmitterConnection(g_TxIsPhysicallyConnectedToUsb);
}

void TessalineListViewController::showTransmitterConnection(bool isConnecting)
{
    // The firmware is not known until the transmitter has answered: one label says what is
    // going on, the other shows no value.
    if (!isConnecting) {
        showNoTransmitter();
        return;
    }
    labelConnectedTransmitter->setText(kConnecting);
    labelConnectedTransmitterSW->setText(kNoValue);
    // Besides the labels, this tells the connecting indicator to start.
    Notifications::postStartTransmitterConnectingButton(true);
}

void TessalineListViewController::showNoTransmitter()
{
    // A transmitter in its cradle that the link reads again later: what the reading waits for
    // stays in view while the tries go on, whatever gave up waiting meanwhile.
    const bool waits = !m_readingWait.isEmpty() && g_TxIsPhysicallyConnectedToUsb;
    labelConnectedTransmitter->setText(waits ? m_readingWait : kNoValue);
    labelConnectedTransmitterSW->setText(kNoValue);
}

bool TessalineListViewController::showTransmitterIdentity()
{
    // The serial is written before the firmware is checked, so a known serial without a firmware
    // version leaves the serial shown, keeps the firmware label's earlier text and returns false.
    if (!g_deviceIDFromTx)
        return false;
    labelConnectedTransmitter->setText(QStringLiteral("SN ") + *g_deviceIDFromTx);
    if (!g_fullVersionFromTx)
        return false;
    labelConnectedTransmitterSW->setText(*g_fullVersionFromTx);
    return true;
}

void TessalineListViewController::setTranmitterSWandAppVersions()
{
    // The only place that marks the transmitter active: once its serial and version are known.
    if (!showTransmitterIdentity())
        return;
    g_TxIsActive = true;
    // Identified, the transmitter no longer waits, so a later showNoTransmitter shows "---".
    m_readingWait.clear();
}

void TessalineListViewController::setTranmitterSWandAppVersionsBasedOnTxConnectionStatus()
{
    // Only an identity read from the transmitter in the cradle now: one from before a write
    // does not describe what came back from it.
    if (g_TxIsPhysicallyConnectedToUsb && g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis) {
        showTransmitterIdentity();
        return;
    }
    showNoTransmitter();
}

void TessalineListViewController::serialPortConnected(const Notification& notification)
{
    // A mouse or a phone coming or going says nothing about the transmitter.
    if (!TransmitterPorts::concernsTransmitter(notification))
        return;
    // Without g_internet, a transmitter port appearing leaves the labels unchanged.
    if (g_internet)
        showTransmitterConnection(true);
}

void TessalineListViewController::serialPortDisconnected(const Notification& notification)
{
    if (!TransmitterPorts::concernsTransmitter(notification))
        return;
    // Gone from its cradle, the transmitter is waited for no longer.
    m_readingWait.clear();
    showTransmitterConnection(false);
}

void TessalineListViewController::transmitterConnectionFailed(const Notification& notification)
{
    Q_UNUSED(notification);
    // Unlike unplugging, m_readingWait is kept, so a transmitter still in USB goes on showing what
    // its reading waits for.
    showTransmitterConnection(false);
}

void TessalineListViewController::updateMenuButtons(const Notification& notification)
{
    // Only a bool object means anything here; any other notification is ignored.
    if (notification.object.typeId() != QMetaType::Bool)
        return;
    const bool isEnabled = notification.object.toBool();
    // Enabling and reloading run later on the main queue, with this widget as the context.
    MainQueue::async(this, [this, isEnabled] {
        enableDisableMenuButtons(isEnabled);
        reloadData();
    });
}

void TessalineListViewController::updateReviewChangesButtons(const Notification& notification)
{
    Q_UNUSED(notification);
    // The notification's object is not read; the rows are only redrawn.
    reloadData();
}

void TessalineListViewController::enableDisableReviewChangesButtons(bool isEnabled)
{
    enableDisableMenuButtons(isEnabled);
}

void TessalineListViewController::enableDisableMenuButtons(bool isEnabled)
{
    // A disabled list takes no clicks, so no row can be chosen while the run lasts.
    sourceList->setEnabled(isEnabled);
    if (!isEnabled) {
        // Marks the run on the firmware label; the check below tests for this exact text.
        labelConnectedTransmitterSW->setText(kUpgrading);
        return;
    }
    // The run is over, whatever its alert still has to say: the firmware shown is again the one
    // read from the transmitter in the cradle now, or none. A label that a transmitter event has
    // set since is that event's.
    if (labelConnectedTransmitterSW->text() != kUpgrading)
        return;
    // Example: after a run, if the transmitter is in USB, was read successfully and
    // g_fullVersionFromTx holds a version, that version shows; if any of these is missing, "---"
    // shows.
    const bool readNow = g_TxIsPhysicallyConnectedToUsb && g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis;
    labelConnectedTransmitterSW->setText(readNow && g_fullVersionFromTx ? *g_fullVersionFromTx : kNoValue);
}
