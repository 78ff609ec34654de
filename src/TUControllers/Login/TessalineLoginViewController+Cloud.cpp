#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>


// The login window's cloud calls: each forwards to the cloud session and takes the window's
// own step with the outcome. A reply that comes after this window has gone still updates the
// session's globals; only the window's step is dropped.

namespace {

// A completion that hands a text on gets this when the cloud gave no usable answer.
const QString kNoAnswer = QStringLiteral("INTERNET_ERROR");

} // namespace

void TessalineLoginViewController::authenticate(const QString& email, const QString& password,
                                                std::function<void(QString)> completion)
{
    CloudSession::shared().authenticate(email, password, this, [completion](const CallResult<QString>& token) {
        completion(token ? token.value() : CloudRequest::kNoToken);
    });
}

QString TessalineLoginViewController::getHost()
{
    return CloudSession::getHost();
}

void TessalineLoginViewController::CallApiGetTuaMessageFromCloud()
{
    CloudSession::shared().CallApiGetTuaMessageFromCloud();
}

void TessalineLoginViewController::CallApiGetUserFirmwareInformation(bool changeUi)
{
    CloudSession::shared().CallApiGetUserFirmwareInformation(
        this, [this, changeUi](const CallResult<std::optional<StructUserFirmwareInfo>>& record) {
            if (!record) {
                signInFailed(record.error());
                return;
            }
            if (!record.value()) {
                signInStopped();
                TessalineAlerts::showCatalogueMessage(this, QStringLiteral("5000039"));
                return;
            }
            if (lbTessalineMobileAppSoftwareVerValue)
                lbTessalineMobileAppSoftwareVerValue->setText(g_fullVersionApp.value_or(QString()));
            CallApiGetOtwFirmwareInformation(changeUi);
            CallApiGetAuditHistory();
        });
}

void TessalineLoginViewController::CallApiGetOtwFirmwareInformation(bool changeUi)
{
    // Only the offer this window asked for moves it on: a reply that lands after a sign-out
    // belongs to the window that asked, never to the sign-in form showing by then.
    CloudSession::shared().CallApiGetOtwFirmwareInformation(changeUi, this, [this, changeUi](const CallResult<>& offer) {
        if (!changeUi)
            return;
        // After a sign-in the window moves on even when the offer could not be read: the user
        // can still look at the history and ask for help, and the session keeps why the offer
        // is unknown, so that the upgrade check asks the cloud again instead of finding no
        // upgrade. Without a reply the chain ends.
        if (offer || offer.error().replyArrived())
            UiAfterLogIn();
        else
            signInFailed(offer.error());
    });
}

void TessalineLoginViewController::CallApiGetAuditHistory()
{
    CloudSession::shared().CallApiGetAuditHistory();
}

void TessalineLoginViewController::callApiGetPelAppVersion()
{
    CloudSession::shared().callApiGetPelAppVersion(this, [this](const CallResult<>& result) {
        if (result)
            checkAppVersion();
        else
            signInFailed(result.error());
    });
}

void TessalineLoginViewController::callPublicApiPelAppCong(const QString& keyName, const QString& notificationName)
{
    CloudSession::shared().callPublicApiPelAppCong(keyName, notificationName);
}

void TessalineLoginViewController::callApiGetForgotPasswordLink(const QString& env)
{
    CloudSession::shared().callApiGetForgotPasswordLink(env);
}

void TessalineLoginViewController::callApiGetEulaPathAndVersion(const QString& env)
{
    CloudSession::shared().callApiGetEulaPathAndVersion(env, this, [this](const CallResult<>& result) {
        if (result)
            checkEula();
        else
            eulaLookupFailed();
    });
}

void TessalineLoginViewController::callApiGetReviewChangesPath1()
{
    CloudSession::shared().callApiGetReviewChangesPath1(this, [this](const CallResult<>& result) {
        // The view gets its navigation and zoom; nothing is loaded into it here.
        if (result && reviewChanges1WebView) {
            reviewChanges1WebView->setProperty("allowsBackForwardNavigationGestures", true);
            reviewChanges1WebView->setProperty("allowsMagnification", true);
        }
    });
}

void TessalineLoginViewController::callApiSendResetPasswordEmail(const QString& email)
{
    CloudSession::shared().callApiSendResetPasswordEmail(
        email, this, [this](const CallResult<StructPasswordResetEmailSuccess>& confirmation) {
            if (confirmation) {
                passwordResetEmailSuccess = confirmation.value();
                if (tfSendPasswordResetEmail)
                    tfSendPasswordResetEmail->clear();
                const QString& text = AppConstants::Alerts::descriptions::resetPasswordEmail;
                addAlertView(this, AppConstants::Alerts::titles::notification, std::nullopt, text, true);
                Logger::log(text);
            } else if (confirmation.error().status == 400) {
                // The address is not registered; whatever the body says, the catalogue words it.
                TessalineAlerts::showCatalogueMessage(this, QStringLiteral("5000070"));
            } else if (confirmation.error().kind == CallErrorKind::Undecodable) {
                // The service accepted the request, so the e-mail has most likely gone out;
                // "could not be sent" would be wrong. Only the log keeps the unread answer.
                return;
            } else {
                if (confirmation.error().kind == CallErrorKind::HttpStatus)
                    StandardOutput::printLine(QStringLiteral("Status code %1").arg(confirmation.error().status));
                // The user pressed a button and waits for an answer: a failure is said, not swallowed.
                addAlertView(this, AppConstants::Alerts::titles::notification, std::nullopt,
                             tr("The password reset email could not be sent. Please try again later."), true);
            }
        });
}

