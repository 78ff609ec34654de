/*
 * Builds the login window's widget tree and stores each control in a member of the controller,
 * which the sign-in and start-up code later read, show, hide and enable. buildScreens has to run
 * first, since it creates viewMain; addScreen names each page and appends it there.
 * buildLaterScreens then adds the licence, download and update-error pages, and only on its first
 * call. Buttons are connected to the controller's handlers as each page is built. keyPressEvent
 * reads viewMain to send Return or Enter to a button on the page being shown.
 */
#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/Login/LoginScreenParts.h"
#include "TUControllers/Login/WholeTextView.h"

#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineExtensions.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

// The login window's screens: a header band, the stack of screens and a footer band with the
// status line and the version. Every screen is built here, also those no path shows, so
// that every outlet is set once the window has started: what the first frame shows by the
// constructor, the rest at the latest by the start-up's first step.

using namespace LoginScreenParts;

namespace {

// The licence viewer shows the document's own text and nothing else: no image, style sheet or
// other resource it names is loaded, from the web or from this machine.
class LicenceView : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    // The resource type and URL are ignored, so every kind of resource gets the same empty
    // QVariant and the document renders without it.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

// Sends Return or Enter to one button on the current page: the focused button if it lies on that
// page, otherwise the page's default button. Any other key, or a case where no usable button is
// found, goes to QWidget's own handling.
void TessalineLoginViewController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A line edit passes Enter on to here; a push button outside a dialog does too.
    QWidget* screen = viewMain->currentWidget();
    // A focused button elsewhere, such as btReviewChanges in the header, is not clicked; the
    // isAncestorOf test limits the key to the page on show.
    QPushButton* target = qobject_cast<QPushButton*>(focusWidget());
    if (!target || !screen->isAncestorOf(target)) {
        target = nullptr;
        // The loop has no break, so if several buttons on a page are default, the last one found
        // is used.
        for (QPushButton* button : screen->findChildren<QPushButton*>())
            if (button->isDefault())
                target = button;
    }
    // A hidden or disabled button is never clicked: on the licence page the hidden
    // btRetry_ViewEula stays untouched. isVisibleTo only checks visibility between the button and
    // the page.
    if (target && target->isEnabled() && target->isVisibleTo(screen)) {
        target->click();
        // Accepting the event stops it from travelling on to the parent widgets.
        event->accept();
        return;
    }
    // Reached when no button qualifies, so the key is handled as it would be without this
    // override.
    QWidget::keyPressEvent(event);
}

// The name is set before the page enters the stack, so lookups by object name find it. The pointer
// is returned so that callers can store it in one expression.
QWidget* TessalineLoginViewController::addScreen(const QString& name, QWidget* screen)
{
    screen->setObjectName(name);
    viewMain->addWidget(screen);
    return screen;
}

