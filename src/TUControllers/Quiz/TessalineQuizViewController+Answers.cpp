#include "TUControllers/Quiz/TessalineQuizViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUHelpers/StandardOutput.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const char* const kChoiceID = "choiceID";

qint64 choiceIdOf(const QAbstractButton* mark)
{
    return mark->property(kChoiceID).toLongLong();
}

} // namespace

QuizTrackerQueue::Place TessalineQuizViewController::trackerPlace() const
{
    return {Quizzes.isEmpty() ? 0 : Quizzes.first().QuizID, g_fullVersionFromTxForAudit.value_or(QString()),
            g_deviceID.value_or(QString())};
}

void TessalineQuizViewController::drawTrackerReply(const CallResult<QList<StructGetUserQuizTracker>>& reply)
{
    const QuizQuestion* question = currentQuestion();
    if (!question)
        return;
    QList<qint64> saved;
    if (reply) {
        if (!reply.value().isEmpty())
            saved = QuizAnswers::convertStringToArrayOfDictionaries(
                reply.value().first().ChoiceSelectionJSON.value_or(QString()));
    } else if (!reply.error().replyArrived()) {
        // No answer from the tracker: the answers recorded here are the ones that will be
        // handed in, so they are the ones shown (an older tracker read could bring back a
        // choice the user has since taken back).
        saved = QuizAnswers::recordedChoices(QuizChoices, *question);
    }
    // A reply that arrived but is no tracker list shows nothing chosen.
    drawChoices(getQuizType(), saved);
}

QWidget* TessalineQuizViewController::showQuestionPanel(QuizType kind)
{
    const bool checkbox = kind == QuizType::multiCheckbox;
    showSelectedView(checkbox ? viewMultipleCheckboxQuestion : viewRadioButtonQuestion);
    const QuizQuestion* question = currentQuestion();
    (checkbox ? viewMultipleCheckboxTitleLabel : viewRadioTitleLabel)
        ->setText(question ? question->QuestionDescription.value_or(QString()) : QString());
    return checkbox ? viewMultipleCheckboxStack : viewRadioButtonStack;
}

void TessalineQuizViewController::showMultipleCheckBoxQuizQuestion(const QList<qint64>& selectedChoices)
{
    drawChoices(QuizType::multiCheckbox, selectedChoices);
}

void TessalineQuizViewController::showRadioButtonQuizQuestion(const QList<qint64>& selectedChoices)
{
    drawChoices(QuizType::radio, selectedChoices);
}

