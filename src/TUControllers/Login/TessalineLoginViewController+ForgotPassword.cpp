#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/Logger/TessalineLogger.h"

#include <QLabel>
#include <QLineEdit>

// The forgot-password and forgot-user-name screens, reached from the sign-in form.

void TessalineLoginViewController::troubleLoggingInButttonTapped()
{
    TU_TRACE("troubleLoggingInButttonTapped(_:)");
    tfEmailNew->clear();
    clearPasswordFields();
    statusTextField->hide();
    displayMainView(viewForgotPassword);
    addtransition(viewForgotPassword, PushDirection::fromBottom);
}

void TessalineLoginViewController::sendResetPasswordEmailButtonTapped()
{
    TU_TRACE("sendResetPasswordEmailButtonTapped(_:)");
    const QString email = tfSendPasswordResetEmail->text();
    QString refusal;
    if (!g_internet)
        refusal = QStringLiteral("5000025");
    else if (email.isEmpty())
        refusal = QStringLiteral("5000038");
    else if (!isValidEmail(email))
        refusal = QStringLiteral("5000026");
    if (!refusal.isEmpty()) {
        TessalineAlerts::showCatalogueMessage(this, refusal);
        return;
    }
    callApiSendResetPasswordEmail(email);
}

void TessalineLoginViewController::viewForgotPasswordBackBtnClicked()
{
    tfSendPasswordResetEmail->clear();
    TU_TRACE("viewForgotPasswordBackBtnClicked(_:)");
    displayMainView(viewSignIn);
    addtransition(viewSignIn, PushDirection::fromTop);
}

void TessalineLoginViewController::clickedForgotUserId()
{
    TU_TRACE("clickedForgotUserId(_:)");
    statusTextField->hide();
    if (g_internet)
        displayMainView(viewForgotUsername);
}

void TessalineLoginViewController::btnOkFromForgotUsernameClicked()
{
    TU_TRACE("btnOkFromForgotUsernameClicked(_:)");
    // Offline as well: a button that does nothing would leave the user on this screen with no
    // way back, and the sign-in screen says itself what the missing connection stops.
    displayMainView(viewSignIn);
}
