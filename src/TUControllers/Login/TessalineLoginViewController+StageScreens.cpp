/*
 * Builds the login window's stage screens and registers each one through addScreen under its
 * object name. Most screens come from a Stage: a widget with a centred column holding a heading,
 * labels and a right-aligned button row. The labels and buttons that later code needs are stored
 * in controller members, and button clicks are connected to controller slots. buildStageScreens is
 * the entry point: it calls buildReviewChangesScreen and buildQuizQuestionScreen in line, and
 * buildTransmitterScreens and buildUpgradeScreens between the wait screens and the start-quiz
 * screen, so addScreen is called in that order. buildViewsOfNoScreen builds a hidden holder for
 * members that are never placed, and it needs viewSignIn and viewForgotPassword to exist first.
 */
#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/Login/LoginScreenParts.h"
#include "TUExtensions/ShellPalette.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

// The screens of the login window that no path of the application shows: the welcome after
// sign-in, the release notes, the window's own quiz, the transmitter's states and the upgrade.
// They are built whole, with their texts and actions, and stay hidden until code shows them.

using namespace LoginScreenParts;

namespace {

// One screen: a heading, its content and a row of buttons at the right, in a centred column.
struct Stage
{
    // Created without a parent; it stays parentless until the caller passes it to addScreen or
    // returns it.
    QWidget* screen;
    // Every widget and layout the screen adds afterwards goes into this column, so adding order is
    // top-to-bottom order.
    QVBoxLayout* column;

    // The stretch of 1 above the heading pairs with the stretch of 2 that buttons() adds below, so
    // spare height splits 1:2; with 300 spare pixels, 100 go above the content and 200 below.
    explicit Stage(const QString& heading, int width = 480)
        : screen(new QWidget)
        , column(centredColumn(screen, width))
    {
        column->addStretch(1);
        column->addWidget(plainLabel(heading, screen, 18, QFont::DemiBold));
    }
    // Passing no words leaves an empty label whose text is set later; the object name makes the
    // label findable by name.
    QLabel* text(const QString& name, const QString& words = QString())
    {
        QLabel* label = plainLabel(words, screen);
        label->setObjectName(name);
        column->addWidget(label);
        return label;
    }
    // The buttons of the screen's last row; the first is the one Enter presses.
    void buttons(std::initializer_list<QPushButton*> row)
    {
        // Created without a parent; addLayout below reparents it into the column.
        auto* layout = new QHBoxLayout;
        // The leading stretch pushes every button to the right edge in the order given.
        layout->addStretch(1);
        for (QPushButton* button : row)
            layout->addWidget(button);
        // The guard lets buttons({}) skip the default-button step and still add the lower stretch,
        // so screens without buttons keep the same 1:2 vertical balance.
        if (row.size() > 0)
            (*row.begin())->setDefault(true);
        column->addLayout(layout);
        column->addStretch(2);
    }
};

} // namespace