void TessalineQuizViewController::drawChoices(QuizType kind, const QList<qint64>& selectedChoices)
{
    const QuizQuestion* question = currentQuestion();
    if (!question)
        return;
    const bool checkbox = kind == QuizType::multiCheckbox;
    QWidget* stack = showQuestionPanel(kind);
    removeStackSubviews(viewMultipleCheckboxStack);
    removeStackSubviews(viewRadioButtonStack);

    const QuizQuestion shown = *question;  // recording below may not move what we walk
    QList<QAbstractButton*> marks;
    for (const QuizChoice& choice : shown.QuizChoices) {
        auto* row = new QWidget(stack);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);
        QAbstractButton* mark = checkbox ? static_cast<QAbstractButton*>(new QCheckBox(row))
                                         : static_cast<QAbstractButton*>(new QRadioButton(row));
        mark->setAutoExclusive(false);  // the screen keeps one radio choice itself
        mark->setProperty(kChoiceID, choice.ChoiceID);
        mark->setAccessibleName(choice.ChoiceText.value_or(QString()));
        if (checkbox) {
            connect(mark, &QAbstractButton::clicked, this, [this, mark] { checkboxClicked(mark); });
        } else {
            radioButtons.append(mark);
            connect(mark, &QAbstractButton::clicked, this, [this, mark] { radioButtonClicked(mark); });
        }
        auto* text = new QPushButton(row);
        text->setFlat(true);
        // A button's title is never rich text, but its "&" would mark a shortcut.
        TessalineExtensions::setPlainTitle(text, choice.ChoiceText.value_or(QString()));
        text->setFont(ShellPalette::font(13));
        text->setStyleSheet(QStringLiteral("text-align: left; padding: 2px;"));
        // Only the mark selects: Tab visits the marks, not their texts.
        text->setFocusPolicy(Qt::NoFocus);
        TessalineExtensions::setTextColor(text, Qt::black);
        connect(text, &QPushButton::clicked, this, [this] { squareButtonClicked(); });
        rowLayout->addWidget(mark);
        rowLayout->addWidget(text, 1);
        stack->layout()->addWidget(row);
        marks.append(mark);
        if (selectedChoices.contains(choice.ChoiceID))
            saveSelectedQuizChoice(choice.QuestionID, choice.ChoiceID, shown.QuestionTypeId, false, false);
    }
    // The marks show exactly what is recorded: of two saved choices of a radio question only
    // the one kept is on.
    const QList<qint64> recorded = QuizAnswers::recordedChoices(QuizChoices, shown);
    for (QAbstractButton* mark : marks)
        mark->setChecked(recorded.contains(choiceIdOf(mark)));
    // Tab goes down the choices, then along the buttons below them.
    QList<QWidget*> chain(marks.begin(), marks.end());
    chain << buttonSaveAndContinue << buttonPrevious << buttonNext;
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
    // The quiz just embedded holds the keyboard itself: its first choice takes it.
    if (!marks.isEmpty() && hasFocus())
        marks.first()->setFocus(Qt::OtherFocusReason);
}

void TessalineQuizViewController::removeStackSubviews(QWidget* stackView)
{
    if (!stackView)
        return;
    const QList<QWidget*> rows = stackView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* row : rows) {
        stackView->layout()->removeWidget(row);
        row->hide();
        row->deleteLater();  // a row's own click may be what is running now
    }
    radioButtons.removeIf([&](const QPointer<QAbstractButton>& b) {
        return !b || std::any_of(rows.begin(), rows.end(), [&](QWidget* row) { return row->isAncestorOf(b); });
    });
}

void TessalineQuizViewController::checkboxClicked(QAbstractButton* sender)
{
    const QuizQuestion* question = currentQuestion();
    if (!question)
        return;
    StandardOutput::printLine(QStringLiteral("Checkbox state: ") + (sender->isChecked() ? u"On"_qs : u"Off"_qs));
    saveSelectedQuizChoice(question->QuestionID, choiceIdOf(sender), question->QuestionTypeId, true,
                           !sender->isChecked());
}

void TessalineQuizViewController::radioButtonClicked(QAbstractButton* sender)
{
    const QuizQuestion* question = currentQuestion();
    if (!question)
        return;
    // A radio choice clicked again stays chosen.
    sender->setChecked(true);
    for (const QPointer<QAbstractButton>& button : radioButtons)
        if (button && button != sender)
            button->setChecked(false);
    saveSelectedQuizChoice(question->QuestionID, choiceIdOf(sender), question->QuestionTypeId);
}

void TessalineQuizViewController::squareButtonClicked()
{
    StandardOutput::printLine(QStringLiteral("Square button clicked"));
}

void TessalineQuizViewController::saveSelectedQuizChoice(qint64 quizQuestionID, qint64 selectedQuizChoice,
                                                         qint64 questionTypeID, bool shouldCallSetApi,
                                                         bool shouldRemoveSelectedChoice)
{
    QuizAnswers::recordChoice(QuizChoices, getQuizType(),
                              StructQuizChoicesSubmit{quizQuestionID, selectedQuizChoice, questionTypeID},
                              shouldRemoveSelectedChoice);
    if (shouldCallSetApi)
        QuizTrackerQueue::shared().write(trackerPlace(), quizTrackerChoiceSelectionJSON(QuizChoices));
}