void TessalineLoginViewController::CallApiGetFirmwareQuiz(std::function<void(QList<Quiz>)> completion)
{
    // A quiz that could not be read is never taken for "no quiz": the window reports the
    // cloud as not responding instead of handing on an empty list.
    CloudSession::shared().CallApiGetFirmwareQuiz(this, [this, completion](const CallResult<QList<Quiz>>& quizzes) {
        if (quizzes)
            completion(quizzes.value());
        else if (quizzes.error().kind != CallErrorKind::NotSent)
            cloudNotResponding();
    });
}

void TessalineLoginViewController::CallApiSetUserQuizTracker(qint64 quizid, const QString& firmwareversion,
                                                             const QString& transmitterid,
                                                             const QString& choiceselectionjson, bool continueGetApi,
                                                             std::function<void(bool)> completion)
{
    Q_UNUSED(continueGetApi);  // the caller keeps its own copy for its completion
    CloudSession::shared().CallApiSetUserQuizTracker(quizid, firmwareversion, transmitterid, choiceselectionjson, this,
                                                     [completion](const CallResult<>& saved) { completion(saved.ok()); });
}

void TessalineLoginViewController::callApiGetUserQuizTrackerNew(
    qint64 quizid, const QString& firmwareversion, const QString& transmitterid,
    std::function<void(QList<StructGetUserQuizTracker>)> completion)
{
    // Without a new answer the caller goes on with the choices held.
    CloudSession::shared().callApiGetUserQuizTrackerNew(
        quizid, firmwareversion, transmitterid, this,
        [completion](const CallResult<QList<StructGetUserQuizTracker>>& tracker) {
            completion(tracker ? tracker.value() : GetUserQuizTracker);
        });
}

void TessalineLoginViewController::callApiSubmitQuiz(const QList<StructQuizChoicesSubmit>& newQuizChoices,
                                                     std::function<void(QString)> completion)
{
    CloudSession::shared().callApiSubmitQuiz(newQuizChoices, this, [completion](const CallResult<QString>& verdict) {
        completion(verdict ? verdict.value() : kNoAnswer);
    });
}

void TessalineLoginViewController::callApiGetPelQuizFailAttempts(const QString& comingfrom)
{
    CloudSession::shared().callApiGetPelQuizFailAttempts(this, [this, comingfrom](const CallResult<qsizetype>& attempts) {
        if (!attempts)
            return;
        if (attempts.value() > CloudSession::kQuizFailAttemptsAllowed) {
            if (btReviewChanges) {
                btReviewChanges->setEnabled(false);
                btReviewChanges->setHidden(true);
            }
            TessalineAlerts::showCatalogueMessage(this, QStringLiteral("5000021"));
            displayMainView(viewQuizTooManyAttempts);
        } else if (comingfrom == u"restartQuizButton") {
            startDisplayingResumeQuizQuestions();
        } else if (comingfrom == u"resumeQuizButton") {
            displayMainView(viewResumeQuizWelcome);
        } else {
            CallApiGetFirmwareQuiz([this](const QList<Quiz>& quizzes) {
                displayMainView(quizzes.isEmpty() ? viewReviewChanges : viewRestartQuiz);
            });
        }
    });
}

void TessalineLoginViewController::callApiVerifyUpgradeResult_Post(const QList<qint64>& foo,
                                                                   std::function<void(QString)> completion)
{
    CloudSession::shared().callApiVerifyUpgradeResult_Post(foo, this, [completion](const CallResult<QString>& reading) {
        completion(reading ? reading.value() : kNoAnswer);
    });
}

void TessalineLoginViewController::CallApiVerifyMd5_Post(const QString& md5string,
                                                        std::function<void(QString)> completion)
{
    Q_UNUSED(md5string);  // the digest is named after the firmware version; the caller compares
    // No digest is no match; an answer that is no digest counts as none.
    CloudSession::shared().CallApiVerifyMd5_Post(this, [completion](const CallResult<std::optional<QString>>& digest) {
        if (!digest && !digest.error().replyArrived())
            completion(kNoAnswer);
        else
            completion(digest && digest.value() ? *digest.value() : QStringLiteral("MD5ERROR"));
    });
}
