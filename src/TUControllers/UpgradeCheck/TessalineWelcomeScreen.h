#pragma once

// The "Upgrade" page: checks the transmitter on USB (restarting one found in DFU mode), its
// identity and the programmer tool, tells whether an upgrade is offered and why not, shows
// the release notes with the confirmation box, and, once every start gate holds, embeds the
// quiz or the upgrade progress screen over itself. Four panels, one shown at a time.

#include "TUControllers/UpgradeCheck/DfuProbe.h"
#include "TUControllers/UpgradeCheck/StartGates.h"
#include "TUProtocolClasses/ChildViewControllerDelegate.h"
#include "TUProtocolClasses/LoginViewControllerProtocol.h"
#include "TUExtensions/PushTransition.h"
#include "TUModels/FirmwareInformationRecords.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class ReleaseNotesDocument;
struct AvailabilityCheck;
struct CallError;
struct Notification;
namespace ReleaseNotesChain {
struct Outcome;
}

class TessalineWelcomeScreen : public QWidget, public ChildViewControllerDelegate, public LoginViewControllerProtocol
{
    Q_OBJECT
public:
    explicit TessalineWelcomeScreen(QWidget* parent = nullptr);

    // Panels and their controls.
    QPointer<QWidget> welcomeView;
    QPointer<QLabel> labelHeading;
    QPointer<QLabel> labelSubHeading;
    QPointer<QLabel> labelSectionFirst;
    QPointer<QLabel> labelSectionSecond;
    QPointer<QLabel> labelSectionThird;
    // The sections' pictures: none are drawn on this page, so they stay hidden.
    QPointer<QLabel> imageViewSectionFirst;
    QPointer<QLabel> imageViewSectionSecond;
    QPointer<QLabel> imageViewSectionThird;
    QPointer<QPushButton> buttonCheckForUpgrades;
    QPointer<QPushButton> buttonTransmitterConnecting;
    QPointer<QProgressBar> circularProgressTransmitterConnecting;
    QPointer<QWidget> noUpgradesView;
    QPointer<QLabel> textFieldNoUpgradeAvailableReason;
    QPointer<QPushButton> buttonOkNoUpgrades;
    QPointer<QWidget> upgradeView;
    QPointer<ReleaseNotesDocument> reviewChangesScrollView;
    QPointer<QCheckBox> buttonConfirmReviewChanges;
    QPointer<QPushButton> buttonStartTransmitterUpgrade;
    QPointer<QPushButton> buttonBack;
    // Connecting controls of the upgrade panel; nothing shows them.
    QPointer<QPushButton> buttonTransmitterConnectingAtStartTransmitterUpgrade;
    QPointer<QProgressBar> circularProgressTransmitterConnectingAtStartTransmitterUpgrade;
    QPointer<QWidget> quizView;
    QPointer<QLabel> labelQuizSubHeading;
    QPointer<QPushButton> buttonStartQuiz;
    QPointer<QPushButton> buttonQuizBack;

    // The embedded child screens (none, or the one over the panels).
    QPointer<QWidget> upgradeChildViewController;
    QPointer<QWidget> quizChildViewController;

    static constexpr const char* kQuizIdentifier = "TessalineQuizViewController";
    static constexpr const char* kUpgradeIdentifier = "TessalineCheckForUpgradesViewController";

    // Appearance: spinner, styles, the release-notes headings when an upgrade is offered.
    void viewDidAppear();
    void startTransmitterConnecting();
    void stopTransmitterConnecting();
    // Observers: a transmitter arriving or "StartTransmitterConnectingButton" shows the
    // spinner; "StopTransmitterConnectingButton" hides it and runs a check a manual restart
    // asked for; "SerialPortConnectedDisconnected" only writes its flag to the terminal.
    void startTransmitterConnectingButton(const Notification& notification);
    void stopTransmitterConnectingButton(const Notification& notification);
    void serialPortConnectedDisconnected(const Notification& notification);
    // The link reads the transmitter again later: the connecting button says what it waits for.
    void transmitterReadingWaits(const Notification& notification);
    void showNoUpgradesView(const QString& reason);
    void buttonOkNoUpgardesClicked();
    void backButtonClicked();
    void removeChildViewController() override;
    // A child that started nothing for an offer read again since: taken off, and the page says
    // so and checks again.
    void checkOfferAgain() override;