// Must run once, before buildLaterScreens and before any key reaches keyPressEvent, because both
// use viewMain, which is created here.
void TessalineLoginViewController::buildScreens()
{
    // Without auto-fill, the Window colour set below would not be painted behind the children.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ShellPalette::windowBackground());
    colours.setColor(QPalette::WindowText, ShellPalette::textPrimary());
    setPalette(colours);

    auto* layout = new QVBoxLayout(this);
    // Zero margins and spacing let the header and footer bands reach the window's edges and touch
    // the stack.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("loginHeader"));
    header->setAutoFillBackground(true);
    QPalette headerColours = header->palette();
    headerColours.setColor(QPalette::Window, blue());
    headerColours.setColor(QPalette::WindowText, ShellPalette::platformWhite());
    header->setPalette(headerColours);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(24, 14, 24, 14);
    headerLayout->addWidget(plainLabel(tr("Tessaline Upgrade"), header, 16, QFont::DemiBold));
    headerLayout->addStretch(1);
    btReviewChanges = secondaryButton(tr("Review Changes"), QStringLiteral("btReviewChanges"), header);
    // Starts hidden; it is built here so the member is set before any code shows it.
    btReviewChanges->hide();
    headerLayout->addWidget(btReviewChanges);
    layout->addWidget(header);

    viewMain = new QStackedWidget(this);
    viewMain->setObjectName(QStringLiteral("viewMain"));
    // Stretch factor 1 gives all spare height to the stack, so the header, error box and footer
    // keep their natural heights.
    layout->addWidget(viewMain, 1);

    // The error box sits between the stack and the footer, outside every page, so it stays in
    // place whichever page is current.
    viewErrorMessage = new QWidget(this);
    viewErrorMessage->setObjectName(QStringLiteral("viewErrorMessage"));
    // A plain QWidget paints a style-sheet border only with this attribute. The id selector keeps
    // the border off the label inside.
    viewErrorMessage->setAttribute(Qt::WA_StyledBackground);
    viewErrorMessage->setStyleSheet(QStringLiteral("#viewErrorMessage { border: 1px solid %1; border-radius: 5px; }")
                                        .arg(blue().name()));
    auto* errorLayout = new QHBoxLayout(viewErrorMessage);
    textErrorMessage = plainLabel(QString(), viewErrorMessage);
    textErrorMessage->setObjectName(QStringLiteral("textErrorMessage"));
    errorLayout->addWidget(textErrorMessage);
    viewErrorMessage->hide();
    layout->addWidget(viewErrorMessage);

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("loginFooter"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(24, 8, 24, 10);
    statusTextField = plainLabel(QString(), footer);
    statusTextField->setObjectName(QStringLiteral("statusTextField"));
    // A fixed text colour for the status line, which stays hidden until some caller fills and
    // shows it.
    statusTextField->setStyleSheet(QStringLiteral("color: #B42318;"));
    statusTextField->hide();
    lbTessalineMobileAppSoftwareVerValue = plainLabel(QString(), footer);
    lbTessalineMobileAppSoftwareVerValue->setObjectName(QStringLiteral("lbTessalineMobileAppSoftwareVerValue"));
    lbTessalineMobileAppSoftwareVerValue->setStyleSheet(QStringLiteral("color: %1;").arg(ShellPalette::textMuted().name()));
    // No wrapping keeps the version on a single line at the footer's right.
    lbTessalineMobileAppSoftwareVerValue->setWordWrap(false);
    // The phone app's version has a label of its own, shown with the signed-in header.
    lbTessalineMobileAppSoftwareVerValue->hide();
    // Stretch 1 lets the status text take the row's spare width and pushes the version label to
    // the right edge.
    footerLayout->addWidget(statusTextField, 1);
    footerLayout->addWidget(lbTessalineMobileAppSoftwareVerValue);
    layout->addWidget(footer);

    // Only these three pages exist until buildLaterScreens runs.
    viewSignIn = addScreen(QStringLiteral("viewSignIn"), buildSignInScreen());
    // The sign-in form's links lead to these two whether the start-up has run or not.
    viewForgotPassword = addScreen(QStringLiteral("viewForgotPassword"), buildForgotPasswordScreen());
    viewForgotUsername = addScreen(QStringLiteral("viewForgotUsername"), buildForgotUsernameScreen());
    // The sign-in page is the first one the window shows.
    viewMain->setCurrentWidget(viewSignIn);
}

void TessalineLoginViewController::buildLaterScreens()
{
    // Later calls return here, so no page is added to viewMain twice.
    if (m_laterScreensBuilt)
        return;
    // The flag is set before any page is built, so the guard already holds while the pages are
    // being added.
    m_laterScreensBuilt = true;
    viewEula = addScreen(QStringLiteral("viewEula"), buildEulaScreen());
    // Each download page assigns its progress bar and two labels through the reference parameters,
    // so the members are set when the call returns.
    viewStmDownload = addScreen(QStringLiteral("viewStmDownload"),
                                buildDownloadScreen(QStringLiteral("Stm"), tr("Downloading the programmer tool…"),
                                                    stmProgressIndicator, lblStmDownloadTransferRate, lblStmDownloadEta));
    viewNewVersionDownload = addScreen(
        QStringLiteral("viewNewVersionDownload"),
        buildDownloadScreen(QStringLiteral("NewVersion"), tr("Downloading the new version of Tessaline Upgrade…"),
                            newVersionProgressIndicator, lblNewVersionDownloadTransferRate, lblNewVersionDownloadEta));
    viewJavaDownload = addScreen(QStringLiteral("viewJavaDownload"),
                                 buildDownloadScreen(QStringLiteral("Java"), tr("Downloading the Java runtime…"),
                                                     javaProgressIndicator, lblJavaDownloadTransferRate,
                                                     lblJavaDownloadEta));
    viewUpdateError = addScreen(QStringLiteral("viewUpdateError"), buildUpdateErrorScreen());

    buildStageScreens();
    buildViewsOfNoScreen();
    buildStatusControls();
}

QWidget* TessalineLoginViewController::buildSignInScreen()
{
    // The page has no parent until addScreen puts it into viewMain.
    auto* screen = new QWidget;
    QVBoxLayout* column = centredColumn(screen, 380);
    column->addStretch(1);
    lbSignIn = plainLabel(tr("Sign in to Tessaline Upgrade"), screen, 20, QFont::DemiBold);
    lbSignIn->setObjectName(QStringLiteral("lbSignIn"));
    column->addWidget(lbSignIn);
    column->addWidget(plainLabel(tr("Sign in with your Tessaline account to check your transmitter for updates."),
                                 screen));
    column->addSpacing(8);

    lbEmail = plainLabel(tr("Email"), screen);
    lbEmail->setObjectName(QStringLiteral("lbEmail"));
    tfEmailNew = field(QStringLiteral("tfEmailNew"), tr("Email"), tr("name@example.com"), screen);
    lbEmail->setBuddy(tfEmailNew);
    column->addWidget(lbEmail);
    column->addWidget(tfEmailNew);

    lbPassword = plainLabel(tr("Password"), screen);
    lbPassword->setObjectName(QStringLiteral("lbPassword"));
    column->addWidget(lbPassword);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(6);
    // Two password fields share one row: a masked one that is shown at first and a plain one that
    // is hidden. togglePasswordVisibility copies the text across and swaps which one is visible.
    tfPasswordSecure = field(QStringLiteral("tfPasswordSecure"), tr("Password"), tr("Password"), screen);
    tfPasswordSecure->setEchoMode(QLineEdit::Password);
    tfPassword = field(QStringLiteral("tfPassword"), tr("Password"), tr("Password"), screen);
    tfPassword->hide();
    // The label's buddy is the masked field only, even while the plain one is showing.
    lbPassword->setBuddy(tfPasswordSecure);
    buttonPasswordVisibility = secondaryButton(tr("Show"), QStringLiteral("buttonPasswordVisibility"), screen);
    buttonPasswordVisibility->setMinimumWidth(72);
    // Checkable, so the toggled signal connected below carries whether the password is shown.
    buttonPasswordVisibility->setCheckable(true);
    buttonPasswordVisibility->setToolTip(tr("Show or hide the password"));
    buttonPasswordVisibility->setAccessibleName(tr("Show password"));
    buttonPasswordVisibility->setMinimumHeight(34);
    // Tab focus only: clicking Show with the mouse does not take the keyboard away from the
    // password field.
    buttonPasswordVisibility->setFocusPolicy(Qt::TabFocus);
    passwordRow->addWidget(tfPasswordSecure, 1);
    passwordRow->addWidget(tfPassword, 1);
    passwordRow->addWidget(buttonPasswordVisibility);
    column->addLayout(passwordRow);

    logInErrorTextField = plainLabel(QString(), screen);
    logInErrorTextField->setObjectName(QStringLiteral("logInErrorTextField"));
    logInErrorTextField->hide();
    column->addWidget(logInErrorTextField);

    column->addSpacing(6);
    btSignIn = primaryButton(tr("Sign In"), QStringLiteral("btSignIn"), screen);
    // Default, so Enter pressed in the email or password field reaches this button through
    // keyPressEvent.
    btSignIn->setDefault(true);
    column->addWidget(btSignIn);
    lbSignInWait = plainLabel(QString(), screen);
    lbSignInWait->setObjectName(QStringLiteral("lbSignInWait"));
    lbSignInWait->setStyleSheet(QStringLiteral("color: %1;").arg(ShellPalette::textMuted().name()));
    // The line keeps its room while empty or hidden: "Signing in…" showing must not move the
    // centred form.
    QSizePolicy keepsRoom = lbSignInWait->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    lbSignInWait->setSizePolicy(keepsRoom);
    // A minimum of one line's height keeps the room even when the text is empty, not only when the
    // label is hidden.
    lbSignInWait->setMinimumHeight(lbSignInWait->fontMetrics().lineSpacing());
    column->addWidget(lbSignInWait);
    btForgotPassword_ViewSignIn = linkButton(tr("Forgot password?"), QStringLiteral("btForgotPassword_ViewSignIn"), screen);
    btForgotUserName_ViewSignIn = linkButton(tr("Forgot user name?"), QStringLiteral("btForgotUserName_ViewSignIn"), screen);
    auto* links = new QHBoxLayout;
    links->addWidget(btForgotPassword_ViewSignIn);
    links->addStretch(1);
    links->addWidget(btForgotUserName_ViewSignIn);
    column->addLayout(links);
    // Hidden here; the sign-in code writes the signed-in address into it.
    lblLoggedInUserValue = plainLabel(QString(), screen);
    lblLoggedInUserValue->setObjectName(QStringLiteral("lblLoggedInUserValue"));
    lblLoggedInUserValue->hide();
    column->addWidget(lblLoggedInUserValue);
    // The stretches of 1 above and 2 below split spare height one to two: with 300 px to spare,
    // the form starts 100 px from the top.
    column->addStretch(2);

    connect(btSignIn, &QPushButton::clicked, this, &TessalineLoginViewController::btSignInClicked);
    connect(buttonPasswordVisibility, &QPushButton::toggled, this,
            &TessalineLoginViewController::togglePasswordVisibility);
    connect(btForgotPassword_ViewSignIn, &QPushButton::clicked, this,
            &TessalineLoginViewController::troubleLoggingInButttonTapped);
    connect(btForgotUserName_ViewSignIn, &QPushButton::clicked, this,
            &TessalineLoginViewController::clickedForgotUserId);
    return screen;
}

QWidget* TessalineLoginViewController::buildEulaScreen()
{
    auto* screen = new QWidget;
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(32, 20, 32, 20);
    column->setSpacing(12);
    column->addWidget(plainLabel(tr("End User License Agreement"), screen, 18, QFont::DemiBold));
    column->addWidget(plainLabel(tr("Please read the license agreement. You must accept it to use Tessaline Upgrade."),
                                 screen));
    // The licence text is shown in LicenceView, so resources that the document names return
    // nothing.
    eulaWebView = new LicenceView(screen);
    eulaWebView->setAccessibleName(tr("License agreement"));
    eulaWebView->setStyleSheet(QStringLiteral("QTextBrowser { border: 1px solid %1; padding: 6px; }"
                                              "QTextBrowser:focus { %2 padding: 5px; }")
                                   .arg(ShellPalette::separator().name(), focusRing()));
    eulaWebView->setObjectName(QStringLiteral("eulaWebView"));
    // The document is shown as rich text only: no scripts, and no link is followed inside.
    eulaWebView->setOpenLinks(false);
    eulaWebView->setOpenExternalLinks(false);
    column->addWidget(eulaWebView, 1);
    auto* buttons = new QHBoxLayout;
    btRetry_ViewEula = secondaryButton(tr("Retry"), QStringLiteral("btRetry_ViewEula"), screen);
    // Hidden at first; when clicked it reruns preloadApiCalls.
    btRetry_ViewEula->hide();
    buttons->addWidget(btRetry_ViewEula);
    buttons->addStretch(1);
    btExit_ViewEula = secondaryButton(tr("Exit"), QStringLiteral("btExit_ViewEula"), screen);
    btAccept_ViewEula = primaryButton(tr("Accept"), QStringLiteral("btAccept_ViewEula"), screen);
    buttons->addWidget(btExit_ViewEula);
    buttons->addWidget(btAccept_ViewEula);
    column->addLayout(buttons);

    // anchorClicked is still emitted with link opening off, so every click on a link goes to
    // openEulaLink.
    connect(eulaWebView, &QTextBrowser::anchorClicked, this, &TessalineLoginViewController::openEulaLink);
    connect(btAccept_ViewEula, &QPushButton::clicked, this, &TessalineLoginViewController::eulaAcceptBtnTapped);
    connect(btExit_ViewEula, &QPushButton::clicked, this, &TessalineLoginViewController::eulaRejectBtnTapped);
    connect(btRetry_ViewEula, &QPushButton::clicked, this, &TessalineLoginViewController::preloadApiCalls);
    return screen;
}

QWidget* TessalineLoginViewController::buildForgotPasswordScreen()
{
    auto* screen = new QWidget;
    QVBoxLayout* column = centredColumn(screen, 380);
    column->addStretch(1);
    lbForgotPassword = plainLabel(tr("Forgot Password"), screen, 20, QFont::DemiBold);
    lbForgotPassword->setObjectName(QStringLiteral("lbForgotPassword"));
    column->addWidget(lbForgotPassword);
    column->addWidget(plainLabel(tr("Enter the email address of your account. We will send you a link to reset "
                                    "your password."),
                                 screen));
    tfSendPasswordResetEmail = field(QStringLiteral("tfSendPasswordResetEmail"), tr("Email"), tr("name@example.com"), screen);
    column->addWidget(tfSendPasswordResetEmail);
    auto* buttons = new QHBoxLayout;
    btBack_ViewForgotPassword = secondaryButton(tr("Back"), QStringLiteral("btBack_ViewForgotPassword"), screen);
    btSendPasswordResetEmail = primaryButton(tr("Send Email"), QStringLiteral("btSendPasswordResetEmail"), screen);
    // Default, so Enter in the email field sends the request.
    btSendPasswordResetEmail->setDefault(true);
    buttons->addWidget(btBack_ViewForgotPassword);
    buttons->addStretch(1);
    buttons->addWidget(btSendPasswordResetEmail);
    column->addLayout(buttons);
    column->addStretch(2);
    connect(btBack_ViewForgotPassword, &QPushButton::clicked, this,
            &TessalineLoginViewController::viewForgotPasswordBackBtnClicked);
    connect(btSendPasswordResetEmail, &QPushButton::clicked, this,
            &TessalineLoginViewController::sendResetPasswordEmailButtonTapped);
    return screen;
}

QWidget* TessalineLoginViewController::buildForgotUsernameScreen()
{
    auto* screen = new QWidget;
    QVBoxLayout* column = centredColumn(screen, 420);
    column->addStretch(1);
    column->addWidget(plainLabel(tr("Forgot User Name"), screen, 20, QFont::DemiBold));
    column->addWidget(plainLabel(tr("Your user name is the email address you registered with. If you no longer know "
                                    "it, please contact customer support."),
                                 screen));
    btBack_ViewForgotUserName = primaryButton(tr("OK"), QStringLiteral("btBack_ViewForgotUserName"), screen);
    // Default, so Enter on this page returns through the OK button.
    btBack_ViewForgotUserName->setDefault(true);
    column->addWidget(btBack_ViewForgotUserName, 0, Qt::AlignRight);
    column->addStretch(2);
    connect(btBack_ViewForgotUserName, &QPushButton::clicked, this,
            &TessalineLoginViewController::btnOkFromForgotUsernameClicked);
    return screen;
}

// The name parameter forms every object name on the page: "Stm" gives lblStmDownloadTitle,
// lblStmDownloadTransferRate and lblStmDownloadEta.
QWidget* TessalineLoginViewController::buildDownloadScreen(const QString& name, const QString& title,
                                                           QPointer<QProgressBar>& progress, QPointer<QLabel>& rate,
                                                           QPointer<QLabel>& eta)
{
    auto* screen = new QWidget;
    QVBoxLayout* column = centredColumn(screen, 460);
    column->addStretch(1);
    QLabel* heading = plainLabel(title, screen, 16, QFont::DemiBold);
    heading->setObjectName(QStringLiteral("lbl%1DownloadTitle").arg(name));
    column->addWidget(heading);
    progress = new QProgressBar(screen);
    // The whole name is lowercased: "NewVersion" gives newversionProgressIndicator, and "Java"
    // gives javaProgressIndicator.
    progress->setObjectName(name.toLower() + QStringLiteral("ProgressIndicator"));
    // A range of 0 to 100 makes the bar's value a percentage.
    progress->setRange(0, 100);
    progress->setValue(0);
    column->addWidget(progress);
    rate = plainLabel(QString(), screen);
    rate->setObjectName(QStringLiteral("lbl%1DownloadTransferRate").arg(name));
    eta = plainLabel(QString(), screen);
    eta->setObjectName(QStringLiteral("lbl%1DownloadEta").arg(name));
    auto* row = new QHBoxLayout;
    row->addWidget(rate);
    row->addStretch(1);
    row->addWidget(eta);
    column->addLayout(row);
    // What the user has to do where the installer could not finish by itself: a path and a
    // command to copy, as plain text, seen whole however long the path.
    auto* detail = new WholeTextView(screen);
    // No member holds this view, so other code can reach it only by this name, for example
    // txtJavaDownloadDetail.
    detail->setObjectName(QStringLiteral("txt%1DownloadDetail").arg(name));
    detail->setAccessibleName(tr("What to do"));
    detail->hide();
    column->addWidget(detail);
    column->addStretch(2);
    return screen;
}

QWidget* TessalineLoginViewController::buildUpdateErrorScreen()
{
    auto* screen = new QWidget;
    QVBoxLayout* column = centredColumn(screen, 420);
    column->addStretch(1);
    column->addWidget(plainLabel(tr("The Tessaline cloud is not responding"), screen, 18, QFont::DemiBold));
    // Starts with this default text; the member lets other code replace it.
    updateErrorDescriptionTextField = plainLabel(tr("Please check your internet connection and try again."), screen);
    updateErrorDescriptionTextField->setObjectName(QStringLiteral("updateErrorDescriptionTextField"));
    column->addWidget(updateErrorDescriptionTextField);
    auto* buttons = new QHBoxLayout;
    btExit_ViewUpdateError = secondaryButton(tr("Exit"), QStringLiteral("btExit_ViewUpdateError"), screen);
    btRetry_ViewUpdateError = primaryButton(tr("Retry"), QStringLiteral("btRetry_ViewUpdateError"), screen);
    // Default, so Enter on this page retries.
    btRetry_ViewUpdateError->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(btExit_ViewUpdateError);
    buttons->addWidget(btRetry_ViewUpdateError);
    column->addLayout(buttons);
    column->addStretch(2);
    connect(btRetry_ViewUpdateError, &QPushButton::clicked, this, &TessalineLoginViewController::retryStartUp);
    // Leaves the application's event loop with exit code 0.
    connect(btExit_ViewUpdateError, &QPushButton::clicked, this, [] { QApplication::exit(0); });
    return screen;
}