void TessalineLoginViewController::buildStageScreens()
{
    using Self = TessalineLoginViewController;
    // Wraps connect for the parameterless controller slots that these screens' buttons call.
    const auto on = [this](QPushButton* button, void (Self::*action)()) {
        connect(button, &QPushButton::clicked, this, action);
    };

    {
        // The welcome screen's label is kept in lbInstruction, unlike the fixed-text labels of the
        // other screens.
        Stage stage(tr("Welcome"));
        lbInstruction = stage.text(QStringLiteral("lbInstruction"),
                                   tr("Your Tessaline transmitter SN is connected. Check whether a firmware upgrade "
                                      "is available for it."));
        btCheckForUpdateFromWelcomeView =
            primaryButton(tr("Check for Update"), QStringLiteral("btCheckForUpdateFromWelcomeView"), stage.screen);
        stage.buttons({btCheckForUpdateFromWelcomeView});
        viewWelcomeAfterSignIn = addScreen(QStringLiteral("viewWelcomeAfterSignIn"), stage.screen);
    }
    // The release-notes screen is built by its own method and registered right after the welcome
    // screen.
    viewReviewChanges = addScreen(QStringLiteral("viewReviewChanges"), buildReviewChangesScreen());
    {
        Stage stage(tr("Welcome Back"));
        stage.text(QStringLiteral("lbResumeQuiz"), tr("You may finish the quiz you previously started."));
        btResumeQuiz_ViewResumeQuizWelcome =
            primaryButton(tr("Resume Quiz"), QStringLiteral("btResumeQuiz_ViewResumeQuizWelcome"), stage.screen);
        // The resume screen goes on to the questions: the locked-out check came before it.
        on(btResumeQuiz_ViewResumeQuizWelcome, &Self::startQuizBtnClicked);
        stage.buttons({btResumeQuiz_ViewResumeQuizWelcome});
        viewResumeQuizWelcome = addScreen(QStringLiteral("viewResumeQuizWelcome"), stage.screen);
    }
    // The question screen is registered between the resume screen and the result screens.
    viewQuizQuestion = addScreen(QStringLiteral("viewQuizQuestion"), buildQuizQuestionScreen());
    {
        Stage stage(tr("Quiz Complete!"));
        stage.text(QStringLiteral("lbQuizSuccessful"),
                   tr("You answered every question correctly. You can now review the changes and upgrade your "
                      "transmitter."));
        btOk_ViewQuizSuccessful = primaryButton(tr("OK"), QStringLiteral("btOk_ViewQuizSuccessful"), stage.screen);
        on(btOk_ViewQuizSuccessful, &Self::okBtnQuizSuccessfulClicked);
        stage.buttons({btOk_ViewQuizSuccessful});
        viewQuizSuccessful = addScreen(QStringLiteral("viewQuizSuccessful"), stage.screen);
    }
    {
        Stage stage(tr("Sorry! All questions must be answered correctly and completely."));
        stage.text(QStringLiteral("lbQuizFailed"), tr("These questions were answered incorrectly:"));
        // Starts empty; it sits directly under the lead-in sentence about incorrect answers.
        incorrectAnswerTextField = stage.text(QStringLiteral("incorrectAnswerTextField"));
        btResumeQuiz_ViewQuizFailed =
            primaryButton(tr("Try Again"), QStringLiteral("btResumeQuiz_ViewQuizFailed"), stage.screen);
        btSaveAndContinueLater_ViewQuizFailed = secondaryButton(
            tr("Save and Continue Later"), QStringLiteral("btSaveAndContinueLater_ViewQuizFailed"), stage.screen);
        on(btResumeQuiz_ViewQuizFailed, &Self::resumeQuizBtnClicked);
        // This button calls SaveAndContinueBtnClicked, a different slot from the
        // saveAndContinueBtnClicked that the question screen's save button uses.
        on(btSaveAndContinueLater_ViewQuizFailed, &Self::SaveAndContinueBtnClicked);
        // Enter tries again; leaving the failed quiz takes its own button.
        stage.buttons({btResumeQuiz_ViewQuizFailed, btSaveAndContinueLater_ViewQuizFailed});
        viewQuizFailed = addScreen(QStringLiteral("viewQuizFailed"), stage.screen);
    }
    {
        Stage stage(tr("Too Many Attempts"));
        // Empty at build time, so its text must be set before the screen is shown.
        textFieldExceedQuizAttempts = stage.text(QStringLiteral("textFieldExceedQuizAttempts"));
        // Not kept in a member, so later code can reach this OK button only by its object name.
        auto* ok = primaryButton(tr("OK"), QStringLiteral("btOk_ViewQuizTooManyAttempts"), stage.screen);
        on(ok, &Self::okBtnFromQuizTooManyAttemptsClicked);
        stage.buttons({ok});
        viewQuizTooManyAttempts = addScreen(QStringLiteral("viewQuizTooManyAttempts"), stage.screen);
    }
    {
        Stage stage(tr("Quiz Saved"));
        lbInstructionRestartQuiz =
            stage.text(QStringLiteral("lbInstructionRestartQuiz"),
                       tr("Your quiz answers for your transmitter SN are saved. Restart the quiz when you are ready."));
        btRestartQuiz_ViewRestartQuiz =
            primaryButton(tr("Restart Quiz"), QStringLiteral("btRestartQuiz_ViewRestartQuiz"), stage.screen);
        on(btRestartQuiz_ViewRestartQuiz, &Self::btnRestartQuizFromViewRestartQuizClicked);
        stage.buttons({btRestartQuiz_ViewRestartQuiz});
        viewRestartQuiz = addScreen(QStringLiteral("viewRestartQuiz"), stage.screen);
    }
    {
        Stage stage(tr("Connect Your Transmitter"));
        stage.text(QStringLiteral("lbConnectUsb"), tr("Place the transmitter in its cradle and connect the cradle to "
                                                      "this computer with the USB cable."));
        btNextFromViewConnectUsb = primaryButton(tr("Next"), QStringLiteral("btNextFromViewConnectUsb"), stage.screen);
        stage.buttons({btNextFromViewConnectUsb});
        viewConnectUsb = addScreen(QStringLiteral("viewConnectUsb"), stage.screen);
    }
    {
        Stage stage(tr("Please wait while we check your transmitter…"));
        // No buttons, but the call still adds the lower stretch so the heading sits where other
        // screens' content does.
        stage.buttons({});
        viewWaitWhileWeCheck = addScreen(QStringLiteral("viewWaitWhileWeCheck"), stage.screen);
    }
    {
        Stage stage(tr("Please wait while we validate your sign-in…"));
        stage.buttons({});
        viewWaitWhileWeValidateSignOn = addScreen(QStringLiteral("viewWaitWhileWeValidateSignOn"), stage.screen);
    }
    // These two methods register their screens here, after the wait screens and before the
    // start-quiz screen.
    buildTransmitterScreens();
    buildUpgradeScreens();
    {
        Stage stage(tr("Training Quiz"));
        startQuizTextField = stage.text(QStringLiteral("startQuizTextField"));
        btStartQuiz_ViewStartQuiz = primaryButton(tr("Start Quiz"), QStringLiteral("btStartQuiz_ViewStartQuiz"), stage.screen);
        // The start button and the resume button both lead to startQuizBtnClicked.
        on(btStartQuiz_ViewStartQuiz, &Self::startQuizBtnClicked);
        stage.buttons({btStartQuiz_ViewStartQuiz});
        viewStartQuiz = addScreen(QStringLiteral("viewStartQuiz"), stage.screen);
    }
}

