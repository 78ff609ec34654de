/*
 * Builds the header captions and the hidden status and navigation controls into the header and
 * footer widgets found by name, and puts a version label in the footer. Also tracks whether the
 * transmitter's USB port is present, appends to the user-friendly log view, and prints serial-port
 * changes. Widget updates from these paths are queued through MainQueue::async with the controller
 * as context. buildStatusControls needs the loginHeader and loginFooter widgets to exist, and
 * needs btSignOutAfterUpGrade to be built already by the stage screens.
 */
#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUExtensions/ShellPalette.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"
#include "TUHelpers/TransmitterPorts.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/SerialPortMonitor.h"
#include "platform/UserDefaults.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>

// The window's version label, the transmitter's status labels and navigation buttons, and the
// user-friendly log of the installers.

namespace {

// Plain-text format shows any markup in a value literally; the label starts hidden.
QLabel* statusLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->hide();
    return label;
}

QPushButton* hiddenButton(const QString& title, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(name);
    // The accessible name repeats the visible title.
    button->setAccessibleName(title);
    button->hide();
    return button;
}

// Skips placement when the band is null or has no layout; the control then stays an unplaced
// child.
void addTo(QWidget* band, QWidget* control)
{
    if (band && band->layout())
        band->layout()->addWidget(control);
}

} // namespace

void TessalineLoginViewController::buildHeaderCaptions(QWidget* header)
{
    // Captions are added to the header layout in the order of the calls below.
    const auto caption = [header](QPointer<QLabel>& label, const QString& name, const QString& text) {
        label = statusLabel(name, header);
        label->setText(text);
        addTo(header, label);
    };
    caption(logo, QStringLiteral("logo"), QString());
    // The mark is drawn at 32×32 pixels.
    logo->setPixmap(ShellPalette::image(QStringLiteral("tessaline_mark")).pixmap(QSize(32, 32)));
    logo->setAccessibleName(tr("Tessaline"));
    caption(imageViewDoctorClientBackground, QStringLiteral("imageViewDoctorClientBackground"), QString());
    caption(lbYourTessalineCGMSystem, QStringLiteral("lbYourTessalineCGMSystem"), tr("Your Tessaline CGM System"));
    caption(lbActiveTransmitterSn, QStringLiteral("lbActiveTransmitterSn"), tr("Active Transmitter SN:"));
    caption(lbCurrentTransmitterVer, QStringLiteral("lbCurrentTransmitterVer"), tr("Current Transmitter Version:"));
    caption(lbTessalineMobileAppSoftwareVer, QStringLiteral("lbTessalineMobileAppSoftwareVer"),
            tr("Tessaline Mobile App Software Version:"));
    caption(lblLoggedInUser, QStringLiteral("lblLoggedInUser"), tr("Logged in user:"));

    viewNavigation = new QWidget(this);
    viewNavigation->setObjectName(QStringLiteral("viewNavigation"));
    viewNavigation->setAutoFillBackground(true);
    QPalette white = viewNavigation->palette();
    white.setColor(QPalette::Window, ShellPalette::platformWhite());
    viewNavigation->setPalette(white);
    viewNavigation->hide();
    // If the header is not in the column, indexOf gives -1 and the navigation bar is inserted at
    // index 0, the top.
    if (auto* column = qobject_cast<QBoxLayout*>(layout()))
        column->insertWidget(column->indexOf(header) + 1, viewNavigation);
}

void TessalineLoginViewController::buildStatusControls()
{
    auto* header = findChild<QWidget*>(QStringLiteral("loginHeader"));
    auto* footer = findChild<QWidget*>(QStringLiteral("loginFooter"));
    viewHeader = header;
    viewFooter = footer;
    buildHeaderCaptions(header);

    // Rich text, since updateAppVersionFromBundle fills it with coloured spans.
    textFieldAppVersion = new QLabel(footer);
    textFieldAppVersion->setObjectName(QStringLiteral("textFieldAppVersion"));
    textFieldAppVersion->setTextFormat(Qt::RichText);
    textFieldAppVersion->setAccessibleName(tr("Application version"));
    addTo(footer, textFieldAppVersion);

    // The signed-in header's transmitter labels and the navigation buttons: the login window
    // hands over to the home screen before it would show them, so they stay hidden.
    lbActiveTransmitterSnValue = statusLabel(QStringLiteral("lbActiveTransmitterSnValue"), header);
    lbCurrentTransmitterVerValue = statusLabel(QStringLiteral("lbCurrentTransmitterVerValue"), header);
    btViewHistory = hiddenButton(tr("View History"), QStringLiteral("btViewHistory"), header);
    btNeedHelp = hiddenButton(tr("Need Help?"), QStringLiteral("btNeedHelp"), header);
    btSignOut = hiddenButton(tr("Sign Out"), QStringLiteral("btSignOut"), header);
    // The window manager's own close button does the cross button's work on Linux.
    btCloseCross = hiddenButton(tr("Close"), QStringLiteral("btCloseCross"), header);
    // Added after the captions, in this order, so they follow the captions in the header layout.
    for (QWidget* control : {static_cast<QWidget*>(lbActiveTransmitterSnValue.data()),
                             static_cast<QWidget*>(lbCurrentTransmitterVerValue.data()),
                             static_cast<QWidget*>(btViewHistory.data()), static_cast<QWidget*>(btNeedHelp.data()),
                             static_cast<QWidget*>(btSignOut.data()), static_cast<QWidget*>(btCloseCross.data())})
        addTo(header, control);
    connect(btSignOut, &QPushButton::clicked, this, &TessalineLoginViewController::SignOutClicked);
    connect(btCloseCross, &QPushButton::clicked, this, &TessalineLoginViewController::closeCrossBtnClicked);

    // The after-upgrade screen's button (built with its screen), which no path shows.
    connect(btSignOutAfterUpGrade, &QPushButton::clicked, this,
            &TessalineLoginViewController::btSignOutAfterUpgradeClicked);
}

