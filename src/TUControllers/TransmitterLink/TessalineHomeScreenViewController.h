#pragma once

#include "TUAppdelegate/Globals.h"
#include "TUControllers/WindowShell/ShellHomeScreen.h"
#include "TUHelpers/FileInUse.h"
#include "TUHelpers/GlobalManager.h"
#include "TUModels/CallResult.h"
#include "TUProtocolClasses/FirmwareUpgradeViewControllerDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/TransmitterPort.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class AppTimer;
class CloudWaitMeter;
class QLabel;
enum class Carried;
class ReadingRetry;
class SerialPortMonitor;
class ProgrammerReading;
struct ProcessResult;

// The signed-in window's content (the shell's title bar and split view) and, for the signed-in
// period, the transmitter link: the current port and its reply buffer, the one-second reply
// timer with its watchdogs and dispatch, and the identity and version chain. Everything runs
// on the GUI thread; every pause is a step on the app clock.
//
// Exactly one of these is active at a time: sign-out (and destruction) stops its timer,
// removes its observers and releases its port.
class TessalineHomeScreenViewController : public ShellHomeScreen, public FirmwareUpgradeViewControllerDelegate
{
    Q_OBJECT
public:
    explicit TessalineHomeScreenViewController(QWidget* parent = nullptr);
    ~TessalineHomeScreenViewController() override;

    // The home screen of the moment, none before sign-in and after sign-out.
    static TessalineHomeScreenViewController* active();

    // The start-up: transition, observers, reply timer, the port watch, first port scan.
    void viewDidLoad();
    // The screen slides in from the right as it takes the window.
    void showTransition();
    void scheduleTimer();
    void invalidateTimer();
    bool timerIsRunning() const;
    // Stops the timer, removes the observers and releases the port; sign-out runs it.
    void tearDown();
    void removeChildViewController() override;

    // A warning with one button ("Exit" when `quit`, else "ok"); with `quit` the application
    // ends with status 0 once it is closed, whichever way.
    void showAlert(const QString& header, const QString& body, bool quit = false);
    // The progress screen's display starts again.
    void tryAgain() override;
    // A fresh home screen fills this one.
    void cancelUpgrade() override;

    // A version field of the screen's layout that nothing fills; kept hidden.
    QPointer<QLabel> labelVersion;
    // A screen that would take the received bytes; nothing sets it, and the bytes stay here.
    // Held weakly: a conformer is a QObject (see SerialPortDataRecievedDelegate).
    QPointer<QObject> delegate;

    // The process-wide watch of the serial ports, which posts their arrivals and departures.
    SerialPortMonitor& serialPortManager;

    // Reply buffer and receive callback.
    QList<int> byteArray;
    double lastdatareceivedon = 0;
    void receiveSerialBytes(const QByteArray& bytes);
    TransmitterPort* serialPort() const { return m_port; }

    // Port handling.
    void getTxIdAndFirmWareVersionFromUsbTx();
    void getTransmitterInfo();
    void serialPortConnected(const Notification& notification);
    void serialPortDisconnected(const Notification& notification);
    bool sendToPort(const QByteArray& frame);

    // One tick of the reply timer.
    void fireTimer();

    // Command relay and identity chain.
    void GetCmdByteByAddressAndSendToTx(const QString& strAddress, int numberOfBytes, const QString& commandName);
    void getMyFirmwareVersion();
    void callApiGetTransmitterInfo(const QList<int>& foo);
    void callApiGetGetVersionNumber(const QList<int>& versionBytes);
    void callApiGetGetVersionExtNumber(const QList<int>& versionExtBytes);
    // The format version of the algorithm parameters, into g_algorithmParameterFormatVersion;
    // asked for when the transmitter answers "algorithmparameterformatversion".
    void callApiGetAlgorithmParameterFormatVersionNumber(const QList<int>& versionBytes);
    void putTransmitterValues(const QString& txNo, const QString& txVersionNo);
    // The user's cloud record read again after a values push; once it is stored, the offer is
    // asked for with `changeUi` and the history is reloaded.
    void CallApiGetUserFirmwareInformation(bool changeUi = true);

    // The two frames the app holds itself.
    static QByteArray transmitterInfoFrame();
    static QByteArray dfuEntryFrame();

