#include "TUControllers/UpgradeCheck/TessalineWelcomeScreen.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/WindowShell/PlaceholderScreen.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Helper.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"
#include "TUHelpers/TransmitterReadingWait.h"
#include "TUProtocolClasses/EmbeddedChildScreen.h"
#include "platform/Storyboard.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

void TessalineWelcomeScreen::startTransmiiterUpgradeButtonClicked()
{
    TU_TRACE("startTransmiiterUpgradeButtonClicked(_:)");
    if (!judgementHolds()) {
        startNoLongerJudged();
        return;
    }
    StartGates::Conditions conditions;
    conditions.transmitterActive = g_TxIsActive;
    conditions.reviewConfirmed = buttonConfirmReviewChanges->isChecked();
    conditions.internet = g_internet;
    // Only asked once the earlier gates hold: the battery is read from the kernel.
    conditions.batteryOk = conditions.transmitterActive && conditions.reviewConfirmed && conditions.internet
        ? Helper::isBatteryOk()
        : true;
    conditions.serialFromTx = g_deviceIDFromTx;
    conditions.serialFromCloud = g_deviceIDFromCloud;
    const StartGates::Gate gate = StartGates::firstFailing(conditions);
    if (gate != StartGates::Gate::none) {
        showGateFailure(gate);
        return;
    }
    g_disconnectedInDfuMode = false;
    if (StartGates::titleOpensQuiz(buttonStartTransmitterUpgrade->text()))
        embedChild(kQuizIdentifier, true);
    else
        embedChild(kUpgradeIdentifier, false);
}

bool TessalineWelcomeScreen::judgementHolds() const
{
    // The run reads the offer as it starts: it must be the one whose release notes the user
    // confirmed and whose quiz state titled this button.
    return CloudSession::isLastOfferRead(m_judgedOffer);
}

void TessalineWelcomeScreen::startNoLongerJudged()
{
    // The confirmation was given for the changes of the offer judged.
    buttonConfirmReviewChanges->setChecked(false);
    upgradeView->hide();
    quizView->hide();
    welcomeView->show();
    addtransition(welcomeView, PushTransition::Direction::fromLeft);
    // The last read of the offer failed: nothing says it changed. What failed is said, and
    // Check for Upgrades reads it again.
    if (const std::optional<CallError>& failure = CloudSession::offerReadFailure()) {
        Logger::log(QStringLiteral("The upgrade offer could not be read again after the start was judged; nothing is "
                                   "started"));
        offerNotRead(*failure);
        return;
    }
    Logger::log(QStringLiteral("The upgrade offer was read again after the start was judged; nothing is started and "
                               "the offer is checked again"));
    addAlertView(this, QStringLiteral("Notification"), std::nullopt,
                 QStringLiteral("The upgrade information for your transmitter has changed since you reviewed it, so "
                                "the upgrade was not started. It is being checked again: review the changes before "
                                "you start."),
                 true);
    checkForUpdates();
}

void TessalineWelcomeScreen::checkOfferAgain()
{
    // The child (the quiz after a pass) was opened for an offer no longer the one last read.
    takeChildOff(upgradeChildViewController);
    takeChildOff(quizChildViewController);
    startNoLongerJudged();
}

void TessalineWelcomeScreen::showGateFailure(StartGates::Gate gate)
{
    using StartGates::Gate;
    const QString code = gate == Gate::transmitterInactive
        ? TransmitterReadingWait::notActiveCode(StartGates::messageCode(gate))
        : StartGates::messageCode(gate);
    const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(code);
    QString text = entry ? entry->messagerDescriptionUserFriendly : QString();
    const auto logDeveloperText = [&entry] {
        if (entry)
            Logger::log(entry->messageDescription);
    };
    const auto goToWelcome = [this](const QString& message) {
        addGoToWelcomeView(this, QStringLiteral("Notification"), QString(), message, true, true,
                           AlertInfo::TextAlignment::center, QStringLiteral(" Close "), QString(),
                           ShellPalette::named(QStringLiteral("appColor")));
    };
    switch (gate) {
    case Gate::transmitterInactive:
        logDeveloperText();
        goToWelcome(text);
        return;
    case Gate::reviewNotConfirmed:
    case Gate::offline:
        addAlertView(this, QStringLiteral("Notification"), std::nullopt, text, true);
        logDeveloperText();
        return;
    case Gate::batteryLow:
        GlobalManager::shared().sendAudit(code);
        text.replace(QStringLiteral("XXXX"), QString::number(Helper::kMinimumBatteryPercent));
        addAlertView(this, QStringLiteral("Notification"), std::nullopt, text, std::nullopt);
        logDeveloperText();
        return;
    case Gate::serialMismatch:
        GlobalManager::shared().sendAudit(code);
        text.replace(QStringLiteral("XXXX"), g_deviceIDFromTx.value_or(QString()));
        text.replace(QStringLiteral("YYYY"), g_deviceIDFromCloud.value_or(QString()));
        goToWelcome(text);
        return;
    case Gate::none:
        return;
    }
}

void TessalineWelcomeScreen::buttonStartQuizClicked()
{
    TU_TRACE("buttonStartQuizClicked(_:)");
    embedChild(kQuizIdentifier, true);
}

void TessalineWelcomeScreen::confirmReviewChangesButtonClicked()
{
    StandardOutput::printLine(QString::number(buttonConfirmReviewChanges->isChecked() ? 1 : 0));
}

void TessalineWelcomeScreen::embedChild(const char* identifier, bool quiz)
{
    const QString scene = QString::fromLatin1(identifier);
    QWidget* child = Storyboard::instantiate(scene, this);
    if (!child) {
        // A build without that screen shows its name on an empty page instead.
        Logger::log(QStringLiteral("No screen is registered as ") + scene);
        child = new PlaceholderScreen(quiz ? QStringLiteral("Quiz") : QStringLiteral("Upgrade"),
                                      QStringLiteral("sidebar_upgrade"), this);
        child->setObjectName(scene);
    }
    // The child covers the whole screen and is its one page: the panels wait hidden beneath,
    // so none of their controls shows twice when the child brings an Upgrade page of its own.
    for (QWidget* panel : {welcomeView.data(), noUpgradesView.data(), upgradeView.data(), quizView.data()})
        panel->hide();
    auto* grid = static_cast<QGridLayout*>(layout());
    grid->addWidget(child, 0, 0);
    child->setAutoFillBackground(true);
    child->raise();
    child->show();
    // The panels that had the keyboard are hidden: the child takes it, never the header's
    // "Log out", until the child's first page gives it to its own control.
    child->setFocus(Qt::OtherFocusReason);
    if (auto* embedded = dynamic_cast<EmbeddedChildScreen*>(child)) {
        embedded->setChildDelegate(this);
        // The quiz starts the upgrade itself after a pass: only for the offer judged here.
        embedded->setJudgedOffer(m_judgedOffer);
    }
    if (quiz) {
        g_isReturningFromUpgrade = false;
        quizChildViewController = child;
    } else {
        upgradeChildViewController = child;
    }
}