void TessalineLoginViewController::updateAppVersionFromBundle()
{
    TU_TRACE("updateAppVersionFromBundle()");
    const QString version = Bundle::main().object(QStringLiteral("CFBundleShortVersionString")).toString();
    // A failed save is only logged; the label is still updated.
    if (!defaults.set(version, QLatin1String(DefaultsKeys::kCurrentAppVersion)))
        Logger::log(QStringLiteral("updateAppVersionFromBundle(): ") + defaults.lastError());
    MainQueue::async(this, [this, version] {
        const auto colour = [](const char* name) {
            // A palette name that is not found falls back to the primary text colour.
            return ShellPalette::named(QLatin1String(name)).value_or(ShellPalette::textPrimary()).name();
        };
        textFieldAppVersion->setFont(ShellPalette::font(12, QFont::Medium));
        // Both texts are HTML-escaped before going into the markup; version "2.1" shows as
        // "Upgrade App Version: " in grey followed by "v2.1" in blue.
        textFieldAppVersion->setText(QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3\">v%4</span>")
                                         .arg(colour("grey"), tr("Upgrade App Version: ").toHtmlEscaped(),
                                              colour("blue"), version.toHtmlEscaped()));
    });
}

void TessalineLoginViewController::checkTxConnectionAndUpdateStatus()
{
    // The same ports as the home screen's: an ACM port with the transmitter's USB id counts too.
    const bool pluggedIn = !TransmitterPorts::present().isEmpty();
    // Set at once for the calling thread, then set again on the main queue.
    g_TxIsPhysicallyConnectedToUsb = pluggedIn;
    StandardOutput::printLine(pluggedIn ? QStringLiteral("port found") : QStringLiteral("port not found"));
    MainQueue::async(this, [this, pluggedIn] {
        g_TxIsPhysicallyConnectedToUsb = pluggedIn;
        // When the port is present, the value labels are left as they are; only absence resets
        // them to N/A.
        if (pluggedIn)
            return;
        lbActiveTransmitterSnValue->setText(QStringLiteral("N/A"));
        lbCurrentTransmitterVerValue->setText(QStringLiteral("N/A"));
    });
}

void TessalineLoginViewController::addToLogUserFriendly(const OptString& logText)
{
    TU_TRACE("addToLogUserFriendly(logText:)");
    // Consecutive duplicates are dropped: A, A, B prints A then B, while A, B, A prints all three.
    if (!userFriendlyLogText || logText == lastPrint)
        return;
    MainQueue::async(this, [logText] {
        if (!g_logTextView)
            return;
        // An empty OptString adds no text but still scrolls to the bottom, and it becomes
        // lastPrint, so a second empty one is skipped.
        if (logText) {
            QTextCursor end(g_logTextView->document());
            end.movePosition(QTextCursor::End);
            end.insertText(*logText);
        }
        g_logTextView->verticalScrollBar()->setValue(g_logTextView->verticalScrollBar()->maximum());
    });
    // Updated right away rather than in the queued task, so the next call's duplicate check sees
    // this text even before it is drawn.
    lastPrint = logText;
}

void TessalineLoginViewController::enableDisableNavigationButtonsDuringOrAfterUpgradeProcess()
{
    TU_TRACE("enableDisableNavigationButtonsDuringOrAfterUpgradeProcess()");
    // While an upgrade runs, the buttons are disabled and the review button is also hidden.
    const bool idle = !g_upgradeInProgress;
    btReviewChanges->setEnabled(idle);
    btReviewChanges->setHidden(!idle);
    btViewHistory->setEnabled(idle);
    btNeedHelp->setEnabled(idle);
    btSignOut->setEnabled(idle);
}

namespace {

void printPorts(const Notification& notification, const QString& what)
{
    // Prints only notifications that name ports and concern the transmitter.
    if (!SerialPortMonitor::namesPorts(notification) || !TransmitterPorts::concernsTransmitter(notification))
        return;
    QStringList names;
    for (const SerialPortEntry& port : SerialPortMonitor::portsIn(notification))
        names << port.name;
    // Output looks like "Ports were connected: [a, b]".
    StandardOutput::printLine(what + QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']'));
}

} // namespace

void TessalineLoginViewController::serialPortsWereConnected(const Notification& notification)
{
    TU_TRACE("serialPortsWereConnected(_:)");
    printPorts(notification, QStringLiteral("Ports were connected: "));
}

void TessalineLoginViewController::serialPortsWereDisconnected(const Notification& notification)
{
    TU_TRACE("serialPortsWereDisconnected(_:)");
    printPorts(notification, QStringLiteral("Ports were disconnected: "));
}

void TessalineLoginViewController::callApiVerifyHash(const QList<qint64>& responseBytes)
{
    Q_UNUSED(responseBytes);
}

void TessalineLoginViewController::checkMd5() {}

void TessalineLoginViewController::callApiVerifyMd5(const QString& md5string)
{
    Q_UNUSED(md5string);
}
