/*
 * Sends the help page's requests as e-mail through EmailRelay. SendButtonClicked picks the request
 * from the popup's text. The two message kinds share sendMessage, which takes a composer from
 * HelpRequestTexts and attaches the audit log. The paper-copy request checks the address fields
 * and sends no attachment. Each path checks the connection first, then the user's input, and
 * sendEmail checks the recipient last, so each refusal shows one notification and sends nothing.
 */
#include "TUControllers/ReviewHistoryHelp/TesalineHelpViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/Helper.h"
#include "TUModels/AuditHistoryRecords.h"
#include "TUModels/FirmwareInformationRecords.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using Kind = TesalineHelpViewController::selectedMenuType;

void TesalineHelpViewController::SendButtonClicked()
{
    // A popup text that names no menu entry is treated as troubleshooting.
    switch (menuType(popupButton->text()).value_or(Kind::TroubleShooting)) {
    case Kind::SelectOption:
        showNotification(QStringLiteral("Please select an option"));
        return;
    case Kind::TroubleShooting:
        sendTroubleShootingMessage();
        return;
    case Kind::RequestCopy:
        sendRequestACopyDetails();
        return;
    case Kind::Other:
        sentOtherMessage();
        return;
    }
}

void TesalineHelpViewController::sendTroubleShootingMessage()
{
    sendMessage(HelpRequestTexts::troubleshooting);
}

void TesalineHelpViewController::sentOtherMessage()
{
    sendMessage(HelpRequestTexts::other);
}

void TesalineHelpViewController::sendMessage(MessageComposer compose)
{
    if (!isInternetConnected()) {
        // The connection is checked before the text is read, so when offline this catalogue
        // message appears even for a blank message.
        showCatalogueMessage(QStringLiteral("5000025"));
        return;
    }
    const QString message = troubleshootingTextView->toPlainText();
    // Only spaces count as blank, so a message made only of line feeds is still sent.
    if (HelpRequestTexts::isBlank(message)) {
        showNotification(QStringLiteral("Message can not be blank!"));
        return;
    }
    // The date and system information are read at send time, and the attachment is the whole audit
    // history encoded under the activity-log file name.
    sendEmail(compose(message, Helper::getGmtDateTimeString(), Helper::getSystemInfo(UserFirmwareInfo)),
              EmailMessage::Attachment{HelpRequestTexts::kActivityHistoryFileName,
                                       Helper::getBase64AuditLog(AuditHistory)});
}

HelpRequestTexts::ShipTo TesalineHelpViewController::shipTo() const
{
    // The values are given in ShipTo's member order because the struct is filled by position; a
    // reordered list would put text in the wrong address field.
    return {textFieldFirstName->text(), textFieldLastName->text(),  textFieldAddress->text(),
            textFieldAddressDetail->text(), textFieldSuite->text(), textFieldCity->text(),
            textFieldState->text(),         textFieldZip->text()};
}

void TesalineHelpViewController::sendRequestACopyDetails()
{
    if (!isInternetConnected()) {
        showCatalogueMessage(QStringLiteral("5000025"));
        return;
    }
    const HelpRequestTexts::ShipTo address = shipTo();
    if (!HelpRequestTexts::hasRequiredFields(address)) {
        showNotification(QStringLiteral("Please fill out all the fields!"));
        return;
    }
    sendEmail(HelpRequestTexts::paperCopy(address, Helper::getGmtDateTimeString(),
                                          Helper::getSystemInfo(UserFirmwareInfo)),
              std::nullopt);
}

void TesalineHelpViewController::sendEmail(const HelpRequestTexts::Email& email,
                                           std::optional<EmailMessage::Attachment> attachment)
{
    EmailMessage message;
    // A missing or whitespace-only support address stops the send here, before anything reaches
    // the relay.
    message.toAddress = g_HELPEMAILADDR.value_or(QString()).trimmed();
    if (message.toAddress.isEmpty()) {
        Logger::log(QStringLiteral("Help request not sent: no support address"));
        showNotification(kNoRecipientMessage);
        return;
    }
    message.subject = email.subject;
    message.body = email.body;
    message.attachment = std::move(attachment);
    EmailRelay::send(message, this, [this](const CallResult<>& sent) {
        if (sent) {
            showAlerts();
            return;
        }
        // Only a request the relay took resets the page; everything typed stays for a retry. Why
        // it was not taken is said as every page says a failed call: by the party its evidence
        // names, and one never sent by its reason.
        Logger::log(QStringLiteral("Help request not sent: ") + sent.error().text());
        TessalineAlerts::showCatalogueMessage(this, AppConstants::CloudFailure::codeFor(sent.error()));
    });
}

void TesalineHelpViewController::showAlerts()
{
    // The popup is read again when the reply arrives, so the confirmation text follows the entry
    // selected at that moment.
    const bool paperCopy = menuType(popupButton->text()) == Kind::RequestCopy;
    addAlertView(this, AppConstants::Alerts::titles::notification, std::nullopt,
                 paperCopy ? AppConstants::Alerts::descriptions::userGuide : AppConstants::Alerts::descriptions::help,
                 true);
    // The reset comes after the alert, so what was typed is cleared only once the relay has taken
    // the request.
    resetHelpView();
}