// Uses a width of 560 instead of 480 to leave room for the release notes.
QWidget* TessalineLoginViewController::buildReviewChangesScreen()
{
    Stage stage(tr("Firmware Changes"), 560);
    viewReviewChangesTitle = stage.text(QStringLiteral("viewReviewChangesTitle"),
                                        tr("Review the firmware changes for your transmitter SN before you upgrade it."));
    reviewChanges1WebView = new QTextBrowser(stage.screen);
    reviewChanges1WebView->setObjectName(QStringLiteral("reviewChanges1WebView"));
    reviewChanges1WebView->setAccessibleName(tr("Release notes"));
    // With link opening off, a clicked link only emits anchorClicked; the browser does not
    // navigate.
    reviewChanges1WebView->setOpenLinks(false);
    reviewChanges1WebView->setMinimumHeight(120);
    // Stretch factor 1 lets the notes take all spare height, never dropping below the 120-pixel
    // minimum.
    stage.column->addWidget(reviewChanges1WebView, 1);
    textReviewChanges = stage.text(QStringLiteral("textReviewChanges"));
    checkReviewChanges = new QCheckBox(tr("I have reviewed the changes"), stage.screen);
    checkReviewChanges->setObjectName(QStringLiteral("checkReviewChanges"));
    stage.column->addWidget(checkReviewChanges);
    // QCheckBox::clicked fires on user clicks only, so calling setChecked in code does not run the
    // slot.
    connect(checkReviewChanges, &QCheckBox::clicked, this, &TessalineLoginViewController::reviewChangesCheckClicked);
    auto* print = secondaryButton(tr("Print"), QStringLiteral("btPrint_ViewReviewChanges"), stage.screen);
    connect(print, &QPushButton::clicked, this, &TessalineLoginViewController::printBtnFromReviewChangesClicked);
    startTransmitterUpdateBtn = primaryButton(tr("Next"), QStringLiteral("startTransmitterUpdateBtn"), stage.screen);
    btStartTransmitterUpdate_ViewReviewChanges = primaryButton(
        tr("Start Transmitter Upgrade"), QStringLiteral("btStartTransmitterUpdate_ViewReviewChanges"), stage.screen);
    // The list order makes startTransmitterUpdateBtn the default button, and Print ends up
    // rightmost.
    stage.buttons({startTransmitterUpdateBtn, btStartTransmitterUpdate_ViewReviewChanges, print});
    return stage.screen;
}

