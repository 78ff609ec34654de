#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/EmailRelay.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/StandardOutput.h"
#include "TUHelpers/UpgradeTarget.h"
#include "TUModels/CallResult.h"
#include "TUModels/FirmwareReviewChangeRecords.h"
#include "TUModels/StructTuaMessage.h"
#include "platform/AppTimer.h"
#include "platform/Bundle.h"

#include <QDir>

#include <algorithm>

// The end of a run: the transmitter's result register read by the cloud, and on success the
// cloud record, the reset of the upgrade and quiz state, the completion e-mail and the removal
// of the firmware files.

namespace {

const QString kCompletionSubject = QStringLiteral("Tessaline Transmitter Upgrade Complete");
// The longest piece of an unexpected result text that goes to the log.
constexpr qsizetype kLoggedResultChars = 40;

// The catalogue's own entry, not the fallback that stands in for a missing one.
bool catalogueHolds(const QString& code)
{
    return std::any_of(TuaMessage.cbegin(), TuaMessage.cend(),
                       [&](const StructTuaMessage& entry) { return entry.messageCode == code; });
}

QString htmlEscaped(const OptString& text)
{
    return text.value_or(QString()).toHtmlEscaped();
}

} // namespace

void TessalineHomeScreenViewController::callApiVerifyUpgradeResult(const QList<int>& foo)
{
    TU_TRACE("callApiVerifyUpgradeResult(foo:)");
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls()) {
        if (m_upgradeRunActive) {
            m_readBackTrouble = ReadBackTrouble::network;
            m_readBackTroubleStep = QStringLiteral("the upgrade result");
            readBackFailed(QStringLiteral("Firmware upgrade: the upgrade result cannot be sent without the internet"));
        }
        return;
    }
    const quint64 run = m_upgradeRun;
    QList<qint64> values;
    for (int byte : foo)
        values.append(byte);
    CloudSession::shared().callApiVerifyUpgradeResult_Post(values, this, [this, run](const CallResult<QString>& result) {
        if (!isCurrentRun(run, "the upgrade result"))
            return;
        readBackCallEnded(result ? nullptr : &result.error(), Carried::TransmitterBytes,
                          QStringLiteral("the upgrade result"));
        if (!result) {
            stopOnCloudFailure(result.error(), "the upgrade result");
            return;
        }
        judgeUpgradeResult(result.value());
    });
}

void TessalineHomeScreenViewController::writtenTransmitterLeft(const QString& how)
{
    Logger::log(QStringLiteral("Firmware upgrade: the written transmitter has gone (%1); it is read again when it "
                               "comes back, within the run's limits")
                    .arg(how));
    // What was read before does not describe what comes back: nothing shows it until it is read
    // again. The run keeps the identity it read, for the judgement of a result already asked for.
    g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis = false;
    // Whichever reading comes next (the transmitter's return, the run's re-asks) reads the
    // result register again once the write is judged; judging it opens that way itself.
    if (m_runWritten)
        g_upgradeFirmwareDone = true;
    awaitWrittenTransmitter();
}

void TessalineHomeScreenViewController::awaitWrittenTransmitter()
{
    // Away from its port it is read only once the user puts it back: the page asks for that,
    // unless it comes back by itself first, as it does when its new firmware starts.
    if (g_TxIsPhysicallyConnectedToUsb || m_writtenAway)
        return;
    if (!m_awayRequest) {
        m_awayRequest = new AppTimer(this);
        m_awayRequest->setSingleShot(true);
        connect(m_awayRequest, &AppTimer::timeout, this, [this] {
            if (!m_upgradeRunActive || g_TxIsPhysicallyConnectedToUsb || std::exchange(m_writtenAway, true))
                return;
            Logger::log(QStringLiteral("Firmware upgrade: the written transmitter has stayed away; the page asks for "
                                       "it back"));
            NotificationCenter::defaultCenter().post(Notifications::upgradeWaitsForTransmitter, true);
        });
    }
    // Each time it leaves, the wait starts afresh.
    m_awayRequest->start(kAwayBeforeAsking);
}

