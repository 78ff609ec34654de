#include "TUControllers/UpgradeCheck/TessalineQuizAlertView.h"

#include "TUControllers/UpgradeCheck/PlainLabel.h"

#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUProtocolClasses/QuizViewControllerDelegate.h"
#include "TUHelpers/Notifications.h"
#include "platform/Storyboard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

Qt::Alignment qtAlignment(QuizAlertInfo::TextAlignment alignment)
{
    switch (alignment) {
    case QuizAlertInfo::TextAlignment::left:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case QuizAlertInfo::TextAlignment::right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case QuizAlertInfo::TextAlignment::center:
        break;
    }
    return Qt::AlignCenter;
}

} // namespace

TessalineQuizAlertView::TessalineQuizAlertView(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TessalineQuizAlertView"));
    setMinimumWidth(520);
    auto* layout = new QVBoxLayout(this);
    viewTopHeader = new QWidget(this);
    auto* header = new QVBoxLayout(viewTopHeader);
    labelHeaderPrimary = plainLabel(QString(), 20, viewTopHeader);
    labelHeaderSecondary = plainLabel(QString(), 15, viewTopHeader);
    header->addWidget(labelHeaderPrimary);
    header->addWidget(labelHeaderSecondary);
    layout->addWidget(viewTopHeader);
    labelSubHeading = plainLabel(QString(), 14, this);
    labelAlertText = plainLabel(QString(), 14, this);
    labelNoteText = plainLabel(QString(), 13, this);
    layout->addWidget(labelSubHeading);
    layout->addWidget(labelAlertText);
    layout->addWidget(labelNoteText);
    auto* row = new QHBoxLayout;
    buttonSaveAndContinue = new QPushButton(QStringLiteral("Save and Continue Later"), this);
    buttonResumeQuiz = new QPushButton(QStringLiteral("Resume Quiz"), this);
    buttonResumeQuiz->setDefault(true);
    row->addWidget(buttonSaveAndContinue);
    row->addStretch(1);
    row->addWidget(buttonResumeQuiz);
    layout->addLayout(row);
    connect(buttonSaveAndContinue, &QPushButton::clicked, this, [this] { saveAndContinueLaterClicked(); });
    connect(buttonResumeQuiz, &QPushButton::clicked, this, [this] { resumeQuizClicked(); });
}

void TessalineQuizAlertView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        updateViewAndPresent(dataInfo);
}

void TessalineQuizAlertView::updateViewAndPresent(const std::optional<QuizAlertInfo>& updateInfo)
{
    const QuizAlertInfo info = updateInfo.value_or(QuizAlertInfo{});
    labelHeaderPrimary->setText(info.headerPrimaryText.value_or(QString()));
    labelHeaderSecondary->setText(info.headerSecondaryText.value_or(QString()));
    labelSubHeading->setText(info.subHeading.value_or(QString()));
    labelAlertText->setText(info.message.value_or(QString()));
    labelNoteText->setText(info.note.value_or(QString()));
    const Qt::Alignment alignment = qtAlignment(info.textAlignment.value_or(QuizAlertInfo::TextAlignment::center));
    labelAlertText->setAlignment(alignment);
    labelNoteText->setAlignment(alignment);
    const QColor blue = ShellPalette::named(QStringLiteral("blue")).value_or(QColor(Qt::blue));
    TessalineExtensions::setButton(buttonResumeQuiz, blue);
    TessalineExtensions::setButton(buttonSaveAndContinue,
                                   ShellPalette::named(QStringLiteral("appColor")).value_or(QColor(Qt::white)), true);
    labelSubHeading->setHidden(!info.subHeading.has_value());
}

void TessalineQuizAlertView::saveAndContinueLaterClicked()
{
    if (delegate)
        delegate->saveAndContinueLater();
    close();
}

QList<QuizQuestion> TessalineQuizAlertView::narrowedQuestions(const QList<QuizQuestion>& questions,
                                                             const StructQuizResult& verdict)
{
    // A question with a missing selection is as unfinished as one answered wrongly.
    QSet<qint64> named;
    for (const auto* choices : {&verdict.wrongQuizChoices, &verdict.missingMulticheckboxQuizChoices})
        if (choices->has_value())
            for (const QuizChoice2& choice : **choices)
                named.insert(choice.questionID);
    QList<QuizQuestion> kept;
    for (const QuizQuestion& question : questions)
        if (named.contains(question.QuestionID))
            kept.append(question);
    return kept.isEmpty() ? questions : kept;
}

void TessalineQuizAlertView::resumeQuizClicked()
{
    close();
    if (!QuizResult.isEmpty() && !Quizzes.isEmpty())
        Quizzes.first().QuizQuestions = narrowedQuestions(Quizzes.first().QuizQuestions, QuizResult.first());
    Notifications::post(Notifications::QuizRetry);
}
