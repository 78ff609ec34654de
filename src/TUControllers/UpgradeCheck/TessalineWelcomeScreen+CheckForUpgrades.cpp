#include "TUControllers/UpgradeCheck/TessalineWelcomeScreen.h"

#include "TUAppdelegate/Globals.h"
#include "TUExtensions/SheetQueue.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/Helper.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/StandardOutput.h"
#include "TUHelpers/TransmitterReadingWait.h"
#include "platform/Clock.h"

#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

namespace {

// The home screen's timer reports a restart that did not come back after this long.
constexpr qint64 kDfuRestartReportedAfterSeconds = 60;

} // namespace

void TessalineWelcomeScreen::setChecking(bool checking)
{
    m_checking = checking;
    // A disabled button hands the keyboard to the next control in the chain, which is the
    // header's "Log out": the page holds it meanwhile, and gives it back.
    if (checking && buttonCheckForUpgrades->hasFocus())
        welcomeView->setFocus(Qt::OtherFocusReason);
    buttonCheckForUpgrades->setEnabled(!checking);
    if (!checking && welcomeView->hasFocus())
        buttonCheckForUpgrades->setFocus(Qt::OtherFocusReason);
    // The page's busy mark, unless it is showing a transmitter that is connecting.
    if (!buttonTransmitterConnecting->isVisible())
        circularProgressTransmitterConnecting->setVisible(checking);
}

void TessalineWelcomeScreen::checkForUpgradesButtonClicked()
{
    TU_TRACE("checkForUpgradesButtonClicked(_:)");
    if (m_checking)
        return;
    if (!g_TxIsPhysicallyConnectedToUsb) {
        runDfuProbe();
        return;
    }
    // The transmitter is on USB in normal operation: any later DFU finding is a new episode.
    m_automaticDfuRestarts = 0;
    if (!g_internet) {
        showMessage(QStringLiteral("5000025"), true, true);
        return;
    }
    const std::optional<QString> tx = StartGates::knownSerial(g_deviceIDFromTx);
    const std::optional<QString> cloud = StartGates::knownSerial(g_deviceIDFromCloud);
    if (tx != cloud) {
        // A transmitter whose reading broke off for the cloud is not to blame for it.
        if (!tx)
            showMessage(TransmitterReadingWait::notActiveCode(QStringLiteral("5000028")), true, true);
        else
            showMessage(QStringLiteral("5000023"), true, false, QString(),
                        {{QStringLiteral("XXXX"), *tx}, {QStringLiteral("YYYY"), cloud.value_or(QString())}});
        return;
    }
    setChecking(true);
    Helper::getStmCubeVersion(this, [this](const QString& installed) { programmerVersionChecked(installed); });
}

void TessalineWelcomeScreen::programmerVersionChecked(const QString& installed)
{
    setChecking(false);
    // Firmware is written with exactly the tool the cloud names; an accepted or newer one only
    // lets the user sign in.
    if (installed != g_MacStmVersionFromCloud) {
        showMessage(QStringLiteral("7000017"), std::nullopt, true, std::nullopt,
                    {{QStringLiteral("XXXX"), g_MacStmVersionFromCloud}, {QStringLiteral("YYYY"), installed}});
        emit programmerRunEnded();
        return;
    }
    checkForFirmwareUpgrades();
}

void TessalineWelcomeScreen::checkForFirmwareUpgrades()
{
    TU_TRACE("checkForFirmwareUpgrades()");
    StandardOutput::printLine(QStringLiteral("check for upgrade button clicked"));
    if (!g_internet) {
        showMessage(QStringLiteral("5000025"), std::nullopt, true, QString());
        return;
    }
    setChecking(true);
    DfuProbe::run(DfuProbe::versionArguments(), this, [this](const ProcessResult& result) {
        setChecking(false);
        if (DfuProbe::reportsVersion(result))
            checkForUpdates();
        else
            showMessage(QStringLiteral("5000031"), std::nullopt, true, QString());
        emit programmerRunEnded();
    });
}

void TessalineWelcomeScreen::runDfuProbe()
{
    setChecking(true);
    DfuProbe::run(DfuProbe::probeArguments(), this, [this](const ProcessResult& result) {
        setChecking(false);
        dfuProbeAnswered(DfuProbe::classify(result));
        emit programmerRunEnded();
    });
}

void TessalineWelcomeScreen::dfuProbeAnswered(DfuProbe::Finding finding)
{
    switch (finding) {
    case DfuProbe::Finding::readOutProtection:
        showMessage(QStringLiteral("5000028"), true, true);
        return;
    case DfuProbe::Finding::noTransmitter:
        m_automaticDfuRestarts = 0;
        // A restart that did not come back was reported by the home screen already.
        if (g_dfuExitCommandSentSecondsAgo >= kDfuRestartReportedAfterSeconds) {
            g_dfuExitCommandSentSecondsAgo = 0;
            return;
        }
        showMessage(QStringLiteral("5000064"), true, true);
        return;
    case DfuProbe::Finding::inDfuMode:
        // The transmitter is restarted once on its own; if it is found in DFU mode again,
        // the user decides whether to try once more.
        if (m_automaticDfuRestarts == 0) {
            ++m_automaticDfuRestarts;
            restartDfuTransmitter();
        } else {
            askToRestartAgain();
        }
        return;
    }
}

void TessalineWelcomeScreen::restartDfuTransmitter()
{
    g_TxRebootStartedManually = true;
    Notifications::postStartTransmitterConnectingButton(true);
    g_dfuExitCommandSentStartTime = Clock::secondsSince1970();
    setChecking(true);
    DfuProbe::run(DfuProbe::restartArguments(), this, [this](const ProcessResult& result) {
        setChecking(false);
        if (!result.exited()) {
            // The restart never reached the transmitter: nothing will come back to wait for.
            g_TxRebootStartedManually = false;
            g_dfuExitCommandSentStartTime = 0;
            stopTransmitterConnecting();
            showMessage(QStringLiteral("5000064"), true, true);
        } else if (const auto entry = TessalineAlerts::catalogueMessage(QStringLiteral("5000018"))) {
            Logger::log(entry->messageDescription);
        }
        emit programmerRunEnded();
    });
}

void TessalineWelcomeScreen::askToRestartAgain()
{
    auto* question = new QMessageBox(QMessageBox::Question, QStringLiteral("Notification"),
                                     QStringLiteral("The transmitter is still in DFU mode after a restart."), {}, this);
    question->setObjectName(QStringLiteral("dfuRestartQuestion"));
    question->setTextFormat(Qt::PlainText);
    question->setInformativeText(QStringLiteral("Restart the transmitter again?"));
    QPushButton* restart = question->addButton(QStringLiteral("Restart"), QMessageBox::AcceptRole);
    question->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::WindowModal);
    connect(question, &QMessageBox::finished, this, [this, question, restart] {
        if (question->clickedButton() == restart)
            restartDfuTransmitter();
    });
    SheetQueue::open(question);
}
