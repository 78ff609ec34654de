#include "TUControllers/Quiz/TessalineQuizViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Helper.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/TransmitterReadingWait.h"
#include "platform/MainQueue.h"
#include "platform/Storyboard.h"

#include <QStackedLayout>

namespace {

QColor blue()
{
    return ShellPalette::named(QStringLiteral("blue")).value_or(ShellPalette::platformBlue());
}

QColor grey()
{
    return ShellPalette::named(QStringLiteral("grey")).value_or(Qt::gray);
}

void showMessage(QWidget* screen, const char* code)
{
    TessalineAlerts::showCatalogueMessage(screen, QString::fromLatin1(code));
}

} // namespace

void TessalineQuizViewController::nextQuestionButtonClicked()
{
    TU_TRACE("nextQuestionButtonClicked(_:)");
    const QuizQuestion* question = currentQuestion();
    if (!question)
        return;
    const qint64 last = Quizzes.first().QuizQuestions.size() - 1;
    // One submission at a time: a double click hands the answers in once.
    if (m_currentQuestionIndex >= last && m_submitting)
        return;
    if (!QuizAnswers::isAnswered(QuizChoices, *question)) {
        showMessage(this, "5000027");
        return;
    }
    if (m_currentQuestionIndex < last) {
        setCurrentQuestionIndex(m_currentQuestionIndex + 1);
        displayQuestion(true);
        animateBackgroundColorChange(grey(), blue(), TransitionDirection::fromRight);
        return;
    }
    if (!g_internet) {
        showMessage(this, "5000025");
        return;
    }
    submitQuiz();
}

void TessalineQuizViewController::previousQuestionButtonClicked()
{
    if (m_currentQuestionIndex < 1)
        return;
    animateBackgroundColorChange(blue(), grey(), TransitionDirection::fromLeft);
    setCurrentQuestionIndex(m_currentQuestionIndex - 1);
    displayQuestion(false);
}

void TessalineQuizViewController::submitQuiz()
{
    if (Quizzes.isEmpty())
        return;
    m_submitting = true;
    CloudSession::shared().callApiSubmitQuizQuestions(QuizChoices, Quizzes.first().QuizID, this,
                                                      [this](const CallResult<StructQuizResult>& verdict) {
                                                          m_submitting = false;
                                                          showQuizVerdict(verdict);
                                                      });
}

void TessalineQuizViewController::quizRetry()
{
    // Only the failure sheet retries: the save-and-continue sheet's resume declines to leave.
    const OpenSheet sheet = std::exchange(m_openSheet, OpenSheet::none);
    if (sheet != OpenSheet::failure)
        return;
    // A narrowing that left nothing to ask gives the questions back.
    if (Quizzes.isEmpty())
        return;
    if (Quizzes.first().QuizQuestions.isEmpty())
        Quizzes.first().QuizQuestions = m_questionsAtVerdict;
    if (g_quizFailAttempts == 3)
        showMessage(this, "5000021");
    ++g_quizFailAttempts;
    setCurrentQuestionIndex(0);
    viewDidLoad();
}

void TessalineQuizViewController::saveAndContinueButtonClicked()
{
    m_openSheet = OpenSheet::saveAndContinue;
    addQuizAlertView(QStringLiteral("Save and continue later"), QString(),
                     QStringLiteral("Do you want to save your progress and exit the quiz?"),
                     QStringLiteral("You may return at any time to finish the quiz."), std::nullopt);
}

void TessalineQuizViewController::saveAndContinueLater()
{
    TU_TRACE("saveAndContinueLater()");
    m_openSheet = OpenSheet::none;
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
        return;
    const QString code = QStringLiteral("5000052");
    if (const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(code)) {
        // The code itself, also when the catalogue lacks it and its fallback text stands in.
        GlobalManager::shared().callApiAudit(3, code, entry->messageDescription, 1, 1, QString(), false);
        Logger::log(entry->messageDescription);
    }
    g_resumeQuiz = true;
    // After the sheet that asked has closed: the embedding screen may delete the quiz, and
    // the sheet with it.
    MainQueue::async(this, [this] {
        if (ChildViewControllerDelegate* screen = embeddingScreen())
            screen->removeChildViewController();
    });
}

void TessalineQuizViewController::startTransmitterUpgradeButtonClicked()
{
    // The run reads the offer as it starts: it must be the one whose release notes the user
    // confirmed and whose quiz was just passed.
    if (!CloudSession::isLastOfferRead(m_judgedOffer)) {
        Logger::log(QStringLiteral("The upgrade offer last read is not the one the quiz was opened for (another offer, "
                                   "or a read that failed); nothing is started"));
        // After the click has returned: the embedding screen takes the quiz off.
        MainQueue::async(this, [this] {
            if (ChildViewControllerDelegate* screen = embeddingScreen())
                screen->checkOfferAgain();
        });
        return;
    }
    if (!g_internet) {
        showMessage(this, "5000025");
        return;
    }
    if (!g_TxIsActive) {
        TessalineAlerts::showCatalogueMessage(this, TransmitterReadingWait::notActiveCode(QStringLiteral("5000028")));
        return;
    }
    if (!Helper::isBatteryOk()) {
        GlobalManager::shared().sendAudit(QStringLiteral("5000022"));
        if (const auto entry = TessalineAlerts::catalogueMessage(QStringLiteral("5000022"))) {
            addAlertView(this, QStringLiteral("Notification"), std::nullopt, entry->messagerDescriptionUserFriendly,
                         std::nullopt);
            Logger::log(entry->messageDescription);
        }
        return;
    }
    // Only a transmitter the cloud knows as this user's may be upgraded: both serials must be
    // known and the same (two unknown serials are no match).
    const QString fromTx = g_deviceIDFromTx.value_or(QString());
    const QString fromCloud = g_deviceIDFromCloud.value_or(QString());
    if (fromTx.isEmpty() || fromCloud.isEmpty() || fromTx != fromCloud) {
        if (const auto entry = TessalineAlerts::catalogueMessage(QStringLiteral("5000023"))) {
            QString text = entry->messagerDescriptionUserFriendly;
            text.replace(QStringLiteral("XXXX"), fromTx).replace(QStringLiteral("YYYY"), fromCloud);
            addAlertView(this, QStringLiteral("Notification"), QString(), text, std::nullopt);
        }
        return;
    }
    QWidget* upgrade = Storyboard::instantiate(QStringLiteral("TessalineCheckForUpgradesViewController"), this);
    if (!upgrade) {
        Logger::log(QStringLiteral("The upgrade progress screen could not be made."));
        return;
    }
    m_pages->addWidget(upgrade);
    m_pages->setCurrentWidget(upgrade);
    upgradeChildViewController = upgrade;
}

void TessalineQuizViewController::removeChildViewController()
{
    if (!upgradeChildViewController)
        return;
    m_pages->removeWidget(upgradeChildViewController);
    upgradeChildViewController->deleteLater();
    upgradeChildViewController = nullptr;
    m_pages->setCurrentIndex(0);
    g_isReturningFromUpgrade = true;
}
