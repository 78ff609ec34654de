/*
 * Gives the login window its warning boxes and its catalogue-driven notices. Every box goes
 * through openWarning, which builds a window-modal QMessageBox over the window, deletes it when it
 * closes, and reports only whether the first button was pressed. The show methods differ in their
 * button titles and in which button Escape presses. The notices look their text up in the alert
 * catalogue by code and reach the screen through addAlertView. closeApp ends the event loop unless
 * an upgrade holds the application.
 */
#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUExtensions/MessageBoxText.h"
#include "TUExtensions/SheetQueue.h"

#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

// The login window's warning boxes and the sheet presenters nothing else in the window offers.
// A box is window-modal over the login window and opened with open(): the caller goes on at
// once and the answer comes from the event loop.

namespace {

// A warning box over `window` with `titles` in order; the first is the default (Return).
// Escape presses `escapeIndex`, or nothing when it is negative. `answer` gets true when the
// first button closed the box, false for any other ending.
QMessageBox* openWarning(QWidget* window, const QString& header, const QString& body, const QStringList& titles,
                         int escapeIndex, std::function<void(bool)> answer)
{
    // The box is parented to the window and deleted on close, so the returned pointer may only be
    // used before the box ends.
    auto* box = new QMessageBox(window);
    box->setObjectName(QStringLiteral("loginWarning"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Tessaline Upgrade"));
    // Catalogue texts with the cloud's values filled in.
    MessageBoxText::setPlain(box, header, body);
    QList<QPushButton*> buttons;
    for (const QString& title : titles) {
        // Only the first title gets the accept role; the rest are rejects, whatever their text.
        QPushButton* button = box->addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        button->setAccessibleName(title);
        buttons << button;
    }
    // titles must not be empty, and escapeIndex must be below its count, because first() and at()
    // read them unchecked.
    box->setDefaultButton(buttons.first());
    box->setEscapeButton(escapeIndex >= 0 ? buttons.at(escapeIndex) : nullptr);
    QPushButton* first = buttons.first();
    // The box is the connection's context, so the handler goes with the box, and an empty answer
    // is skipped.
    QObject::connect(box, &QMessageBox::finished, box, [box, first, answer](int) {
        if (answer)
            answer(box->clickedButton() == first);
    });
    SheetQueue::open(box);
    return box;
}

} // namespace

void TessalineLoginViewController::showAlertOkCancel(const QString& key, const QString& header, const QString& body,
                                                     std::function<void(bool)> completion)
{
    Q_UNUSED(key);
    TU_TRACE("showAlertOkCancel(key:header:body:completion:)");
    // Yes answers true; Escape presses No, which answers false.
    openWarning(this, header, body, {QStringLiteral("Yes"), QStringLiteral("No")}, 1, std::move(completion));
}

void TessalineLoginViewController::showStmInstallationOk(const QString& key, const QString& header,
                                                         const QString& body, std::function<void(bool)> completion)
{
    Q_UNUSED(key);
    TU_TRACE("showStmInstallationOk(key:header:body:completion:)");
    // Its one button only acknowledges, so Escape may press it.
    openWarning(this, header, body, {QStringLiteral("Ok")}, 0, std::move(completion));
}

void TessalineLoginViewController::showStmInstallationOkCancel(const QString& key, const QString& header,
                                                               const QString& body, std::function<void(bool)> completion)
{
    Q_UNUSED(key);
    TU_TRACE("showStmInstallationOkCancel(key:header:body:completion:)");
    // Cancel comes first here, so the completion gets true for Cancel and false for Ok, and Escape
    // presses Cancel.
    openWarning(this, header, body, {QStringLiteral("Cancel"), QStringLiteral("Ok")}, 0, std::move(completion));
}

void TessalineLoginViewController::showAlertWithCompletion(const QString& key, const QString& header,
                                                           const QString& body, std::function<void(bool)> completion)
{
    Q_UNUSED(key);
    TU_TRACE("showAlertWithCompletion(key:header:body:completion:)");
    // With -1, Escape presses nothing; only the one button answers true.
    openWarning(this, header, body, {QStringLiteral("Download and Install")}, -1, std::move(completion));
}

void TessalineLoginViewController::showErrorMessageLoginScreen(const QString& auditCode, const QString& auditText)
{
    MainQueue::async(this, [this, auditCode, auditText] {
        QString message = auditText;
        // An audit text that is given is shown unchanged. Otherwise the code's catalogue entry is
        // used, falling back to the entry for code 100, with CCCC replaced by the code: code 42
        // missing from the catalogue shows entry 100's text with 42 in place of CCCC. With neither
        // entry the message stays empty.
        if (message.isEmpty()) {
            const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(auditCode);
            const std::optional<StructTuaMessage> shown =
                entry ? entry : TessalineAlerts::catalogueMessage(QStringLiteral("100"));
            message = shown ? shown->messagerDescriptionUserFriendly : QString();
            message.replace(QStringLiteral("CCCC"), auditCode);
        }
        addAlertView(this, AppConstants::Alerts::titles::notification, std::nullopt, message, true);
    });
}

void TessalineLoginViewController::showAlertNoInternet(bool quit)
{
    // quit is not read, so the notice is the same either way.
    Q_UNUSED(quit);
    const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(QStringLiteral("5000025"));
    addAlertView(this, AppConstants::Alerts::titles::notification, std::nullopt,
                 entry ? entry->messagerDescriptionUserFriendly
                       : QStringLiteral("Please check your internet connection and try again."),
                 std::nullopt);
    // Only a catalogue entry has a technical description to log; the fallback text is shown but
    // not logged.
    if (entry)
        Logger::log(entry->messageDescription);
}

void TessalineLoginViewController::showAlertAuditCode(const QString& auditCode)
{
    TU_TRACE("showAlert(auditCode:)");
    const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(auditCode);
    // An unknown code shows nothing, yet it still becomes the status reason below.
    if (entry)
        addAlertView(this, AppConstants::Alerts::titles::notification, std::nullopt,
                     entry->messagerDescriptionUserFriendly, true);
    // Only this code also sends an audit and logs its description.
    if (auditCode == u"5000010") {
        GlobalManager::shared().sendAudit(auditCode);
        if (entry)
            Logger::log(entry->messageDescription);
    }
    g_statusTextReason = auditCode;
}

void TessalineLoginViewController::showAlertPurple(const QString& header, const QString& body)
{
    Q_UNUSED(header);
    Q_UNUSED(body);
    // header and body are not read. The text is catalogue entry 5000027's, shown as the box's
    // header with an empty body, and no answer is wanted.
    MainQueue::async(this, [this] {
        const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(QStringLiteral("5000027"));
        QMessageBox* box = openWarning(this, entry ? entry->messagerDescriptionUserFriendly : QString(), QString(),
                                       {QStringLiteral("OK")}, 0, {});
        box->setObjectName(QStringLiteral("purpleWarning"));
        box->setAutoFillBackground(true);
        QPalette colours = box->palette();
        // The background is the palette's light grey, or white when the palette has no colour by
        // that name.
        colours.setColor(QPalette::Window, ShellPalette::named(QStringLiteral("lightgrey")).value_or(Qt::white));
        box->setPalette(colours);
    });
}

void TessalineLoginViewController::closeApp(bool result)
{
    Q_UNUSED(result);
    // Ending the application would take a running programmer tool down with it.
    if (TessalineAlerts::upgradeHoldsTheApplication(this)) {
        // The refusal names Close as the action refused, and the app stays open.
        TessalineAlerts::refuseWhileUpgrading(this, QStringLiteral("Close"));
        return;
    }
    // Leaves the event loop with status 0, so main returns from exec and runs its clean-up of
    // started processes.
    QCoreApplication::exit(0);
}

void TessalineLoginViewController::showAlertEulaOkCancelAction(bool result)
{
    // Only a true answer logs and ends the app; false leaves everything as it is.
    if (!result)
        return;
    Logger::log(QStringLiteral("Eula rejected."));
    closeApp(true);
}