QWidget* TessalineLoginViewController::buildQuizQuestionScreen()
{
    Stage stage(tr("Training Quiz"), 560);
    lbQuestionIndex = stage.text(QStringLiteral("lbQuestionIndex"));
    // The question text is larger and bolder than other labels; it starts empty, like the image
    // and video labels below.
    quizQuestion = plainLabel(QString(), stage.screen, 14, QFont::DemiBold);
    quizQuestion->setObjectName(QStringLiteral("quizQuestion"));
    stage.column->addWidget(quizQuestion);
    quizImageView = new QLabel(stage.screen);
    quizImageView->setObjectName(QStringLiteral("quizImageView"));
    quizImageView->setAlignment(Qt::AlignCenter);
    stage.column->addWidget(quizImageView);
    // A plain label that the user can select text in; it stays hidden until code shows it.
    videoWebView = stage.text(QStringLiteral("videoWebView"));
    videoWebView->setTextInteractionFlags(Qt::TextSelectableByMouse);
    videoWebView->hide();
    // The answer members and their slots are matched by array index, so entry n-1 of each array
    // belongs to answer n.
    QPointer<QPushButton>* const answers[] = {&quizAnswer1, &quizAnswer2, &quizAnswer3, &quizAnswer4, &quizAnswer5};
    void (TessalineLoginViewController::*const actions[])() = {
        &TessalineLoginViewController::QuizAnswer1Clicked, &TessalineLoginViewController::QuizAnswer2Clicked,
        &TessalineLoginViewController::QuizAnswer3Clicked, &TessalineLoginViewController::QuizAnswer4Clicked,
        &TessalineLoginViewController::QuizAnswer5Clicked};
    for (int n = 1; n <= 5; ++n) {
        QPushButton* answer = primaryButton(QString(), QStringLiteral("quizAnswer%1").arg(n), stage.screen);
        answer->setAccessibleName(tr("Answer %1").arg(n));
        answer->setCheckable(true);
        // The tag property holds the answer's number, 1 to 5.
        answer->setProperty("tag", n);
        // Appends to the style sheet primaryButton set, so that styling is kept; a checked answer
        // also gets a 3-pixel border in the primary text colour.
        answer->setStyleSheet(answer->styleSheet()
                              + QStringLiteral("\nQPushButton { text-align: left; padding: 6px 12px; }"
                                               "\nQPushButton:checked { border: 3px solid %1; }")
                                    .arg(ShellPalette::textPrimary().name()));
        // All five answers start hidden, so a question with fewer choices can leave the rest
        // hidden.
        answer->hide();
        stage.column->addWidget(answer);
        connect(answer, &QPushButton::clicked, this, actions[n - 1]);
        *answers[n - 1] = answer;
    }
    // Its click goes to showIncorrectQuestionsOnlyBtnAdded.
    quizFilterBtn = linkButton(tr("Show Incorrect Questions Only"), QStringLiteral("quizFilterBtn"), stage.screen);
    quizFilterBtn->hide();
    stage.column->addWidget(quizFilterBtn, 0, Qt::AlignLeft);
    btSaveAndContinueLater = secondaryButton(tr("Save and Continue Later"), QStringLiteral("btSaveAndContinueLater"),
                                             stage.screen);
    btPrevQuizQuestion = primaryButton(tr("Previous"), QStringLiteral("btPrevQuizQuestion"), stage.screen);
    btNextQuizQuestion = primaryButton(tr("Next"), QStringLiteral("btNextQuizQuestion"), stage.screen);
    btSubmitQuiz = primaryButton(tr("Submit"), QStringLiteral("btSubmitQuiz"), stage.screen);
    // Submit starts hidden.
    btSubmitQuiz->hide();
    connect(quizFilterBtn, &QPushButton::clicked, this, &TessalineLoginViewController::showIncorrectQuestionsOnlyBtnAdded);
    connect(btSaveAndContinueLater, &QPushButton::clicked, this, &TessalineLoginViewController::saveAndContinueBtnClicked);
    connect(btPrevQuizQuestion, &QPushButton::clicked, this, &TessalineLoginViewController::PrevQuizQuestionBtnClicked);
    connect(btNextQuizQuestion, &QPushButton::clicked, this, &TessalineLoginViewController::NextQuizQuestionBtnClicked);
    connect(btSubmitQuiz, &QPushButton::clicked, this, &TessalineLoginViewController::SubmitQuizBtnClicked);
    // Built by hand instead of through stage.buttons: save sits at the left, the navigation
    // buttons sit at the right, and no default button is set.
    auto* row = new QHBoxLayout;
    row->addWidget(btSaveAndContinueLater);
    row->addStretch(1);
    row->addWidget(btPrevQuizQuestion);
    row->addWidget(btNextQuizQuestion);
    row->addWidget(btSubmitQuiz);
    stage.column->addLayout(row);
    // The same lower stretch that buttons() adds, keeping the 1:2 vertical balance.
    stage.column->addStretch(2);
    return stage.screen;
}