void TessalineHomeScreenViewController::writtenTransmitterBack()
{
    if (m_awayRequest)
        m_awayRequest->stop();
    if (std::exchange(m_writtenAway, false))
        NotificationCenter::defaultCenter().post(Notifications::upgradeWaitsForTransmitter, false);
}

void TessalineHomeScreenViewController::judgeUpgradeResult(const QString& result)
{
    if (result != QLatin1String("0")) {
        QString code = QStringLiteral("500000") + result;
        // The cloud keeps the result the transmitter reported, whether or not a message names it.
        GlobalManager::shared().sendAudit(code, 5);
        if (!catalogueHolds(code)) {
            Logger::log(QStringLiteral("Firmware upgrade: the result \"%1\" has no message; it is reported as 5000055")
                            .arg(result.left(kLoggedResultChars)));
            code = QStringLiteral("5000055");
        }
        failUpgradeRun(code);
        return;
    }
    // The register keeps its success value from an earlier write: a write that did not happen
    // shows only in the version the transmitter runs.
    if (!UpgradeTarget::reachedByTransmitterRead()) {
        Logger::log(QStringLiteral("Firmware upgrade: the result register reads success, but transmitter %1 runs %2; "
                                   "the run set out to bring %3 to %4")
                        .arg(g_deviceIDFromTx.value_or(QString()), g_fullVersionFromTx.value_or(QString()),
                             originalTxNo.value_or(QString()), targetFirmwareVersion.value_or(QString())));
        failUpgradeRun(std::nullopt);
        return;
    }
    finishSuccessfulUpgrade();
}

void TessalineHomeScreenViewController::finishSuccessfulUpgrade()
{
    endUpgradeRun();
    putTransmitterValues(g_deviceIDFromTx.value_or(QString()), g_fullVersionFromTx.value_or(QString()));
    g_dfuInProgress = false;
    Notifications::postUpdateFimwareProgress(100.0);
    g_upgradeStartTime = 0;
    g_quizFailAttempts = 0;
    g_resumeQuiz = false;
    defaults.set(false, QString::fromLatin1(DefaultsKeys::kResumeQuiz));
    sendEmail(kCompletionSubject, constructReviewChangesEmail(), g_loggedInUser.value_or(QString()), true);
    removeAllHexFiles();
    g_upgradeInProgress = false;
}

void TessalineHomeScreenViewController::removeAllHexFiles()
{
    TU_TRACE("removeAllHexFiles()");
    if (!g_directoryURL)
        return;
    const QDir folder(g_directoryURL->toLocalFile());
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() != QLatin1String("hex"))
            continue;
        if (!QFile::remove(entry.absoluteFilePath()))
            Logger::log(QStringLiteral("A firmware file could not be removed: ") + entry.fileName());
    }
}

