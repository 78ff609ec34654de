#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUExtensions/TessalineAlerts.h"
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

void TessalineLoginViewController::btSignInClicked()
{
    StandardOutput::printLine(QStringLiteral("sign in button clicked"));
    if (!g_internet) {
        TessalineAlerts::showCatalogueMessage(this, QStringLiteral("5000025"));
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
    // No password leaves the form before the current licence agreement is accepted. Until
    // the start-up has heard which version is current, the click waits for it.
    if (!eulaAccepted() && m_eulaLookupAhead) {
        StandardOutput::printLine(QStringLiteral("sign in waits for the license agreement's version"));
        m_signInAfterEulaLookup = true;
        return;
    }
    if (!eulaAccepted()) {
        if (eulaVersionFromcloud && !eulaVersionFromcloud->isEmpty())
            initEulaWebViewAndDisplay();
        else
            eulaLookupFailed();
        return;
    }
    // The address recorded as signed in is the one this request carries, whatever the
    // field holds by the time the reply comes.
    CloudSession::shared().authenticate(email, password, this, [this, email](const CallResult<QString>& token) {
        signInAnswered(email, token);
    });
}

void TessalineLoginViewController::signInAnswered(const QString& sentEmail, const CallResult<QString>& token)
{
    if (!token) {
        // A reply that came but held no token leaves the form as it is: the user may try again.
        if (token.error().kind == CallErrorKind::Undecodable)
            return;
        // A sign-in that may not go where the configuration points is a configuration fault.
        if (token.error().kind == CallErrorKind::RefusedByPolicy || token.error().kind == CallErrorKind::NotSent) {
            Logger::log(QStringLiteral("btSignInClicked(_:): configuration error: ") + token.error().description);
            TessalineAlerts::showCatalogueMessage(this, QStringLiteral("5000012"));
            return;
        }
        LoginFailed();
        return;
    }
    clearPasswordFields();
    lblLoggedInUserValue->setText(sentEmail);
    g_loggedInUser = sentEmail;
    g_accessToken = token.value();
    callApiGetPelAppVersion();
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

void TessalineLoginViewController::LoginFailed()
{
    TU_TRACE("LoginFailed()");
    MainQueue::async(this, [this] {
        // The sign-in clears the record before each attempt, so what is here belongs to the
        // attempt that just failed; a failure in transport leaves nothing to tell.
        if (LoginAttemptError) {
            const QString description = LoginAttemptError->errorDescription;
            const QString lowered = description.toLower();
            const auto show = [this, &description](const QString& code) {
                TessalineAlerts::showCatalogueMessage(this, code);
                Logger::log(QStringLiteral("Login Failed: ") + description);
            };
            if (lowered.contains(QLatin1String("remainingattempt"))) {
                const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(QStringLiteral("5000065"));
                if (entry) {
                    const QString text = QString(entry->messagerDescriptionUserFriendly)
                                             .replace(QStringLiteral("XXXX"), remainingAttempts(description));
                    addAlertView(this, QStringLiteral("Notification"), std::nullopt, text, std::nullopt);
                    Logger::log(QStringLiteral("Login Failed: ") + text);
                }
            }
            if (lowered.contains(QLatin1String("is locked out")))
                show(QStringLiteral("5000061"));
            if (lowered.contains(QLatin1String("invalid username")))
                show(QStringLiteral("5000066"));
            if (LoginAttemptError->errorCode == 6004 || LoginAttemptError->errorCode == 8000)
                show(QStringLiteral("5000067"));
        }
        displayMainView(viewSignIn);
    });
}
