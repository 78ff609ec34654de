/*
 * Builds the quiz's alert sheet once at construction, then refills its labels from dataInfo each
 * time the program shows it. Both buttons leave through dismiss(), which accepts the dialog rather
 * than closing it. Save first calls the delegate's saveAndContinueLater; resume, when
 * resumeRetries is set, narrows the first quiz's questions to those the first result names and
 * posts QuizRetry. resumeRetries also picks the starting default button and decides whether Escape
 * does anything. Quizzes and QuizResult are the lists shared with the quiz screen.
 */
#include "TUControllers/UpgradeCheck/TessalineQuizAlertView.h"

#include "TUExtensions/AlertSheetFrame.h"
#include "TUExtensions/SheetPlacement.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUProtocolClasses/QuizViewControllerDelegate.h"
#include "TUHelpers/Notifications.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The fixed sheet width, also handed to AlertSheetFrame::finish.
constexpr int kSheetWidth = 520;
// The header's minimum height; buildView lifts its maximum so it can grow.
constexpr int kHeaderHeight = 100;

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
    // Both center and any value outside the switch map to AlignCenter.
    return Qt::AlignCenter;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // Only WindowText changes on a copy of the widget's palette; other roles keep their colours.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// Catalogue and cloud texts are never read as markup; long ones wrap.
QLabel* bodyLabel(QWidget* sheet, qreal pointSize, QFont::Weight weight, const QColor& color)
{
    auto* label = new QLabel(sheet);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ShellPalette::font(pointSize, weight));
    setTextColor(label, color);
    return label;
}

} // namespace

TessalineQuizAlertView::TessalineQuizAlertView(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TessalineQuizAlertView"));
    buildView();
    SheetPlacement::keepOverWindow(this);
}

void TessalineQuizAlertView::buildView()
{
    setFixedWidth(kSheetWidth);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, ShellPalette::windowBackground());
    setPalette(surface);
    setAutoFillBackground(true);

    const AlertSheetFrame frame = AlertSheetFrame::build(this, kHeaderHeight);
    // The band grows with a secondary line that wraps onto a second line.
    frame.header->setMinimumHeight(kHeaderHeight);
    frame.header->setMaximumHeight(QWIDGETSIZE_MAX);
    frame.header->layout()->setContentsMargins(24, 14, 24, 14);
    frame.header->layout()->setSpacing(4);
    TessalineExtensions::setBackgroundColor(
        frame.header, ShellPalette::named(QStringLiteral("blue")).value_or(ShellPalette::platformBlue()));
    viewTopHeader = frame.header;
    labelHeaderPrimary = frame.title;
    labelHeaderSecondary = frame.subtitle;
    // Text on the band uses "appColor", or the platform white without it.
    const QColor onBand = ShellPalette::named(QStringLiteral("appColor")).value_or(ShellPalette::platformWhite());
    for (QLabel* label : {frame.title, frame.subtitle}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        setTextColor(label, onBand);
    }

    labelSubHeading = bodyLabel(this, 11.0, QFont::DemiBold, ShellPalette::textPrimary());
    labelAlertText = frame.message;
    labelAlertText->setTextFormat(Qt::PlainText);
    labelAlertText->setFont(ShellPalette::font(11.0, QFont::DemiBold));
    // A minimum of zero removes any minimum height the frame gave the message label.
    labelAlertText->setMinimumHeight(0);
    setTextColor(labelAlertText, ShellPalette::textPrimary());
    labelNoteText = bodyLabel(this, 10.0, QFont::Normal, ShellPalette::textMuted());
    frame.body->setSpacing(12);
    // Index 0 puts the sub-heading above the message; the note follows the message, then the
    // button row.
    frame.body->insertWidget(0, labelSubHeading);
    frame.body->addWidget(labelNoteText);

    buttonSaveAndContinue = new QPushButton(QStringLiteral("Save and Continue Later"), this);
    buttonSaveAndContinue->setObjectName(QStringLiteral("buttonSaveAndContinue"));
    buttonResumeQuiz = new QPushButton(QStringLiteral("Resume Quiz"), this);
    buttonResumeQuiz->setObjectName(QStringLiteral("buttonResumeQuiz"));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 10, 0, 0);
    row->setSpacing(10);
    // The stretch pushes both buttons to the right, with save to the left of resume.
    row->addStretch(1);
    row->addWidget(buttonSaveAndContinue);
    row->addWidget(buttonResumeQuiz);
    frame.body->addLayout(row);
    connect(buttonSaveAndContinue, &QPushButton::clicked, this, [this] { saveAndContinueLaterClicked(); });
    connect(buttonResumeQuiz, &QPushButton::clicked, this, [this] { resumeQuizClicked(); });
}

