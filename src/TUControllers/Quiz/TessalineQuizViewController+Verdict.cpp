#include "TUControllers/Quiz/TessalineQuizViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUExtensions/SheetQueue.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/Storyboard.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

void TessalineQuizViewController::showQuizVerdict(const CallResult<StructQuizResult>& verdict)
{
    if (!verdict) {
        // No verdict: the quiz stays as it is, answers and all, and may be handed in again once
        // what failed is mended; the message names the party that failed, as every page does.
        TessalineAlerts::showCatalogueMessage(this, AppConstants::CloudFailure::codeFor(verdict.error()));
        return;
    }
    if (verdict.value().quizResult)
        showQuizComplete();
    else
        showQuizFailed(verdict.value());
}

void TessalineQuizViewController::showQuizComplete()
{
    labelQuestionsTitle->setText(QStringLiteral("Quiz Complete!"));
    for (QWidget* panel : questionViews)
        panel->hide();
    for (QPushButton* button : {buttonPrevious.data(), buttonNext.data(), buttonSaveAndContinue.data()})
        button->hide();
    labelQuizComplete->show();
    quizCompleteView->show();
    addtransition(quizCompleteView, TransitionDirection::fromRight);
    // Next, which had the keyboard, has gone: the page's next action takes it, not whatever
    // control follows in the window.
    buttonStartTransmitterUpgrade->setFocus(Qt::OtherFocusReason);
}

void TessalineQuizViewController::showQuizFailed(const StructQuizResult& verdict)
{
    m_questionsAtVerdict = Quizzes.isEmpty() ? QList<QuizQuestion>() : Quizzes.first().QuizQuestions;
    // Without the wrong answers there is no count to give: "0 of N" would tell a user who did
    // not pass that every answer was right.
    const QString message = verdict.wrongQuizChoices && !verdict.wrongQuizChoices->isEmpty()
        ? QStringLiteral("%1 of %2 questions answered incorrectly!")
              .arg(verdict.wrongQuizChoices->size())
              .arg(m_questionsAtVerdict.size())
        : QStringLiteral("The quiz was not passed.");
    const auto note = TessalineAlerts::catalogueMessage(QStringLiteral("5000032"));
    m_openSheet = OpenSheet::failure;
    addQuizAlertView(AppConstants::Alerts::titles::notification,
                     QStringLiteral("Sorry! All questions must be answered\ncorrectly and completely."), message,
                     note ? std::optional(note->messagerDescriptionUserFriendly) : std::nullopt, QString(),
                     AlertInfo::TextAlignment::left);
}

void TessalineQuizViewController::addQuizAlertView(const std::optional<QString>& headerPrimaryText,
                                                   const std::optional<QString>& headerSecondaryText,
                                                   const std::optional<QString>& message,
                                                   const std::optional<QString>& note,
                                                   const std::optional<QString>& subHeading,
                                                   std::optional<AlertInfo::TextAlignment> textAlignment)
{
    QWidget* made = Storyboard::instantiate(QStringLiteral("TessalineQuizAlertView"), this);
    auto* dialog = qobject_cast<QDialog*>(made);
    auto* sheet = dynamic_cast<QuizAlertSheetProtocol*>(made);
    if (!dialog || !sheet) {
        delete made;
        Logger::log(QStringLiteral("The quiz result sheet could not be made."));
        return;
    }
    sheet->setQuizAlertInfo(QuizAlertInfo{headerPrimaryText, headerSecondaryText, message, note, subHeading,
                                          textAlignment});
    sheet->setDelegate(this);
    // Only the sheet of a failure retries; declining to leave changes nothing.
    sheet->setResumeRetries(m_openSheet == OpenSheet::failure);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    SheetQueue::open(dialog);
}

QString TessalineQuizViewController::createIncorrectQuestionsDescription(const QList<QuizChoice2>& incorrectQuestions)
{
    QString text;
    if (Quizzes.isEmpty())
        return text;
    const QList<QuizQuestion>& questions = Quizzes.first().QuizQuestions;
    for (const QuizChoice2& choice : incorrectQuestions)
        for (qsizetype i = 0; i < questions.size(); ++i)
            if (questions[i].QuestionID == choice.questionID)
                text += QString::number(i + 1) + QStringLiteral(". ")
                    + questions[i].QuestionDescription.value_or(QString()) + QLatin1Char('\n');
    return text;
}