    // The identity chain restarts at most this often in a row per arrival of a transmitter.
    static constexpr int kIdentityRestartsAllowed = 3;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The fresh home screen of a cancelled upgrade, kept on this one's edges.
    QPointer<QWidget> m_cover;
    void registerObservers();
    void releasePort();
    void setPort(std::unique_ptr<TransmitterPort> port);
    // Whether an unplug post is the going away of the transmitter in use (or of a transmitter
    // at all, while none is in use).
    bool concernsCurrentTransmitter(const Notification& notification) const;
    // Asks the transmitter again as after an unplug and plug-in; reports it not identified once
    // the restarts allowed are used up.
    void restartIdentification(const QString& why);
    // The version watchdog's re-plug, which this screen's disconnect handler ignores.
    void simulateReplug();

    // Watchdogs, in tick order; false from the DFU-exit watchdog ends the tick.
    // Every allowance that ends in "the transmitter did not answer" counts the transmitter's
    // time only: the time the link's cloud calls (the reading's and the run's) kept it waiting
    // is left out (m_cloudWaits), so a slow or hung cloud never runs one out.
    void connectingWatchdog();
    void zeroZeroAWatchdog();
    // How long the armed version read has taken (seconds), its cloud calls' waits left out.
    qint64 versionReadSecondsOfTransmitter();
    qint64 m_versionReadArmedAt = 0;
    // How long the link's cloud calls have kept it waiting, in all.
    CloudWaitMeter* m_cloudWaits = nullptr;
    // What m_cloudWaits held at this tick and at the one before (ms): a wait a watchdog sees
    // begin at this tick is counted from the one before, as its ticks count it.
    qint64 m_cloudWaitedAtTickMs = 0;
    qint64 m_cloudWaitedAtTickBeforeMs = 0;
    // What m_cloudWaits held as each watchdog's wait began (ms): the connecting count, the
    // version read, the upgrade run (std::nullopt until the watchdog sees the run).
    qint64 m_connectingCloudFromMs = 0;
    qint64 m_versionReadCloudFromMs = 0;
    std::optional<qint64> m_upgradeCloudFromMs;
    quint64 m_upgradeCloudRun = 0;
    bool dfuExitWatchdog();
    void upgradeWatchdog();
    void dispatchReply();
    void checkTxConnectionAndUpdateStatus();
    void finishVersionChain();
    // The values push's answer: the success audits (for `subject`, the push's) when it was
    // stored, then the record's reload and the end of the sync either way; `screen` may be
    // gone by then.
    // `runsBefore`: upgradeRunsStarted() when the push was sent.
    static void transmitterValuesAnswered(const QPointer<TessalineHomeScreenViewController>& screen, bool stored,
                                          const std::optional<GlobalManager::AuditSubject>& subject,
                                          quint64 runsBefore);
    void showMessage(const QString& code);
    static void logMessage(const QString& code);
    void showNotReadyOnce();

    // ---- What the reading waits for (TessalineHomeScreenViewController+CloudWait.cpp) ----
    // What the reading waits for now: the party the last failed try named outside the
    // transmitter (the network, the cloud, the sign-in, the account, the configuration, a
    // refusal), else what stalls it now, else what the last failed try ended on (the
    // transmitter, or no one); none while nothing failed and nothing stalls it.
    TxReadingWait readingWait() const;
    // What the evidence of the moment says stalls the reading: no network, a call of the
    // reading long unanswered (the cloud), a frame's reply overdue (the transmitter); none when
    // nothing does.
    std::optional<TxReadingWait> evidentStall() const;
    // Who kept a reading from ending within its allowance: what stalls it now, else no one
    // (TxReadingWait::unexplained), never the transmitter for want of another party.
    TxReadingWait causeOfStall() const;
    // The code of a run whose version read stalled before the write, by causeOfStall(): the
    // transmitter's, the network's, the cloud's; none (the run's words that name no one).
    static std::optional<QString> stalledRunCode(TxReadingWait cause);
    // A call of the reading, or another of this screen's (the run's), has waited past the
    // long-wait limit for its answer.
    bool cloudCallWaitedLong() const;
    // A frame went out and its reply is still awaited after kReplyAllowance: the transmitter has
    // given nothing readable for it.
    bool replyOverdue() const;
    // A transmitter answers within a second; the dispatch takes it within the longest quiet time
    // and a tick.
    static constexpr std::chrono::milliseconds kReplyAllowance{10000};
    // When the last frame went out to the transmitter (app clock, ms); 0 before the first.
    qint64 m_frameSentAtMs = 0;
    // A call of the reading has ended (`failure`: how, when it brought no value). Unless it is
    // evidence that the cloud failed, the cloud is there: an outage told is over.
    void readingCallEnded(const CallError* failure);
    // The sidebar and the Upgrade page say what the reading waits for.
    void announceReadingWait();
    // A tick's look at this screen's cloud calls: one unanswered for long is said at once.
    void followTheCloud();
    // What keeps the transmitter from being read, by the message of its wait (the network, the
    // cloud not reached, an error it answered, the sign-in or the account it refused, a call
    // never sent, a refusal, or no one named), once per outage (until a call of the reading is
    // answered again).
    void showReadingWaitOnce(TxReadingWait wait);
    // Why the transmitter was not read, when the wait for it has ended: the party the reading
    // waits for, the transmitter not being ready, or (with no evidence) no one.
    void tellWhyNotRead();
    bool m_cloudAwayShown = false;
    // The long wait of a call was said; forgotten when no call waits long, and with the
    // transmitter's going or coming, whose page words replace it.
    bool m_longWaitSaid = false;
    // The context of the current identity chain's cloud calls (identity, versions, the command
    // relay), so that what they wait for is told apart from this screen's other calls. Made anew
    // with each chain: the calls of a released chain go with their context, unanswered.
    QObject* m_readingCalls = nullptr;
    // The context of the user's record read after a values push: none of the reading's waits.
    QObject* m_recordCalls = nullptr;

