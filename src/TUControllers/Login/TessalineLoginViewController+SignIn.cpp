#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"
#include "TUModels/StructTuaMessage.h"
#include "platform/MainQueue.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

// The sign-in form: its checks, the token request and what a refusal tells the user.

void TessalineLoginViewController::openSignIn()
{
    m_signInOpen = true;
    showSignInBusy(m_signInInFlight);
    focusSignInForm();
}

void TessalineLoginViewController::closeSignIn(const QString& why)
{
    m_signInOpen = false;
    btSignIn->setEnabled(false);
    lbSignInWait->setText(why);
    lbSignInWait->show();
}

void TessalineLoginViewController::btSignInClicked()
{
    StandardOutput::printLine(QStringLiteral("sign in button clicked"));
    // No password leaves the form before the start-up has settled the licence agreement. A
    // press before that is not kept for later: it would fire on its own, on whatever the form
    // holds by then.
    if (!m_signInOpen) {
        StandardOutput::printLine(QStringLiteral("sign in is not open yet"));
        return;
    }
    // A double-click or a second Enter is the same sign-in, not another one.
    if (m_signInInFlight) {
        StandardOutput::printLine(QStringLiteral("sign in already in progress"));
        return;
    }
    if (!g_internet) {
        showAlertNoInternet();
        return;
    }
    const bool visible = buttonPasswordVisibility->isChecked();
    if (visible)
        tfPasswordSecure->setText(tfPassword->text());
    TU_TRACE("btSignInClicked(_:)");
    const QString email = tfEmailNew->text();
    const QString password = visible ? tfPassword->text() : tfPasswordSecure->text();
    QString refusal;
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
        refusal = QStringLiteral("5000025");
    else if (email.isEmpty())
        refusal = QStringLiteral("5000038");
    else if (!isValidEmail(email))
        refusal = QStringLiteral("5000026");
    else if (tfPasswordSecure->text().isEmpty())
        refusal = QStringLiteral("5000020");
    if (!refusal.isEmpty()) {
        TessalineAlerts::showCatalogueMessage(this, refusal);
        return;
    }
    // The address recorded as signed in is the one this request carries, whatever the
    // field holds by the time the reply comes.
    m_signInInFlight = true;
    showSignInBusy(true);
    CloudSession::shared().authenticate(email, password, this, [this, email](const CallResult<QString>& token) {
        signInAnswered(email, token);
    });
}

void TessalineLoginViewController::signInAnswered(const QString& sentEmail, const CallResult<QString>& token)
{
    if (!token) {
        const CallError& error = token.error();
        // The token service refuses credentials with 400; whether it said why or not, the
        // user is told that they were refused. Another status is a refusal only when its
        // body says why; else the service failed, which is not the user's typing.
        if (error.kind == CallErrorKind::HttpStatus && (error.status == 400 || LoginAttemptError)) {
            signInEnded();
            m_refusedWithoutReason = error.status == 400;
            LoginFailed();
            return;
        }
        // A sign-in never sent (no address, or one a secret may not go to) is the
        // configuration's; no answer, the cloud's error or a refusal of the application's
        // own request is said as every page says it.
        signInFailed(error);
        return;
    }
    // The password stays in the form until the whole sign-in has succeeded: a step after the
    // token may still fail, and the user then tries again with what they typed.
    lblLoggedInUserValue->setText(sentEmail);
    g_loggedInUser = sentEmail;
    g_accessToken = token.value();
    callApiGetPelAppVersion();
}

void TessalineLoginViewController::signInEnded()
{
    m_signInInFlight = false;
    showSignInBusy(false);
}

void TessalineLoginViewController::signInStopped()
{
    // Only this window's own sign-in, still under way, is ended: never a user already signed in.
    if (m_signInInFlight) {
        CloudSession::signOut();
        lblLoggedInUserValue->setText(QStringLiteral("N/A"));
    }
    signInEnded();
}

void TessalineLoginViewController::showSignInBusy(bool busy)
{
    if (!m_signInOpen || !btSignIn)
        return;
    // A disabled button hands the keyboard to the next control in the chain, which here
    // would be a link away from the form: the password field keeps it instead.
    if (busy && btSignIn->hasFocus())
        passwordFieldOnScreen()->setFocus(Qt::OtherFocusReason);
    btSignIn->setEnabled(!busy);
    lbSignInWait->setText(busy ? tr("Signing in\u2026") : QString());
    lbSignInWait->setVisible(busy);
}

QLineEdit* TessalineLoginViewController::passwordFieldOnScreen() const
{
    return buttonPasswordVisibility && buttonPasswordVisibility->isChecked() ? tfPassword.data()
                                                                             : tfPasswordSecure.data();
}

void TessalineLoginViewController::focusSignInForm()
{
    if (!viewSignIn || !tfEmailNew || !window())
        return;
    // Where the user already works in the form, the keyboard stays there.
    if (const QWidget* now = window()->focusWidget(); now && viewSignIn->isAncestorOf(now) && now->isVisible()
        && now->isEnabled())
        return;
    // The first empty field; with both filled, the password, which is what a refusal asks
    // to type again.
    QWidget* target = tfEmailNew->text().isEmpty() ? tfEmailNew.data() : passwordFieldOnScreen();
    target->setFocus(Qt::OtherFocusReason);
}