// Builds the three single-OK screens through one lambda and stores each screen's text label in its
// member.
void TessalineLoginViewController::buildTransmitterScreens()
{
    using Self = TessalineLoginViewController;
    // The three answers that lead back to the welcome screen: a text and one OK button.
    const auto okScreen = [this](const QString& heading, const QString& textName, const QString& words,
                                 const QString& okName, void (Self::*action)()) {
        Stage stage(heading);
        QLabel* text = stage.text(textName, words);
        auto* ok = primaryButton(tr("OK"), okName, stage.screen);
        connect(ok, &QPushButton::clicked, this, action);
        stage.buttons({ok});
        // Returns the screen and its label; the OK button is left to be found by name.
        return std::pair{stage.screen, text};
    };
    auto [upToDate, upToDateText] =
        okScreen(tr("Your Transmitter Is Up to Date"), QStringLiteral("textFieldTxUpToDate"), QString(),
                 QStringLiteral("btOk_ViewFirmwareUpToDate"), &Self::btnOkFromTxIsUpToDateViewClicked);
    textFieldTxUpToDate = upToDateText;
    viewFirmwareUpToDate = addScreen(QStringLiteral("viewFirmwareUpToDate"), upToDate);
    auto [noUpdate, noUpdateText] =
        okScreen(tr("No Update Available"), QStringLiteral("noUpdateAvailableTextField"),
                 tr("There is no firmware upgrade available for your transmitter at this time."),
                 QStringLiteral("btOkFromViewNoUpdaetAvailable"), &Self::okBtnFromNoUpdateAvailableViewClicked);
    noUpdateAvailableTextField = noUpdateText;
    // The lambda does not return the OK button, so it is found by object name; the string must
    // match the okName passed above.
    btOkFromViewNoUpdaetAvailable = noUpdate->findChild<QPushButton*>(QStringLiteral("btOkFromViewNoUpdaetAvailable"));
    viewNoUpdateAvailable = addScreen(QStringLiteral("viewNoUpdateAvailable"), noUpdate);
    auto [notActive, notActiveText] =
        okScreen(tr("Transmitter Not Active"), QStringLiteral("txNotActiveTextField"), QString(),
                 QStringLiteral("btOk_ViewTxNotActive"), &Self::okBtnFromTxNotActiveClicked);
    txNotActiveTextField = notActiveText;
    viewTxNotActive = addScreen(QStringLiteral("viewTxNotActive"), notActive);
}