    AppTimer* m_timer = nullptr;
    TransmitterPort* m_port = nullptr;
    bool m_observing = false;
    int m_identityRestarts = 0;
    // The upgrade re-asks already made for the run that started at m_reaskRunStart.
    qint64 m_reaskRunStart = 0;
    int m_reasksDone = 0;

    // ---- The serial link's fences ----
    // Every reading of the identity chain carries the number of the port opening it began on;
    // one the transmitter was asked again or unplugged since is dropped with a log line.
    bool isCurrentChain(quint64 chain, const char* step) const;
    // A cloud call of the identity chain that got no value; during a run, the run's rule for
    // its own steps applies.
    // `carried`: whether the call held the transmitter's own bytes, whose refusal is its doing.
    void chainCallFailed(const CallError& error, const char* step, Carried carried);
    // One request of the chain: after `pause`, `ask` sends it with the completion it is given;
    // `take` gets the answer's text unless the reading was overtaken or the call failed.
    template <class Ask, class Take>
    void chainStep(std::chrono::milliseconds pause, const char* request, Ask ask, Take take);
    // The link's sheet for a transmitter port that cannot be opened, once per arrival.
    void reportPortOpenFailure(const TransmitterPort& port);
    // The detail pane is about to show another screen: a connecting count of the one leaving
    // is not watched any longer.
    void detailScreenChanging();
    // The network is reachable again: a transmitter plugged in but not read through to its
    // version is read now.
    void networkCameBack();
    // A run (armed or going), its write or DFU mode owns the port: only the run reads the
    // transmitter then.
    bool runOwnsThePort() const;
    quint64 m_identityChain = 0;
    // The transmitter on the current port was read through to its version.
    bool m_transmitterRead = false;
    // A try at reading the plugged-in transmitter failed, `cause` on its own evidence: the
    // next comes after the back-off, and the sidebar says what it waits for.
    void readingFailed(const QString& why, TxReadingWait cause);
    void retryReading();
    ReadingRetry* m_readingRetry = nullptr;
    // The "not ready" message of a transmitter that cannot be identified, once per arrival.
    bool m_notIdentifiedShown = false;
    QMetaObject::Connection m_reachabilityWatch;
    bool m_portFailureShown = false;

public:
    // What the user is told when the transmitter's port cannot be opened, and what to do
    // about it; empty when there is nothing to tell (the port has gone).
    static QString portOpenAdvice(const TransmitterPort::OpenFailure& failure);

private:

    // ---- The firmware upgrade run (TessalineHomeScreenViewController+Upgrade*.cpp) ----
public:
    // The run's steps, in the order a successful run takes them.
    void unlockTx();
    void GetCmdBytesByAddresAndSendToTx(const QString& strAddress);
    // The unlock key from the transmitter's serial, model number and firmware version; none
    // when one of them is not a whole number (the run must not go on with a made-up key).
    static std::optional<qint64> getKey();
    void getCmdByteToUnlockTxAndSendToTx(const QString& key);
    void CallApiGetTxHash();
    void callApiGetHashCommandByte(const QByteArray& hash);
    void callApiVerifyHash(const QList<int>& responseBytes);
    void checkMd5();
    void callApiVerifyMd5(const QString& md5string);
    void GoToDfuMode();
    void upgradeFirmware();
    void callApiVerifyUpgradeResult(const QList<int>& foo);
    void removeAllHexFiles();
    static QString constructReviewChangesEmail();
    void sendEmail(const QString& subject, const QString& body, const QString& to, bool isHtml);

    // The programmer's argument list that writes the file and starts it.
    static QStringList flashArguments(const QString& hexPath);
    // What the write's lines must show: no "Error:" line, "File download complete" and
    // "100%" (with exit 0, ProgrammerReading::succeeded).
    static ProgrammerReading writeReading();
    // The count of DFU devices when `line` is the USB listing's count line.
    static std::optional<int> dfuDeviceCount(const QString& line);
    bool upgradeRunIsActive() const { return m_upgradeRunActive; }
    // Upgrade runs started in this process, by any home screen.
    static quint64 upgradeRunsStarted();
    quint64 upgradeRunGeneration() const { return m_upgradeRun; }

    // The write is under way: the programmer runs with "-w" and has not ended yet.
    bool writeIsRunning() const { return m_writeRunning; }
    // From the DFU answer until the write is judged: the transmitter waits in DFU mode for its
    // firmware, which needs neither the network nor the cloud, so neither they nor the run's
    // limits end the run.
    bool writeIsProtected() const { return m_protectedSince.has_value(); }

    // Settings of the defaults suite, in seconds (the run's own limit: UpgradeRunLimits).
    // How long the programmer may print nothing while it writes before it is ended as hung.
    // An honest write (an erase, then the download with its progress lines) takes a minute or
    // two as a whole; ended in the middle, it leaves the transmitter half written in DFU mode.
    static constexpr const char* kProgrammerSilenceSetting = "programmerSilenceSeconds";
    static constexpr int kDefaultProgrammerSilenceSeconds = 600;
    // The message of a write ended as hung: the transmitter may still be in DFU mode.
    static constexpr const char* kProgrammerHungCode = "7000020";
    // The message of a run that ended after the DFU answer without writing: the transmitter
    // may still be in DFU mode.
    static constexpr const char* kNotWrittenInDfuCode = "7000021";
    // The message of a write that ended before its download was complete: the transmitter,
    // half written, may still be in DFU mode.
    static constexpr const char* kWriteNotCompleteCode = "7000035";

private:
    void registerUpgradeObservers();
    void removeUpgradeObservers();
    // Takes the reply of an upgrade command; false when g_cmdName names none.
    bool dispatchUpgradeReply();
    void readFlashRegisterAnswer(const QString& strAddress, const QList<int>& bytes);
    // False, with a log line, when `run` is no longer the active run.
    bool isCurrentRun(quint64 run, const char* step) const;
    // Writes a frame of the run; one that cannot be written ends the run at once: the
    // transmitter is gone (false).
    bool writeRunFrame(const QByteArray& frame);
    // The current port opened again if it was closed, before a register frame is written.
    void reopenPort();
    void endUpgradeRun();
    // Logs the code's developer text and posts the failure with the code (none: no object).
    void failUpgradeRun(const std::optional<QString>& code);
    // A step's cloud call that got no value: before the write it ends the run at once, with the
    // message of the party the call's evidence names (`carried`: what the request held besides
    // the app's own bytes); after it, the transmitter is read again.
    void stopOnCloudFailure(const CallError& error, const char* step, Carried carried = Carried::AppBytes);
    // The message of a run that a failed call stopped before anything was written.
    static QString codeBeforeTheWrite(const CallError& error, Carried carried);
    // Success only with the register's success value and the transmitter, read again, being
    // the one the run set out with on the version it set out to install.
    void judgeUpgradeResult(const QString& result);
    void writeFirmware(quint64 run);
    // The programmer printed nothing for the silence bound: it is ended; the run fails with
    // kProgrammerHungCode unless its download was complete.
    void programmerFellSilent();
    // The write is over: the run's limits go on, without the time since the DFU answer.
    void writeEnded();
    // After the DFU answer, a read of the transmitter that got no answer from the cloud: it is
    // tried again while the page says that it waits for the connection; the run's limits decide.
    void readBackFailed(const QString& why);
    // After this run's complete download the transmitter has left its port (lifted from the
    // cradle, or its new firmware starting once more): it is read again when it comes back,
    // result register included once the write is judged; the run's limits decide. Still away
    // after kAwayBeforeAsking, the page asks for it back.
    void writtenTransmitterLeft(const QString& how);
    // The written transmitter is off its port (in DFU mode as its download completes, or gone
    // since): still away after kAwayBeforeAsking, whether or not its port was seen to go, the
    // page asks for it back.
    void awaitWrittenTransmitter();
    // A transmitter has come to its port: a request to put it back is withdrawn, or never shown.
    void writtenTransmitterBack();
    // What ends a run at its limits: after a confirmed write, the write is no failure.
    std::optional<QString> runLimitCode() const;
    // The message of a run that wrote the transmitter and did not read it back, by what kept
    // the read-back from happening on the evidence at the end (AppConstants::WrittenNotConfirmed).
    QString writtenNotConfirmedCode() const;
    // A call of the read-back's `step` ended (`failure`: how, when it brought no value;
    // `carried`: what the request held besides the app's own bytes): a failure is kept as the
    // latest evidence of what is in the way; the same step answered later clears it, as what was
    // in its way no longer is. Only after the DFU answer.
    void readBackCallEnded(const CallError* failure, Carried carried, const QString& step);
    // The run's own time limit (UpgradeRunLimits) has come; a write under way goes on.
    void runLimitReached();
    void judgeFlashing(quint64 run, bool written, bool hung, const QString& loggedOutput);
    void writeFailed(const char* code);
    // Ends the programmer run of the upgrade, if one is going or waiting.
    void endProgrammerRun();
    void finishSuccessfulUpgrade();