void TessalineQuizAlertView::showEvent(QShowEvent* event)
{
    // Only shows the program asks for refill the labels; a show from the window system, such as
    // restoring a minimised window, keeps the text. A dataInfo set while shown takes effect only
    // at the next such show.
    if (!event->spontaneous())
        updateViewAndPresent(dataInfo);
    QDialog::showEvent(event);
}

// On the prompt, Escape goes through resumeQuizClicked, which only dismisses; after a failure it
// does nothing and QDialog::reject is never called, so the sheet stays open.
void TessalineQuizAlertView::reject()
{
    // Escape and the window's close: declining to leave is safe; a failed quiz is left only
    // by its buttons.
    if (!resumeRetries)
        resumeQuizClicked();
}

void TessalineQuizAlertView::dismiss()
{
    // Not close(): that asks reject(), which after a failure refuses.
    done(QDialog::Accepted);
    if (testAttribute(Qt::WA_DeleteOnClose))
        deleteLater();
}

void TessalineQuizAlertView::updateViewAndPresent(const std::optional<QuizAlertInfo>& updateInfo)
{
    // No info at all shows an all-empty sheet with the sub-heading hidden and centred text.
    const QuizAlertInfo info = updateInfo.value_or(QuizAlertInfo{});
    labelHeaderPrimary->setText(info.headerPrimaryText.value_or(QString()));
    labelHeaderSecondary->setText(info.headerSecondaryText.value_or(QString()));
    labelSubHeading->setText(info.subHeading.value_or(QString()));
    labelAlertText->setText(info.message.value_or(QString()));
    labelNoteText->setText(info.note.value_or(QString()));
    // The message and the note share one alignment; the header and sub-heading keep their own.
    const Qt::Alignment alignment = qtAlignment(info.textAlignment.value_or(QuizAlertInfo::TextAlignment::center));
    labelAlertText->setAlignment(alignment);
    labelNoteText->setAlignment(alignment);
    // Styles are reapplied at each present, with resume as the main button.
    TessalineExtensions::styleMainButton(buttonResumeQuiz);
    TessalineExtensions::styleSecondButton(buttonSaveAndContinue);
    labelSubHeading->setHidden(!info.subHeading.has_value());
    // An empty sub-heading stays shown but takes no room.
    labelSubHeading->setMaximumHeight(labelSubHeading->text().isEmpty() ? 0 : QWIDGETSIZE_MAX);

    // The button passed is the one that starts as default: resume after a failure, save on the
    // prompt.
    AlertSheetFrame::finish(this, resumeRetries ? buttonResumeQuiz.data() : buttonSaveAndContinue.data(),
                            info.headerPrimaryText.value_or(QString()), kSheetWidth);
}

void TessalineQuizAlertView::saveAndContinueLaterClicked()
{
    // Without a delegate nothing is saved, yet the sheet still closes.
    if (delegate)
        delegate->saveAndContinueLater();
    dismiss();
}

// Questions 1, 2, 3 with a wrong choice in 2 and a missing one in 3 give [2, 3]; a verdict naming
// only question 9 keeps none, so all three come back. A question named twice is kept once, in its
// place in the list.
QList<QuizQuestion> TessalineQuizAlertView::narrowedQuestions(const QList<QuizQuestion>& questions,
                                                             const StructQuizResult& verdict)
{
    // A question with a missing selection is as unfinished as one answered wrongly.
    QSet<qint64> named;
    // Either list may be absent; an absent one adds nothing.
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
    // Both modes dismiss; only a retry goes on past the check.
    dismiss();
    if (!resumeRetries)
        return;
    // Only the first quiz and the first result are used; with either list empty the questions stay
    // as they are and QuizRetry is still posted.
    if (!QuizResult.isEmpty() && !Quizzes.isEmpty())
        Quizzes.first().QuizQuestions = narrowedQuestions(Quizzes.first().QuizQuestions, QuizResult.first());
    Notifications::post(Notifications::QuizRetry);
}