void TessalineLoginViewController::signInFailed(const CallError& error)
{
    // A reply for a sign-in this window is no longer waiting for has nobody to tell.
    if (!m_signInInFlight) {
        Logger::log(QStringLiteral("A sign-in step failed after its sign-in had ended: ") + error.text());
        return;
    }
    signInStopped();
    // The description names no secret and no query: the log may keep it.
    Logger::log(QStringLiteral("Sign-in failed: ") + error.text());
    showErrorMessageLoginScreen(signInFailureCode(error), QString());
    displayMainView(viewSignIn);
    MainQueue::async(this, [this] { focusSignInForm(); });
}

QString TessalineLoginViewController::signInFailureCode(const CallError& error)
{
    // Every call of the sign-in carries either the account's credentials (the token request) or
    // the token they just won. Nobody is signed in yet, so "log out and sign in again" would send
    // the user round in a circle: a 403 to any of them refuses the account; a 401 to one that
    // carried the token refuses what the cloud has just granted, which nothing says has expired.
    if (error.kind == CallErrorKind::HttpStatus && error.status == 403)
        return QString::fromLatin1(AppConstants::CloudFailure::accountRefusedAtSignIn);
    if (error.kind == CallErrorKind::HttpStatus && error.status == 401 && error.tokenSent)
        return QString::fromLatin1(AppConstants::CloudFailure::signInNotAcceptedAtSignIn);
    return AppConstants::CloudFailure::codeFor(error);
}

void TessalineLoginViewController::clearPasswordFields()
{
    if (tfPassword)
        tfPassword->clear();
    if (tfPasswordSecure)
        tfPasswordSecure->clear();
}

void TessalineLoginViewController::togglePasswordVisibility()
{
    const bool visible = buttonPasswordVisibility->isChecked();
    buttonPasswordVisibility->setText(visible ? tr("Hide") : tr("Show"));
    buttonPasswordVisibility->setAccessibleName(visible ? tr("Hide password") : tr("Show password"));
    QLineEdit* from = visible ? tfPasswordSecure.data() : tfPassword.data();
    QLineEdit* to = visible ? tfPassword.data() : tfPasswordSecure.data();
    to->setText(from->text());
    from->hide();
    to->show();
    if (from->hasFocus())
        to->setFocus();
}

bool TessalineLoginViewController::isValidEmail(const QString& text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,64}")));
    return pattern.match(text).hasMatch();
}

QString TessalineLoginViewController::remainingAttempts(const QString& description)
{
    qsizetype start = description.size();
    while (start > 0 && description.at(start - 1).isDigit() && description.at(start - 1).unicode() < 128)
        --start;
    return description.mid(start);
}

std::optional<QString> TessalineLoginViewController::refusalMessageCode(
    const std::optional<StructLoginAttemptError>& refusal, bool refusedWithoutReason)
{
    if (!refusal)
        return refusedWithoutReason ? std::optional<QString>(QStringLiteral("5000066")) : std::nullopt;
    // The token service writes its phrases with blanks or with underscores
    // ("invalid_username_or_password"); both are the same phrase.
    const QString lowered = refusal->errorDescription.toLower().replace(QLatin1Char('_'), QLatin1Char(' '));
    if (lowered.contains(QLatin1String("remainingattempt")))
        return QStringLiteral("5000065");
    if (lowered.contains(QLatin1String("is locked out")))
        return QStringLiteral("5000061");
    if (lowered.contains(QLatin1String("invalid username")))
        return QStringLiteral("5000066");
    if (refusal->errorCode == 6004 || refusal->errorCode == 8000)
        return QStringLiteral("5000067");
    // A refusal in other words is still a refusal of what was typed.
    return QStringLiteral("5000066");
}

void TessalineLoginViewController::LoginFailed()
{
    TU_TRACE("LoginFailed()");
    MainQueue::async(this, [this] {
        // The sign-in clears the record before each attempt, so what is here belongs to the
        // attempt that just failed; a failure in transport leaves nothing to tell. One sheet
        // only: two reasons at once (a locked account, and a code that says to call) would
        // contradict each other.
        if (const std::optional<QString> code = refusalMessageCode(LoginAttemptError, m_refusedWithoutReason)) {
            const QString description = LoginAttemptError ? LoginAttemptError->errorDescription : QString();
            if (*code == u"5000065") {
                if (const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(*code)) {
                    const QString text = QString(entry->messagerDescriptionUserFriendly)
                                             .replace(QStringLiteral("XXXX"), remainingAttempts(description));
                    addAlertView(this, QStringLiteral("Notification"), std::nullopt, text, true);
                    Logger::log(QStringLiteral("Login Failed: ") + text);
                }
            } else {
                TessalineAlerts::showCatalogueMessage(this, *code);
                Logger::log(QStringLiteral("Login Failed: ") + description);
            }
        }
        displayMainView(viewSignIn);
        MainQueue::async(this, [this] { focusSignInForm(); });
    });
}