    quint64 m_upgradeRun = 0;
    bool m_upgradeRunActive = false;
    // The run's firmware file, from its start to its end (a write holds it on its own).
    FileInUse m_firmwareFile;
    // byteArray's size when the run's awaited frame went out: no answer to it has begun before
    // more bytes are there.
    qsizetype m_replyStart = 0;
    // The upgrade's programmer run (listing or write); the listing is ended with the run, the
    // write only by its silence.
    quint64 m_programmerRun = 0;
    // When the run took the DFU answer (seconds since 1970); none before it and once the write
    // was judged.
    std::optional<qint64> m_protectedSince;
    bool m_writeRunning = false;
    // This run's write was confirmed by the programmer.
    bool m_runWritten = false;
    // The programmer's lines showed this run's download complete before any error: the
    // transmitter holds the new firmware, whatever the tool does after (m_runWritten follows
    // once the write is judged).
    bool m_downloadComplete = false;
    // After that download the transmitter has left its port; the progress page asks for it back.
    bool m_writtenAway = false;
    // The wait before that request: a transmitter starting its new firmware leaves its port and
    // comes back by itself within it.
    AppTimer* m_awayRequest = nullptr;
    static constexpr std::chrono::seconds kAwayBeforeAsking{8};
    bool m_readBackRetryPending = false;
    // What the latest failed call of the read-back showed to be in the way: the network, a cloud
    // that did not answer, a cloud that answered with a failure, the sign-in's token refused, the
    // transmitter (its bytes refused, its version read past its allowance), or nobody's fault (the
    // app's own request refused). The same step (m_readBackTroubleStep) answered later clears it.
    // A transmitter that leaves its reply unread at the end (replyOverdue) outweighs it.
    enum class ReadBackTrouble { none, network, cloudUnanswered, cloudError, signIn, transmitter, refused };
    ReadBackTrouble m_readBackTrouble = ReadBackTrouble::none;
    QString m_readBackTroubleStep;
    bool m_writeHung = false;
    AppTimer* m_writeSilence = nullptr;
    // The run's time limit: its timer, and the second it falls on (moved on by each write).
    AppTimer* m_runLimit = nullptr;
    qint64 m_runLimitAt = 0;
    // The run after whose failure the offer was read again.
    quint64 m_offerReadAfterRun = 0;
    // The firmware version the identity chain read last (kept while unplugged): a change
    // makes the offer read again.
    std::optional<QString> m_versionLastRead;
};
