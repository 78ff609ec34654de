#include "TUHelpers/CloudSession/CloudSession.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUModels/TessalineModels.h"

void CloudSession::signOut()
{
    TU_TRACE("signOut()");
    // The sign-in itself: the token goes, and a reply still due to it is dropped when it comes.
    g_accessToken.reset();
    CloudRequest::endSignIn();
    s_signInEndsAtMs.reset();
    g_loggedInUser.reset();
    g_authenticated = false;
    g_upgradeFirmwareTryCount = 0;
    LoginAttemptError.reset();
    // What the reading of the transmitter waited for ends with the sign-in that read it.
    g_txReadingWaitsFor = TxReadingWait::none;

    // What the cloud said about this user: the next user's pages, audit records and help
    // e-mails would otherwise carry it until (or, where a read fails, after) their own replies.
    UserFirmwareInfo.reset();
    g_deviceIDFromCloud = QString();
    g_fullVersionFromCloudCurrent = QString();
    g_fullVersionApp = QString();
    OtwFirmwareInfo.reset();
    s_offerReadFailure.reset();
    g_upgradeAvailable = false;
    g_upgradeUnavailableReason.clear();
    LatestFirmwareVersionFromCloud.clear();
    LatestFirmwarePathFromCloud.clear();
    FirmwareReviewChanges.clear();
    ReviewChanges.clear();
    AuditHistory.clear();

    // The user's quiz: its questions, saved answers, tracker, verdicts and attempts. What was
    // answered lives on in the cloud's tracker, under the user's own sign-in.
    Quizzes.clear();
    QuizzesOriginal.clear();
    QuizChoices.clear();
    GetUserQuizTracker.clear();
    g_GetUserQuizTrackerString = QString();
    QuizResult.clear();
    QuizFailAttempts.clear();
    g_quizFailAttempts = 0;
    g_incorrectQuestionIds.clear();
    g_correctQuestionIds.clear();
    currentQuizQuestionIndex = 0;
    g_quizQuestionCount = QString();
    g_resumeQuiz = false;
}