    // Check for upgrades: the DFU probe when no transmitter port is present, else the
    // identity and programmer checks and the availability decision. Asynchronous.
    void checkForUpgradesButtonClicked();
    void checkForFirmwareUpgrades();
    void checkForUpdates();
    void CallApiGetFirmwareQuiz(std::function<void(QList<Quiz>)> completion) override;
    // A programmer run of the check is going: the button does not start another.
    bool isChecking() const { return m_checking; }
    // The DFU restarts this screen sent without the user being asked (at most one).
    int automaticDfuRestarts() const { return m_automaticDfuRestarts; }

    // The start of the quiz or the upgrade.
    void startTransmiiterUpgradeButtonClicked();
    void buttonStartQuizClicked();
    void confirmReviewChangesButtonClicked();

    // The release notes.
    void callApiGetReviewChangesPath1();
    bool headingsAdded() const { return m_headingsAdded; }
    QStringList documentLines() const;

    // The panel on display (tests, screenshots).
    enum class Panel { welcome, noUpgrades, upgrade, quiz };
    bool isPanelShown(Panel panel) const;

signals:
    // A probe, restart or version query of the check has ended (tests).
    void programmerRunEnded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildWelcomePanel();
    void buildNoUpgradesPanel();
    void buildUpgradePanel();
    void buildQuizPanel();
    void styleButtons();
    void registerObservers();
    void addtransition(QWidget* transitionView, PushTransition::Direction direction);

    void setChecking(bool checking);
    void runDfuProbe();
    void dfuProbeAnswered(DfuProbe::Finding finding);
    void restartDfuTransmitter();
    void askToRestartAgain();
    void programmerVersionChecked(const QString& installed);

    void readOfferAgain();
    void offerNotRead(const CallError& error);
    void judgeOffer();
    void quizFetched(AvailabilityCheck* check, const QList<Quiz>& quizzes);
    void quizNotLoaded(const CallError& error);
    // A sheet: what the check could not do, the message of the party that failed it and,
    // where the same check may succeed, that Check for Upgrades tries again.
    void showCheckFailed(const QString& what, const CallError& error);
    void addHeadingRows(const StructOtwFirmwareInfoResult& offer);
    void releaseNotesArrived(AvailabilityCheck* check, const ReleaseNotesChain::Outcome& notes);
    void offerWhenAnswered(AvailabilityCheck* check);
    void endAvailabilityCheck();
    void drawReleaseNotes(const StructOtwFirmwareInfoResult& offer, const ReleaseNotesChain::Outcome& notes);
    void revealUpgradePanel();

    // The start button stands for the offer it was judged for, as long as that is the offer
    // last read.
    bool judgementHolds() const;
    // Nothing starts: back to the welcome panel, saying why (the offer changed, and it is
    // checked again; or it could not be read again).
    void startNoLongerJudged();
    void showGateFailure(StartGates::Gate gate);
    // Hides the embedded child and deletes it once control has left it; the field is cleared.
    void takeChildOff(QPointer<QWidget>& child);
    void embedChild(const char* identifier, bool quiz);

    // Catalogue messages in the "Notification" sheet.
    void showMessage(const QString& code, std::optional<bool> hideSecondary, bool logIt,
                     const std::optional<QString>& secondary = std::nullopt,
                     const QList<std::pair<QString, QString>>& placeholders = {});

    static inline const QString kTransmitterConnecting = QStringLiteral("Transmitter Connecting...");
    bool m_checking = false;
    int m_automaticDfuRestarts = 0;
    bool m_headingsAdded = false;
    bool m_notesDrawn = false;
    bool m_observing = false;
    QPointer<QLabel> m_notLoadedLine;
    // The offer the release-notes document speaks of.
    std::optional<StructOtwFirmwareInfoResult> m_documentOffer;
    // The offer the upgrade panel's start button was judged for (release notes, quiz state).
    std::optional<StructOtwFirmwareInfoResult> m_judgedOffer;
    // The availability decision that waits on the cloud, if any; one that a newer check
    // overtook has ended, and its replies change nothing.
    QPointer<AvailabilityCheck> m_availabilityCheck;
};
