#include "TUControllers/UpgradeCheck/TessalineWelcomeScreen.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUModels/FirmwareInformationRecords.h"

#include <QCheckBox>
#include <QPushButton>

void TessalineWelcomeScreen::checkForUpdates()
{
    TU_TRACE("checkForUpdates()");
    const quint64 run = ++m_availabilityRun;
    if (!g_internet) {
        showMessage(QStringLiteral("5000025"), true, true);
        return;
    }
    // An empty serial identifies nothing: it counts as missing.
    if (!StartGates::knownSerial(g_deviceIDFromTx) || !StartGates::knownSerial(g_deviceIDFromCloud)) {
        showMessage(g_upgradeInProgress ? QStringLiteral("5000010") : QStringLiteral("5000028"), std::nullopt, true,
                    QString());
        return;
    }
    if (!OtwFirmwareInfo) {
        showNoUpgradesView(QString());
        return;
    }
    if (OtwFirmwareInfo->status != 0) {
        showNoUpgradesView(
            GlobalManager::shared().getTuaMessageDescription(QString::number(6000000 + OtwFirmwareInfo->status)));
        return;
    }
    if (OtwFirmwareInfo->result.isEmpty() || !OtwFirmwareInfo->result.first().isUpgradeAvailable) {
        showNoUpgradesView(QString());
        return;
    }
    // An offer read before the transmitter last changed may name the version it runs now.
    if (OtwFirmwareInfo->result.first().nextFWVersion == g_fullVersionFromTx.value_or(QString())) {
        Logger::log(QStringLiteral("The offer names the firmware the transmitter runs already: no upgrade"));
        showNoUpgradesView(GlobalManager::shared().getTuaMessageDescription(QStringLiteral("6000000")));
        return;
    }
    // The page waits on the cloud until the release notes have come or failed.
    setChecking(true);
    callApiGetReviewChangesPath1();
    CallApiGetFirmwareQuiz([this, run](const QList<Quiz>& quizzes) {
        if (run == m_availabilityRun)
            quizFetched(quizzes);
    });
}

void TessalineWelcomeScreen::CallApiGetFirmwareQuiz(std::function<void(QList<Quiz>)> completion)
{
    CloudSession::shared().CallApiGetFirmwareQuiz(this, [completion](const CallResult<QList<Quiz>>& quizzes) {
        // A quiz that could not be read leaves the title as it is; the release notes still
        // reveal the upgrade panel.
        if (quizzes && completion)
            completion(quizzes.value());
    });
}

void TessalineWelcomeScreen::quizFetched(const QList<Quiz>& quizzes)
{
    if (quizzes.isEmpty()) {
        buttonStartTransmitterUpgrade->setText(QStringLiteral("Start Transmitter Upgrade"));
        return;
    }
    std::optional<QString> status;
    if (OtwFirmwareInfo && !OtwFirmwareInfo->result.isEmpty())
        status = OtwFirmwareInfo->result.first().quizStatus;
    if (const std::optional<QString> title = StartGates::startButtonTitle(false, status))
        buttonStartTransmitterUpgrade->setText(*title);
    revealUpgradePanel();
}

void TessalineWelcomeScreen::revealUpgradePanel()
{
    // A reply that comes once a child covers the page does not bring the panel back under it.
    if (upgradeChildViewController || quizChildViewController)
        return;
    // The panels share one place, so the welcome panel leaves as the upgrade panel comes.
    welcomeView->hide();
    upgradeView->show();
    addtransition(upgradeView, PushTransition::Direction::fromRight);
    buttonConfirmReviewChanges->setFocus(Qt::OtherFocusReason);
}
