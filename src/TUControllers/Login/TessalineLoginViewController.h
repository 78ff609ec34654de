#pragma once

#include "TUAppdelegate/Globals.h"
#include "TUModels/ConfigurationRecords.h"
#include "platform/NotificationCenter.h"
#include "TUProtocolClasses/LoginViewControllerProtocol.h"
#include "TUProtocolClasses/ScreenStartUpProtocol.h"
#include "TUModels/CallResult.h"
#include "TUModels/StructTuaMessage.h"
#include "TUModels/QuizRecords.h"
#include "platform/HttpRequest.h"
#include "TUControllers/Prerequisites/PrerequisiteDialogs.h"
#include "TUControllers/Prerequisites/VerifiedFileOpener.h"
#include "TUExtensions/PushTransition.h"

#include <chrono>
#include <functional>

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QRadioButton;
class QScrollArea;
class QTextEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QUrl;

// The login window: the main window's first content and the content again after every
// sign-out. Its start-up fixes the application folder, reads the configuration and
// records the build date. Its concerns are spread over files of the same class:
// +AppFolder (configuration, folder, local log, PDF), +AppUserDefault (settings file),
// +SerialDelegate (received serial bytes), +Cloud (the cloud calls, forwarded to
// CloudSession) and +CloudChain (the window's steps the replies lead to).
class TessalineLoginViewController : public QWidget,
                                     public LoginViewControllerProtocol,
                                     public SerialPortDataRecievedDelegate,
                                     public ScreenStartUpProtocol
{
    Q_OBJECT
public:
    // What the constructor builds: every screen, or only what the window's first frame shows
    // (the bands, the sign-in form and the two help screens its links lead to) so that the
    // window shows sooner. The rest then comes with buildLaterScreens(), which the start-up
    // (viewDidLoad) runs first.
    enum class Screens { all, firstFrame };
    explicit TessalineLoginViewController(QWidget* parent = nullptr, Screens screens = Screens::all);

    // The start-up of every login window.
    void viewDidLoad() override;
    // The screens, views and status controls that the first frame does not show; once only.
    void buildLaterScreens();

    // The network monitor's handler: "Connected" or "Disconnected" on standard output,
    // `g_internet`, and on a path that came back the replay of the pending audit records.
    // Installed once per process (the login window goes when the home screen takes over,
    // the monitor must not); every start-up reports the current path through it.
    static void networkPathChanged(bool reachable);

    // Configuration and application folder
    OptString getValue(const QString& key) const;
    void getDirectoryUrl();
    void createFolderInsideApplicationSupportIfNotExist();
    void writeLocalLog(const QString& text);
    void createPDF(const QString& markup);
    void getCpuType();
    // Reads the eight configuration keys of the bundle into their globals.
    void readConfigurationValues();
    // "TX_LOG_OUTPUT_MSG_LINE_COUNT": decimal digits with an optional sign, else none.
    static OptInt parseLineCount(const QString& value);

    // Settings file
    void writeToAppUserDefaultFile(const QString& text);
    QString readFromAppUserDefault();
    std::optional<QMap<QString, QString>> convertToDictionary(const QString& text);
    void getAppUserDefaultFromFileToDictionary();
    void setAppUserDefault(const QString& key, const QString& value);
    QString getAppUserDefault(const QString& key);
    QString getBuildDate();
    void removeAllHexFiles();
    // Plain decimal, shortest digits that read back the same, at least one fraction digit.
    static QString formatBuildDate(double secondsSince1970);

    // Received serial bytes
    void didRecievedData(const std::optional<QList<qint64>>& byteArray, double lastDataRecievedOn) override;
    QList<qint64> byteArray;
    double lastdatareceivedon = 0;

    // The last password-reset confirmation; in memory only.
    std::optional<StructPasswordResetEmailSuccess> passwordResetEmailSuccess;

    // --- Cloud calls, forwarded to CloudSession. Each returns at once; the session stores what
    // the reply decoded in its global, and this window takes the next step. A reply that does
    // not decode leaves the global as it was and ends the chain with one error line in the log.

    // Sign-in (OAuth password grant). The completion gets the access token or "notoken",
    // exactly once unless this controller goes away during the one-second pause.
    void authenticate(const QString& email, const QString& password, std::function<void(QString)> completion) override;
    // The token service's host name as the sign-in names it: no scheme, no "/CGMUploaderApi", no "/".
    QString getHost();
    // The message catalogue; its shown entries replace the earlier reply's in TuaMessage.
    void CallApiGetTuaMessageFromCloud();
    // The user's firmware record, then the upgrade offer and the audit history.
    void CallApiGetUserFirmwareInformation(bool changeUi = true);
    // With changeUi its answer runs this window's UiAfterLogIn(); the session's own reloads
    // ("CallApiGetOtwFirmwareInformation") move no login window.
    void CallApiGetOtwFirmwareInformation(bool changeUi);
    void CallApiGetAuditHistory();
    // The newest application version, then the version gate.
    void callApiGetPelAppVersion();
    // One public configuration value by name; announced as `notificationName` (none when "").
    void callPublicApiPelAppCong(const QString& keyName, const QString& notificationName);
    void callApiGetForgotPasswordLink(const QString& env);
    void callApiGetEulaPathAndVersion(const QString& env);
    void callApiSendResetPasswordEmail(const QString& email);
    // The older quiz of this window; no path of the application shows its views.
    void CallApiGetFirmwareQuiz(std::function<void(QList<Quiz>)> completion) override;
    void CallApiSetUserQuizTracker(qint64 quizid, const QString& firmwareversion, const QString& transmitterid,
                                   const QString& choiceselectionjson, bool continueGetApi,
                                   std::function<void(bool)> completion) override;
    void callApiGetUserQuizTrackerNew(qint64 quizid, const QString& firmwareversion, const QString& transmitterid,
                                      std::function<void(QList<StructGetUserQuizTracker>)> completion) override;
    void callApiSubmitQuiz(const QList<StructQuizChoicesSubmit>& newQuizChoices,
                           std::function<void(QString)> completion) override;
    void callApiGetPelQuizFailAttempts(const QString& comingfrom = QString());
    void callApiGetReviewChangesPath1();
    // Verification operations nothing calls (the upgrade has its own). The hash verification
    // keeps the protocol's default, which sends nothing.
    void callApiVerifyUpgradeResult_Post(const QList<qint64>& foo, std::function<void(QString)> completion) override;
    void CallApiVerifyMd5_Post(const QString& md5string, std::function<void(QString)> completion) override;

    // --- Where the replies lead. The login window's own views come with the sign-in window;
    // until then these do the part the cloud chain needs.

    // The version gate: equal versions complete the sign-in.
    void checkAppVersion();
    void LoginSuccess();
    // The EULA gate: the EULA view until this cloud version is accepted, else the sign-in view.
    void checkEula();
    // The home screen becomes the window's content. This controller stays, hidden, in the
    // window: its observers serve the whole signed-in session.
    void UiAfterLogIn();
    void cloudNotResponding();
    // Shows one of the window's stacked views (on the next pass of the event loop).
    void displayMainView(QWidget* myView);

    // --- Sign-in
    void btSignInClicked();
    void togglePasswordVisibility();
    static bool isValidEmail(const QString& text);
    // The token request's outcome; `sentEmail` is the address the request carried.
    void signInAnswered(const QString& sentEmail, const CallResult<QString>& token);
    // Tells why the sign-in failed, in one sheet, and shows the form again.
    void LoginFailed();
    // The message code a refusal of the token service is told with: the first rule that the
    // refusal meets; none for a sign-in that got no refusal (a failure in transport).
    static std::optional<QString> refusalMessageCode(const std::optional<StructLoginAttemptError>& refusal,
                                                     bool refusedWithoutReason);
    // The remaining-attempt count of a refusal: the digits the description ends with.
    static QString remainingAttempts(const QString& description);
    // Empties both password fields; no password outlives the step that needed it.
    void clearPasswordFields();
    // The keyboard to the sign-in form, unless it is at work there already: the first
    // empty field, else the password.
    void focusSignInForm();

    // --- EULA
    void initEulaWebViewAndDisplay();
    void eulaAcceptBtnTapped();
    void eulaRejectBtnTapped();
    void eulaLookupFailed();
    // The sign-in form takes a click only once the start-up has decided about the licence
    // agreement: the accepted version is current, or Accept was pressed. Until then its button
    // is off and the form says what it waits for; no click is kept for later.
    bool signInOpen() const { return m_signInOpen; }
    // Opens a link of the EULA document outside the application; http and https only.
    void openEulaLink(const QUrl& url);
    // Replaceable so that nothing leaves the process in a test.
    std::function<void(const QUrl&)> urlOpener;

    // --- Forgot password and user name
    void troubleLoggingInButttonTapped();
    void clickedForgotUserId();
    void viewForgotPasswordBackBtnClicked();
    void btnOkFromForgotUsernameClicked();
    void sendResetPasswordEmailButtonTapped();

    // The start-up's requests that need the network: forgot-password link, then the EULA lookup.
    void preloadApiCalls();
    // --- The transmitter's identity, asked for during the start-up (+TransmitterPreload)
    void getTxIdAndFirmWareVersionFromUsbTx();
    // Opens every transmitter port in turn and sends each the identity request; the last
    // one stays open, its answer gathered in byteArray.
    void getTransmitterInfo();
    // Closes the held port: at the hand-over and the tear-down, so the home screen can open it.
    void releaseTransmitterPort();
    QPointer<class TransmitterPort> serialPort;

    // --- Closing and signing out (+Closing)
    // The login window of the running session; none before the first start-up.
    static TessalineLoginViewController* live();
    // The start-up's first step: the earlier session's login window is torn down (its
    // observers, timers and installers) before this one registers anything.
    void takeOverFromEarlierController();
    void tearDown();
    // "CloseTheApp": the close confirmation, shown only while this window is on display.
    void CloseTheApp();
    // Asks whether to close the application; "Yes" quits with status 0.
    void wantToCloseApp();
    // The login window's own sign-out, confirmed: back to the sign-in form, signed out.
    void signOutOrStaySgignIn(bool result);
    // The sign-in form again, once the sign-out has ended the sign-in.
    void showSignedOut();
    // Whether a transmitter's port is listed ("usbmodem" in its name).
    void checkTxConnectionAndUpdateStatus();
    // Set when this window follows a sign-out from the home screen.
    std::optional<bool> isLoggedOut;
    // The step of the start-up that found the network down, taken again when it comes back.
    enum class StepAwaitingNetwork { none, toolCheck, preload };
    StepAwaitingNetwork stepAwaitingNetwork() const { return m_awaitingNetwork; }
    void networkCameBack();

    // --- Prerequisites: the programmer tool before the sign-in, the application's update
    // after a refused version (+Prerequisites).
    void installCubeIfNotInstalled();
    // The version gate's sheet: its one button starts the update.
    void offerNewVersion(const QString& text);
    void newVersionSoftwareInstallation(bool result);
    // The installers' questions and alerts; none: message boxes over this window.
    std::optional<PrerequisiteDialogs> prerequisiteDialogs;
    // Opens the verified update package; none: the desktop's package installer.
    VerifiedFileOpener::Opener packageOpener;
    // Whether the process runs as root, for the self-update; none: the system says.
    std::function<bool()> selfUpdateRunsAsRoot;

    // Outlets of the login window's views, all set by buildScreens() and buildLaterScreens().
    QPointer<QStackedWidget> viewMain;
    QPointer<QLabel> lbTessalineMobileAppSoftwareVerValue;
    QPointer<QLabel> statusTextField;
    // Sign-in screen
    QPointer<QWidget> viewSignIn;
    QPointer<QLabel> lbSignIn;
    QPointer<QLabel> lbEmail;
    QPointer<QLineEdit> tfEmailNew;
    QPointer<QLabel> lbPassword;
    QPointer<QLineEdit> tfPasswordSecure;
    QPointer<QLineEdit> tfPassword;
    QPointer<QPushButton> buttonPasswordVisibility;
    QPointer<QPushButton> btSignIn;
    // Under the sign-in button while the form is not open yet: what it waits for.
    QPointer<QLabel> lbSignInWait;
    QPointer<QPushButton> btForgotPassword_ViewSignIn;
    QPointer<QPushButton> btForgotUserName_ViewSignIn;
    QPointer<QLabel> logInErrorTextField;
    QPointer<QLabel> lblLoggedInUserValue;
    // EULA screen
    QPointer<QWidget> viewEula;
    QPointer<QTextBrowser> eulaWebView;
    QPointer<QPushButton> btAccept_ViewEula;
    QPointer<QPushButton> btExit_ViewEula;
    QPointer<QPushButton> btRetry_ViewEula;
    // Forgot password, forgot user name
    QPointer<QWidget> viewForgotPassword;
    QPointer<QLabel> lbForgotPassword;
    QPointer<QLineEdit> tfSendPasswordResetEmail;
    QPointer<QPushButton> btSendPasswordResetEmail;
    QPointer<QPushButton> btBack_ViewForgotPassword;
    QPointer<QWidget> viewForgotUsername;
    QPointer<QPushButton> btBack_ViewForgotUserName;
    // Downloads
    QPointer<QWidget> viewStmDownload;
    QPointer<QProgressBar> stmProgressIndicator;
    QPointer<QLabel> lblStmDownloadTransferRate;
    QPointer<QLabel> lblStmDownloadEta;
    QPointer<QWidget> viewNewVersionDownload;
    QPointer<QProgressBar> newVersionProgressIndicator;
    QPointer<QLabel> lblNewVersionDownloadTransferRate;
    QPointer<QLabel> lblNewVersionDownloadEta;
    QPointer<QWidget> viewJavaDownload;
    // Update error
    QPointer<QWidget> viewUpdateError;
    QPointer<QLabel> updateErrorDescriptionTextField;
    QPointer<QPushButton> btRetry_ViewUpdateError;
    QPointer<QPushButton> btExit_ViewUpdateError;
    // Screens of the window's own quiz and of flows nothing starts: built, never shown.
    QPointer<QTextBrowser> reviewChanges1WebView;
    QPointer<QPushButton> btReviewChanges;
    QPointer<QWidget> viewWelcomeAfterSignIn;
    QPointer<QWidget> viewReviewChanges;
    QPointer<QWidget> viewResumeQuizWelcome;
    QPointer<QWidget> viewQuizQuestion;
    QPointer<QWidget> viewQuizSuccessful;
    QPointer<QWidget> viewQuizFailed;
    QPointer<QWidget> viewQuizTooManyAttempts;
    QPointer<QWidget> viewRestartQuiz;
    QPointer<QWidget> viewConnectUsb;
    QPointer<QWidget> viewWaitWhileWeCheck;
    QPointer<QWidget> viewWaitWhileWeValidateSignOn;
    QPointer<QWidget> viewFirmwareUpToDate;
    QPointer<QWidget> viewNoUpdateAvailable;
    QPointer<QWidget> viewTxNotActive;
    QPointer<QWidget> viewProgressBar;
    QPointer<QWidget> viewFirmwareUpgradeProgressing;
    QPointer<QWidget> viewAfterUpgrade;
    QPointer<QWidget> viewStartQuiz;

    // ===== Screens nothing shows, the switcher's preparations and the window's own quiz =====
    // (+StageScreens builds the screens, +Switcher switches and enables them, +Quiz is the quiz)

    // Welcome after sign-in
    QPointer<QLabel> lbInstruction;
    QPointer<QPushButton> btCheckForUpdateFromWelcomeView;
    // Review changes
    QPointer<QLabel> viewReviewChangesTitle;
    QPointer<QLabel> textReviewChanges;
    QPointer<QCheckBox> checkReviewChanges;
    QPointer<QPushButton> startTransmitterUpdateBtn;
    QPointer<QPushButton> btStartTransmitterUpdate_ViewReviewChanges;
    // The quiz's screens
    QPointer<QPushButton> btResumeQuiz_ViewResumeQuizWelcome;
    QPointer<QLabel> lbQuestionIndex;
    QPointer<QLabel> quizQuestion;
    QPointer<QPushButton> quizAnswer1;
    QPointer<QPushButton> quizAnswer2;
    QPointer<QPushButton> quizAnswer3;
    QPointer<QPushButton> quizAnswer4;
    QPointer<QPushButton> quizAnswer5;
    QPointer<QLabel> quizImageView;
    // No web engine here: the address of the question's video, as plain text.
    QPointer<QLabel> videoWebView;
    QPointer<QPushButton> quizFilterBtn;
    QPointer<QPushButton> btPrevQuizQuestion;
    QPointer<QPushButton> btNextQuizQuestion;
    QPointer<QPushButton> btSubmitQuiz;
    QPointer<QPushButton> btSaveAndContinueLater;
    QPointer<QPushButton> btOk_ViewQuizSuccessful;
    QPointer<QLabel> incorrectAnswerTextField;
    QPointer<QPushButton> btResumeQuiz_ViewQuizFailed;
    QPointer<QPushButton> btSaveAndContinueLater_ViewQuizFailed;
    QPointer<QLabel> textFieldExceedQuizAttempts;
    QPointer<QLabel> lbInstructionRestartQuiz;
    QPointer<QPushButton> btRestartQuiz_ViewRestartQuiz;
    QPointer<QLabel> startQuizTextField;
    QPointer<QPushButton> btStartQuiz_ViewStartQuiz;
    // Transmitter and upgrade screens
    QPointer<QPushButton> btNextFromViewConnectUsb;
    QPointer<QLabel> textFieldTxUpToDate;
    QPointer<QLabel> noUpdateAvailableTextField;
    QPointer<QPushButton> btOkFromViewNoUpdaetAvailable;
    QPointer<QLabel> txNotActiveTextField;
    QPointer<QProgressBar> progressBar;
    QPointer<QLabel> zeroPercent;
    QPointer<QLabel> oneHundredPercent;
    QPointer<QLabel> lbUpgradeStatus;
    QPointer<QPushButton> btSignOutAfterUpGrade;
    // The error panel under the screens; nothing shows it.
    QPointer<QWidget> viewErrorMessage;
    QPointer<QLabel> textErrorMessage;
    // Controls of the download and sign-in screens that nothing fills or shows.
    QPointer<QProgressBar> javaProgressIndicator;
    QPointer<QLabel> lblJavaDownloadTransferRate;
    QPointer<QLabel> lblJavaDownloadEta;
    QPointer<QTextBrowser> webViewForgotPassword;
    QPointer<QWidget> loginErrorColorWell;
    // Views that belong to no screen: built, hidden, and read or changed by nothing.
    QPointer<QScrollArea> tempScrollViewAuditLOg;
    QPointer<QScrollArea> auditScrollView;
    QPointer<QTextEdit> textViewAuditLog;
    QPointer<QTextEdit> pdfTextView;
    QPointer<QRadioButton> radio1;
    QPointer<QRadioButton> radio2;
    QPointer<QRadioButton> radio3;
    QPointer<QRadioButton> radio4;
    QPointer<QRadioButton> radio5;
    QPointer<QPushButton> btContinue;
    QPointer<QPushButton> ShowTransmitterView;
    QPointer<QLabel> lbNoInstruction;
    QPointer<QWidget> viewFimwareUpToDate;

    // The screens' start state: every screen but the sign-in form hidden, then the controls
    // enabled or not by the transmitter's state.
    void moveUI();
    void showUiBasedOnTxConnectionToUsbStatus();
    // Every plain button, text field and text view below `myView` off, or on.
    void disableAllButtons(QWidget* myView);
    void enableAllButtons(QWidget* myView);
    // Makes `to` the window's content, sliding in from the right on the app clock.
    void animateTransition(QWidget* to);
    static constexpr std::chrono::milliseconds kContentTransition{1000};
    // The push of the direct switches (licence accepted, trouble signing in, back): the view
    // shown slides in from the side named, on the app clock.
    using PushDirection = PushTransition::Direction;
    void addtransition(QWidget* transitionView, PushDirection direction);
    static constexpr std::chrono::milliseconds kScreenTransition{400};

    // Actions of the screens nothing shows
    void okBtnFromNoUpdateAvailableViewClicked();
    void okBtnFromTxNotActiveClicked();
    void btnOkFromTxIsUpToDateViewClicked();
    void reviewChangesCheckClicked();
    void printBtnFromReviewChangesClicked();

    // The window's own quiz (+Quiz): one question at a time, each answered with one choice,
    // the answers kept in the cloud's tracker as "[{ChoiceID:12},{ChoiceID:40}]".
    void displayCurrentQuizQuestionAndAnswers();
    void quizAnswerClicked(int tag);
    void setImage(const QString& imageUrl);
    void showIncorrectQuestions();
    void showAllQuestions();
    void callApiGetUserQuizTracker(qint64 quizid, const QString& firmwareversion, const QString& transmitterid);
    // The question (and its type) that holds a choice; none for a choice no question holds.
    static std::optional<qint64> getQuestionIdFromChoiceId(qint64 choiceId);
    static std::optional<qint64> getQuestionTypeIdFromChoiceId(qint64 choiceId);
    void makeSureChoicesAreEnabled();
    void startDisplayingResumeQuizQuestions();
    void saveAndContinueLater();
    static void getIncorrectQuestionIdsFromAudit();
    static bool isItPreviouslySelected_FromApi(qint64 choiceID);
    bool modifyRadioAndIsSelected(int idx, QPushButton* quizButton, const QuizChoice& choice);
    static void updateQuizChoicesUsingQuestionIdAndChoiceId(qint64 questionId, qint64 choiceId, qint64 questionTypeId);
    bool isOneAnswerSelected() const;
    // The selection text of QuizChoices: "[{ChoiceID:12},{ChoiceID:40}]", "[]" for none.
    static QString quizSelectionText();
    void getChoiceJsonAndCallApiSetUserQuizTracker(bool continueGetApi = true);
    // Restores the answers of a tracker reply; false, and nothing redisplayed, when a
    // selection text holds an empty part.
    bool restoreQuizAnswers(const QList<StructGetUserQuizTracker>& tracker);
    // The graded reply of a submission: the passed or the failed screen.
    void quizSubmissionAnswered(const QString& reply);
    // Quiz actions
    void startQuizBtnClicked();
    void resumeQuizBtnClicked();
    void QuizAnswer1Clicked();
    void QuizAnswer2Clicked();
    void QuizAnswer3Clicked();
    void QuizAnswer4Clicked();
    void QuizAnswer5Clicked();
    void PrevQuizQuestionBtnClicked();
    void NextQuizQuestionBtnClicked();
    void SubmitQuizBtnClicked();
    void showIncorrectQuestionsOnlyBtnAdded();
    void okBtnQuizSuccessfulClicked();
    void saveAndContinueBtnClicked();
    void SaveAndContinueBtnClicked();
    void btnRestartQuizFromViewRestartQuizClicked();
    void okBtnFromQuizTooManyAttemptsClicked();
    // The address the last question or choice image was asked from (tests).
    QString requestedQuizImage() const { return m_requestedQuizImage; }
    // ===== end of the screens, switcher and quiz block =====

    // --- Start-up after the catalogue: the configuration wait, bounded, then the prerequisites.
    static constexpr std::chrono::milliseconds kConfigurationPollInterval{1000};
    static constexpr std::chrono::milliseconds kConfigurationWaitBound{30000};
    void waitForConfiguration();
    void configurationPolled();
    void retryStartUp();
    void viewDidLoadAfterSTMInstallation();
    // "Internet Connection Error." with one button that ends the application with status 0.
    void showInternetConnectionErrorAndQuit();

    // --- Presenters, closing, sign-out, version label and transmitter status
    // (+Alerts, +Closing, +Status). Every question is a window-modal box opened with open():
    // its answer reaches the completion later, from the event loop, never before the
    // presenter returns.

    // A warning with "Yes" (default, Return) and "No" (Escape); the completion gets true for "Yes".
    void showAlertOkCancel(const QString& key, const QString& header, const QString& body,
                           std::function<void(bool)> completion);
    // A warning with one "Ok"; the completion gets true when "Ok" closed it.
    void showStmInstallationOk(const QString& key, const QString& header, const QString& body,
                               std::function<void(bool)> completion);
    // A warning with "Cancel" (default, Return, Escape) and "Ok"; the completion gets true for
    // "Cancel", the refusal.
    void showStmInstallationOkCancel(const QString& key, const QString& header, const QString& body,
                                     std::function<void(bool)> completion);
    // A warning with one "Download and Install"; the completion gets true when it was pressed.
    void showAlertWithCompletion(const QString& key, const QString& header, const QString& body,
                                 std::function<void(bool)> completion);
    // On the next pass of the event loop, a "Notification" sheet: `auditText` as it stands, or,
    // when it is empty, the catalogue text of `auditCode` with "CCCC" replaced by the code.
    // Nothing is audited or logged; a window gone by then shows nothing.
    void showErrorMessageLoginScreen(const QString& auditCode, const QString& auditText = QString());
    // The catalogue's no-internet text (5000025) in a "Notification" sheet, its developer text
    // in the log; without the entry a fixed text. `quit` changes nothing.
    void showAlertNoInternet(bool quit = false);
    // The catalogue text of `auditCode` in a short-header sheet; the code is kept in
    // g_statusTextReason, and "5000010" is also audited.
    void showAlertAuditCode(const QString& auditCode);
    // The catalogue text of 5000027 in a warning with one "OK"; both arguments are ignored.
    void showAlertPurple(const QString& header, const QString& body);
    // Ends the application with status 0, whatever `result` says (never during an upgrade).
    void closeApp(bool result);
    // The licence's rejection confirmed: "Eula rejected." in the log and the application ends.
    void showAlertEulaOkCancelAction(bool result);

    // The cross button and its question; "Yes" ends the application.
    void closeCrossBtnClicked();
    void showAlertOkCancelAction(bool result);
    void minimizeButtonClicked();
    // The sign-out button: a question, then signOutOrStaySgignIn.
    void SignOutClicked();
    void signout();
    // The after-upgrade screen's button: the home screen again, still signed in.
    void btSignOutAfterUpgradeClicked();
    void WindowWillClose();
    // The window's close button: never closes by itself, but asks through "CloseTheApp".
    bool windowShouldClose(QWidget* sender);

    // "Upgrade App Version: v<version>" in textFieldAppVersion, and the version in the
    // defaults under "currentAppVersion".
    void updateAppVersionFromBundle();
    // The installers' output for the user, never the same text twice in a row.
    void addToLogUserFriendly(const OptString& logText);
    // The navigation buttons follow g_upgradeInProgress.
    void enableDisableNavigationButtonsDuringOrAfterUpgradeProcess();
    // Port arrivals and removals that concern the transmitter, on standard output.
    void serialPortsWereConnected(const Notification& notification);
    void serialPortsWereDisconnected(const Notification& notification);
    // The login window's empty verification members; the upgrade has its own.
    void callApiVerifyHash(const QList<qint64>& responseBytes);
    void checkMd5();
    void callApiVerifyMd5(const QString& md5string);
    // The Java runtime before the programmer tool (nothing starts it): found, or the user is
    // told which package to install; the programmer tool check follows.
    void installJavaIfNotInstalled();
    // Builds the controls below into the window's header, footer and after-upgrade screen.
    void buildStatusControls();
    void buildHeaderCaptions(QWidget* header);

    QPointer<QLabel> textFieldAppVersion;
    // The window's bands, its pictures and the signed-in header's captions: the login window
    // hands over to the home screen before it would show the captions, so they stay hidden.
    QPointer<QWidget> viewHeader;
    QPointer<QWidget> viewFooter;
    QPointer<QLabel> logo;
    QPointer<QLabel> imageViewDoctorClientBackground;
    QPointer<QLabel> lblLoggedInUser;
    QPointer<QLabel> lbYourTessalineCGMSystem;
    QPointer<QLabel> lbActiveTransmitterSn;
    QPointer<QLabel> lbCurrentTransmitterVer;
    QPointer<QLabel> lbTessalineMobileAppSoftwareVer;
    // The navigation bar: shown only with the welcome screen.
    QPointer<QWidget> viewNavigation;
    QPointer<QLabel> lbActiveTransmitterSnValue;
    QPointer<QLabel> lbCurrentTransmitterVerValue;
    QPointer<QPushButton> btViewHistory;
    QPointer<QPushButton> btNeedHelp;
    QPointer<QPushButton> btSignOut;
    QPointer<QPushButton> btCloseCross;

protected:
    // Enter presses the button that has the focus, else the screen's default button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    PrerequisiteDialogs dialogs();
    void openSignIn();
    void closeSignIn(const QString& why);
    void waitForNetwork(StepAwaitingNetwork step);
    // What the licence screen shows when its document cannot be: the reason, and the address.
    void showEulaLink(const QUrl& url, const QString& reason);
    void eulaDocumentArrived(const QUrl& url, const HttpReply& reply, const QByteArray& body);
    bool m_signInOpen = false;
    // A sign-in is in flight from the press that sends its token request until its chain
    // stops on this window or hands the window over; meanwhile a press sends nothing.
    bool m_signInInFlight = false;
    void signInEnded();
    // A sign-in of this window that stops before the hand-over, once its token may have been
    // granted, ends whole as a sign-out ends it: nothing of it is left for the next user.
    void signInStopped();
    // The hand-over's keyboard: on the home screen's first control, with its focus mark.
    static void showKeyboardOn(QWidget* home);
    // While a sign-in is in flight the form says so and its button takes no press.
    void showSignInBusy(bool busy);
    // The chain stopped before the window moved on: the user is told why, by the message of
    // the party that failed it (signInFailureCode); the form (with what was typed) is usable again.
    void signInFailed(const CallError& error);
    // AppConstants::CloudFailure::codeFor, but a refused account, and a refusal of the token the
    // sign-in has just won, are said as the sign-in form's: nobody is signed in yet.
    static QString signInFailureCode(const CallError& error);
    QLineEdit* passwordFieldOnScreen() const;
    // The labels of the signed-in header: the transmitter, the app's version and the user.
    QList<QLabel*> signedInHeaderLabels() const;
    bool m_laterScreensBuilt = false;
    // Counts the showings of the licence: a document arriving for an earlier one is dropped.
    int m_eulaLoad = 0;
    StepAwaitingNetwork m_awaitingNetwork = StepAwaitingNetwork::none;
    // The last sign-in was refused with a reply whose reason could not be read.
    bool m_refusedWithoutReason = false;
    QPointer<class ProgrammerToolSetup> m_programmerToolSetup;
    QPointer<class SelfUpdate> m_selfUpdate;
    QPointer<class AppTimer> m_configurationWait;
    qint64 m_configurationWaitStartedMs = 0;
    void buildScreens();
    QWidget* buildSignInScreen();
    QWidget* buildEulaScreen();
    QWidget* buildForgotPasswordScreen();
    QWidget* buildForgotUsernameScreen();
    QWidget* buildDownloadScreen(const QString& name, const QString& title, QPointer<QProgressBar>& progress,
                                 QPointer<QLabel>& rate, QPointer<QLabel>& eta);
    QWidget* buildUpdateErrorScreen();
    QWidget* addScreen(const QString& name, QWidget* screen);
    // Screens nothing shows, the switcher's preparations and the quiz (own block)
    void buildStageScreens();
    void buildViewsOfNoScreen();
    QWidget* buildReviewChangesScreen();
    QWidget* buildQuizQuestionScreen();
    void buildTransmitterScreens();
    void buildUpgradeScreens();
    void prepareScreen(QWidget* myView);
    void insertCloudSerial(QLabel* label);
    void backToWelcomeWhenOnline();
    void showQuizPanel(QWidget* panel);
    void showVideoAddress(const std::optional<QString>& videoUrl);
    QList<QPushButton*> quizAnswers() const;
    QString m_requestedQuizImage;
};