QString TessalineHomeScreenViewController::constructReviewChangesEmail()
{
    TU_TRACE("constructReviewChangesEmail()");
    const QString supportWeb = hostWebUrl.value_or(QString()).toHtmlEscaped();
    const QString supportMail = g_HELPEMAILADDR.value_or(QString()).toHtmlEscaped();
    const QString phone = Bundle::main().configurationValue(QStringLiteral("HELPPHONENUMBER")).value_or(QString()).toHtmlEscaped();
    QString html = QStringLiteral(
        "<html>\n   <head>\n"
        "      <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
        " <meta http-equiv=\"Content-Style-Type\" content=\"text/css\" />\n"
        "      <meta name=\"generator\" content=\"Aspose.Words for .NET 23.10.0\" />\n"
        "      <title></title>\n<style type=\"text/css\">\n"
        "body { font-family:'sans-serif'; font-size:10pt;margin:-3px 0px 0px 8px; }\n"
        ".no-data{text-align: center;margin-top: 104px;font-size: large;color: #0071a4;}  ul{\npadding:0px 0px 0px 50px;\nmargin:0px;\n}\n"
        "p {\nmargin:0px;\n}\nli {\nmargin:5px 0px 0px 0px;\n}\n"
        ".version-header h3{\ncolor:#0071a4;\nmargin: 5px 0px 5px -5px;\n}\n"
        ".light-gray h3{\ncolor:#7D7D82;\n margin:0px 0px 0px -5px;}\n"
        "h5{\ncolor:#167dab;\nmargin:10px 0px 0px -5px\n}\nsection {\nmargin-bottom:15px;\n}\n  \n"
        ".footer{margin-top:15px;}    </style>   </head>\n   <body>\n\n"
        "        <div class='footer'>Dear {CUSTOMERNAME},</div>\n"
        "        <div class='footer'>You have completed the upgrade of your Tessaline Transmitter (Serial Number: {TXSERIAL}) to version {NEWVERSION}.</div>\n"
        "        <div class='footer'>Please review the change(s) to your system below:\n      <div>\n\n\n\n"
        "\n\n  <section>\n");
    // The release notes are the cloud's HTML and go in as they are.
    for (const StructFirmwareReviewChange& change : ReviewChanges) {
        html += QStringLiteral("<h5>") + change.headerText + QStringLiteral("</h5><ul>");
        for (const FirmwareReviewChangeDetail& detail : change.firmwareReviewChangeDetails)
            html += QStringLiteral("<li>") + detail.detailText + QStringLiteral("</li>");
        html += QStringLiteral("</ul>");
    }
    html += QStringLiteral("          \n        </section>\n\n"
                           "        <div class='footer'>Please refer to the Tessaline User Guide for details regarding any impact to device performance.\n"
                           "           </div><div class='footer'>For more information on Tessaline, please visit ")
        + supportWeb + QStringLiteral(".\n           </div>\n\n"
                                      "           <div class='footer'>Should you have any questions, please contact Tessaline Customer Care at ")
        + phone + QStringLiteral(" or email</div>\n           <div class='footer'><a href=\"mailto:") + supportMail
        + QStringLiteral("\">") + supportMail
        + QStringLiteral("</a></div>\n"
                         "            <div></div>\n            <div class='footer'>Thanks,</div>\n"
                         "            <div class='footer'>The Tessaline Team</div>\n"
                         "            <div class='footer'>")
        + supportWeb + QStringLiteral("</div>\n           </div>\n           </body>\n        </html>");
    // The user's and the transmitter's values are text, never markup.
    const QString customer = UserFirmwareInfo ? UserFirmwareInfo->firstName + QLatin1Char(' ') + UserFirmwareInfo->lastName
                                              : QString();
    html.replace(QStringLiteral("{NEWVERSION}"), htmlEscaped(g_fullVersionFromTx));
    html.replace(QStringLiteral("{TXSERIAL}"), htmlEscaped(g_deviceIDFromTx));
    html.replace(QStringLiteral("{CUSTOMERNAME}"), customer.toHtmlEscaped());
    return html;
}

void TessalineHomeScreenViewController::sendEmail(const QString& subject, const QString& body, const QString& to,
                                                  bool isHtml)
{
    TU_TRACE("sendEmail(subject:body:attachment:fileName:to:isHtml:)");
    EmailMessage message{.toAddress = to.isEmpty() ? g_HELPEMAILADDR.value_or(QString()) : to,
                         .subject = subject,
                         .body = body,
                         .isBodyHtml = isHtml,
                         .attachment = std::nullopt};
    // The outcome of the run does not depend on the e-mail.
    EmailRelay::send(message, this, [](const CallResult<>& sent) {
        StandardOutput::printLine(sent ? QStringLiteral("The completion e-mail was sent")
                                       : QStringLiteral("The completion e-mail was not sent: ") + sent.error().text());
    });
}