void TessalineLoginViewController::buildUpgradeScreens()
{
    {
        // Progress screen: a 0–100 bar, a status label, and "0%" and "100%" captions at the bar's
        // two ends.
        Stage stage(tr("Transmitter Upgrade"));
        lbUpgradeStatus = stage.text(QStringLiteral("lbUpgradeStatus"),
                                     tr("Upgrading your transmitter. Do not disconnect it."));
        progressBar = new QProgressBar(stage.screen);
        progressBar->setObjectName(QStringLiteral("progressBar"));
        progressBar->setAccessibleName(tr("Upgrade progress"));
        progressBar->setRange(0, 100);
        progressBar->setValue(0);
        // The percentage is hidden on the bar; the end captions mark the scale.
        progressBar->setTextVisible(false);
        stage.column->addWidget(progressBar);
        auto* ends = new QHBoxLayout;
        zeroPercent = plainLabel(QStringLiteral("0%"), stage.screen);
        zeroPercent->setObjectName(QStringLiteral("zeroPercent"));
        oneHundredPercent = plainLabel(QStringLiteral("100%"), stage.screen);
        oneHundredPercent->setObjectName(QStringLiteral("oneHundredPercent"));
        oneHundredPercent->setAlignment(Qt::AlignRight);
        ends->addWidget(zeroPercent);
        ends->addStretch(1);
        ends->addWidget(oneHundredPercent);
        stage.column->addLayout(ends);
        // No buttons, so the user cannot leave this screen from it.
        stage.buttons({});
        viewProgressBar = addScreen(QStringLiteral("viewProgressBar"), stage.screen);
    }
    {
        Stage stage(tr("Upgrade in Progress"));
        stage.text(QStringLiteral("lbUpgradeProgressing"),
                   tr("Your transmitter is being upgraded. Keep it in its cradle until the upgrade is finished."));
        stage.buttons({});
        viewFirmwareUpgradeProgressing = addScreen(QStringLiteral("viewFirmwareUpgradeProgressing"), stage.screen);
    }
    {
        // The sign-out button's click is connected in buildStatusControls, not here.
        Stage stage(tr("Upgrade Finished"));
        stage.text(QStringLiteral("lbAfterUpgrade"), tr("Sign out to finish."));
        btSignOutAfterUpGrade = primaryButton(tr("Sign Out"), QStringLiteral("btSignOutAfterUpGrade"), stage.screen);
        stage.buttons({btSignOutAfterUpGrade});
        viewAfterUpgrade = addScreen(QStringLiteral("viewAfterUpgrade"), stage.screen);
    }
}

void TessalineLoginViewController::buildViewsOfNoScreen()
{
    // Kept apart from the screens, hidden: no code reads or changes any of them.
    auto* holder = new QWidget(this);
    // Parented to the controller and hidden, so every view made here is owned by the controller
    // and never drawn.
    holder->setObjectName(QStringLiteral("viewsOfNoScreen"));
    holder->hide();
    // Generic, so it returns the same pointer type it is given and can be assigned straight to
    // differently typed members.
    const auto named = [](auto* view, const char* name) {
        view->setObjectName(QString::fromLatin1(name));
        return view;
    };
    tempScrollViewAuditLOg = named(new QScrollArea(holder), "tempScrollViewAuditLOg");
    auditScrollView = named(new QScrollArea(holder), "auditScrollView");
    textViewAuditLog = named(new QTextEdit(holder), "textViewAuditLog");
    pdfTextView = named(new QTextEdit(holder), "pdfTextView");
    QPointer<QRadioButton>* const radios[] = {&radio1, &radio2, &radio3, &radio4, &radio5};
    for (int n = 1; n <= 5; ++n)
        *radios[n - 1] = named(new QRadioButton(holder), QStringLiteral("radio%1").arg(n).toLatin1().constData());
    btContinue = named(new QPushButton(tr("Continue"), holder), "btContinue");
    ShowTransmitterView = named(new QPushButton(tr("Show Transmitter"), holder), "ShowTransmitterView");
    lbNoInstruction = named(plainLabel(QString(), holder), "lbNoInstruction");
    viewFimwareUpToDate = named(new QWidget(holder), "viewFimwareUpToDate");

    // The sign-in screen's colour well and the forgot-password screen's web view: hidden.
    loginErrorColorWell = named(new QWidget(viewSignIn), "loginErrorColorWell");
    loginErrorColorWell->hide();
    webViewForgotPassword = named(new QTextBrowser(viewForgotPassword), "webViewForgotPassword");
    webViewForgotPassword->setOpenLinks(false);
    webViewForgotPassword->hide();
}
