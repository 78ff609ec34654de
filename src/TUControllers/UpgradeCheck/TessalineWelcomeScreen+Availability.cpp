#include "TUControllers/UpgradeCheck/TessalineWelcomeScreen.h"

#include "TUControllers/UpgradeCheck/AvailabilityCheck.h"

#include "TUAppdelegate/Globals.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/TransmitterReadingWait.h"
#include "TUModels/FirmwareInformationRecords.h"

#include <QCheckBox>
#include <QPushButton>

void TessalineWelcomeScreen::checkForUpdates()
{
    TU_TRACE("checkForUpdates()");
    // A check still waiting is overtaken: what it asked for no longer concerns the page.
    endAvailabilityCheck();
    // Until this check has judged an offer, no start is judged.
    m_judgedOffer.reset();
    if (!g_internet) {
        showMessage(QStringLiteral("5000025"), true, true);
        return;
    }
    // An empty serial identifies nothing: it counts as missing.
    if (!StartGates::knownSerial(g_deviceIDFromTx) || !StartGates::knownSerial(g_deviceIDFromCloud)) {
        showMessage(g_upgradeInProgress ? QStringLiteral("5000010")
                                        : TransmitterReadingWait::notActiveCode(QStringLiteral("5000028")),
                    std::nullopt, true,
                    QString());
        return;
    }
    // An offer that could not be read is not known, and an offer kept from before that read
    // may be for another version: the cloud is asked again and only its answer is judged.
    if (CloudSession::offerReadFailure()) {
        readOfferAgain();
        return;
    }
    judgeOffer();
}

void TessalineWelcomeScreen::readOfferAgain()
{
    auto* check = new AvailabilityCheck(this);
    m_availabilityCheck = check;
    setChecking(true);
    CloudSession::shared().CallApiGetOtwFirmwareInformation(false, check, [this](const CallResult<>& read) {
        endAvailabilityCheck();
        if (read)
            judgeOffer();
        else
            offerNotRead(read.error());
    });
}

void TessalineWelcomeScreen::offerNotRead(const CallError& error)
{
    // Nothing is known of an upgrade, so none is offered and none is denied.
    Logger::log(QStringLiteral("The upgrade offer could not be read: ") + error.text());
    showCheckFailed(QStringLiteral("The upgrade information for your transmitter could not be read, so it is not known "
                                   "yet whether an upgrade is available."),
                    error);
}

void TessalineWelcomeScreen::showCheckFailed(const QString& what, const CallError& error)
{
    // The failure in the words every page uses for its party, so that it reads the same
    // wherever it happens; then what the page can do about it, where trying again can help.
    const QString code = AppConstants::CloudFailure::codeFor(error);
    const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(code);
    QString text = what;
    if (entry)
        text += QStringLiteral("\n\n") + entry->messagerDescriptionUserFriendly;
    // A call never sent (for want of an address, a sign-in or what the cloud sent at sign-in),
    // or a refused sign-in or account: the same check would fail the same way.
    const FailedParty who = error.party();
    if (!error.wasNotSent() && who != FailedParty::SignIn && who != FailedParty::Account)
        text += QStringLiteral("\n\nSelect Check for Upgrades to try again.");
    addAlertView(this, QStringLiteral("Notification"), std::nullopt, text, true);
    if (entry)
        Logger::log(entry->messageDescription);
}

void TessalineWelcomeScreen::judgeOffer()
{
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
    // The page waits on the cloud until the release notes and the quiz state are both in, or
    // the quiz has failed: the start button decides between the quiz and the upgrade by a title
    // that only the quiz state sets.
    auto* check = new AvailabilityCheck(this);
    check->offer = *OtwFirmwareInfo;
    m_availabilityCheck = check;
    setChecking(true);
    callApiGetReviewChangesPath1();
    CloudSession::shared().CallApiGetFirmwareQuiz(check, [this, check](const CallResult<QList<Quiz>>& quizzes) {
        if (quizzes)
            quizFetched(check, quizzes.value());
        else
            quizNotLoaded(quizzes.error());
    });
}

void TessalineWelcomeScreen::CallApiGetFirmwareQuiz(std::function<void(QList<Quiz>)> completion)
{
    CloudSession::shared().CallApiGetFirmwareQuiz(this, [completion](const CallResult<QList<Quiz>>& quizzes) {
        if (quizzes && completion)
            completion(quizzes.value());
    });
}

void TessalineWelcomeScreen::quizFetched(AvailabilityCheck* check, const QList<Quiz>& quizzes)
{
    std::optional<QString> status;
    if (!check->offer.result.isEmpty())
        status = check->offer.result.first().quizStatus;
    check->title = StartGates::startButtonTitle(quizzes.isEmpty(), status);
    check->quizJudged = true;
    offerWhenAnswered(check);
}

void TessalineWelcomeScreen::quizNotLoaded(const CallError& error)
{
    // Without the quiz the user's state is not known: neither the quiz nor the upgrade is
    // offered. The check starts again from its button.
    endAvailabilityCheck();
    Logger::log(QStringLiteral("The quiz could not be loaded (%1): the upgrade is not offered").arg(error.text()));
    showCheckFailed(QStringLiteral("The training quiz for this upgrade could not be loaded, so the upgrade cannot start "
                                   "yet."),
                    error);
}

void TessalineWelcomeScreen::releaseNotesArrived(AvailabilityCheck* check, const ReleaseNotesChain::Outcome& notes)
{
    check->notes = notes;
    offerWhenAnswered(check);
}

void TessalineWelcomeScreen::offerWhenAnswered(AvailabilityCheck* check)
{
    if (!check->notes || !check->quizJudged)
        return;
    const ReleaseNotesChain::Outcome notes = *check->notes;
    const QString title = check->title;
    const StructOtwFirmwareInfoResult offer = check->offer;
    endAvailabilityCheck();
    m_judgedOffer = offer;
    buttonStartTransmitterUpgrade->setText(title);
    revealUpgradePanel();
    drawReleaseNotes(offer, notes);
}

void TessalineWelcomeScreen::endAvailabilityCheck()
{
    if (!m_availabilityCheck)
        return;
    // Its requests lose their receiver: what they bring is dropped before it is stored.
    delete m_availabilityCheck.data();
    setChecking(false);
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
