/*
 * Builds the quiz screen's widgets and decides which question is shown and how. The constructor
 * builds the panels, registers the retry observer and then runs viewDidLoad, which resets the
 * buttons, lays out one progress segment per question and draws the first question.
 * displayQuestion stores the index, names the question in the header and shows the panel for its
 * kind. It then asks the tracker queue for earlier answers, and a generation counter drops any
 * reply that arrives after a later display. Colors come from ShellPalette by name, with a fallback
 * when the palette lacks one.
 */
#include "TUControllers/Quiz/TessalineQuizViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUHelpers/AppUserDefaultFile.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "platform/MainQueue.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The fallback is used whenever the palette does not define the name.
QColor paletteColor(const char* name, const QColor& fallback)
{
    return ShellPalette::named(QString::fromLatin1(name)).value_or(fallback);
}

// Every label made here wraps at its parent's width and takes the palette's font at the given size
// and weight.
QLabel* plainLabel(QWidget* parent, qreal pointSize, QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);  // question texts come from the cloud
    label->setWordWrap(true);
    label->setFont(ShellPalette::font(pointSize, weight));
    return label;
}

} // namespace

TessalineQuizViewController::TessalineQuizViewController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TessalineQuizViewController"));
    buildView();
    // Once per screen: a second registration would count one retry twice.
    Notifications::observe(this, Notifications::QuizRetry, [this](const Notification&) { quizRetry(); });
    // This runs last because it hides, styles and shows the widgets that buildView has just made.
    viewDidLoad();
}

// Fills the caller's title and stack pointers through the references. The stack's vertical layout
// later receives the choice buttons, and the stretch keeps the title and choices at the top of the
// panel.
QWidget* TessalineQuizViewController::makeQuestionPanel(QPointer<QLabel>& title, QPointer<QWidget>& stack)
{
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    title = plainLabel(panel, 15, QFont::DemiBold);
    stack = new QWidget(panel);
    auto* choices = new QVBoxLayout(stack);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(stack);
    layout->addStretch();
    return panel;
}

void TessalineQuizViewController::buildView()
{
    // The quiz page is the first page of this layout, and StackOne shows only the current page.
    m_pages = new QStackedLayout(this);
    m_pages->setStackingMode(QStackedLayout::StackOne);
    auto* quiz = new QWidget(this);
    m_pages->addWidget(quiz);

    auto* layout = new QVBoxLayout(quiz);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(18);
    labelQuestionsTitle = plainLabel(quiz, 20, QFont::Bold);
    questionProgressViewStack = new QWidget(quiz);
    auto* segments = new QHBoxLayout(questionProgressViewStack);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(6);

    // Only the checkbox and radio panels get a title and a choice stack; the other two stay empty
    // and hidden.
    viewMultipleCheckboxQuestion = makeQuestionPanel(viewMultipleCheckboxTitleLabel, viewMultipleCheckboxStack);
    viewRadioButtonQuestion = makeQuestionPanel(viewRadioTitleLabel, viewRadioButtonStack);
    viewQuestionTwo = new QWidget(quiz);
    viewQuestionThree = new QWidget(quiz);
    viewQuestionTwo->hide();
    viewQuestionThree->hide();

    quizCompleteView = new QWidget(quiz);
    auto* complete = new QVBoxLayout(quizCompleteView);
    complete->setContentsMargins(0, 8, 0, 0);
    complete->setSpacing(18);
    labelQuizComplete = plainLabel(quizCompleteView, 14);
    labelQuizComplete->setText(QStringLiteral("You answered every question correctly. You can now start the upgrade of "
                                              "your transmitter."));
    buttonStartTransmitterUpgrade = new QPushButton(QStringLiteral("Start Transmitter Upgrade"), quizCompleteView);
    TessalineExtensions::styleMainButton(buttonStartTransmitterUpgrade);
    complete->addWidget(labelQuizComplete);
    complete->addWidget(buttonStartTransmitterUpgrade, 0, Qt::AlignLeft);
    complete->addStretch();
    quizCompleteView->hide();

    buttonPrevious = new QPushButton(QStringLiteral("Previous"), quiz);
    buttonNext = new QPushButton(QStringLiteral("Next"), quiz);
    buttonSaveAndContinue = new QPushButton(QStringLiteral("Save and Continue Later"), quiz);
    TessalineExtensions::styleLinkButton(buttonSaveAndContinue);
    for (QPushButton* button : {buttonPrevious.data(), buttonNext.data()})
        button->setMinimumWidth(120);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttonSaveAndContinue);
    buttons->addStretch();
    buttons->addWidget(buttonPrevious);
    buttons->addWidget(buttonNext);

    layout->addWidget(labelQuestionsTitle);
    layout->addWidget(questionProgressViewStack);
    // All five panels get stretch 1, but a hidden widget takes no room in a box layout, so the one
    // visible panel fills the space.
    for (QWidget* panel : {viewMultipleCheckboxQuestion.data(), viewQuestionTwo.data(), viewQuestionThree.data(),
                           viewRadioButtonQuestion.data(), quizCompleteView.data()})
        layout->addWidget(panel, 1);
    layout->addLayout(buttons);

    connect(buttonPrevious, &QPushButton::clicked, this, [this] { previousQuestionButtonClicked(); });
    connect(buttonNext, &QPushButton::clicked, this, [this] { nextQuestionButtonClicked(); });
    connect(buttonSaveAndContinue, &QPushButton::clicked, this, [this] { saveAndContinueButtonClicked(); });
    connect(buttonStartTransmitterUpgrade, &QPushButton::clicked, this,
            [this] { startTransmitterUpgradeButtonClicked(); });
}

void TessalineQuizViewController::viewDidLoad()
{
    // At the first load the embedding screen has yet to place and show the quiz: the screen
    // slides in once it has.
    MainQueue::async(this, [this] { addtransition(this, TransitionDirection::fromRight); });
    // showSelectedView toggles only these four panels; quizCompleteView is shown and hidden on its
    // own.
    questionViews = {viewMultipleCheckboxQuestion, viewQuestionTwo, viewQuestionThree, viewRadioButtonQuestion};
    updateUI();
    if (!currentQuestion()) {
        // Nothing to ask: say so and give the place back to the screen that embedded the quiz.
        MainQueue::async(this, [this] { closeEmptyQuiz(); });
        return;
    }
    // The quiz has a current question here, so Quizzes is not empty. Five questions give five
    // segments, the first one blue.
    addViewsToStackView(Quizzes.first().QuizQuestions.size());
    // An earlier run's stored position does not move the quiz on: it always opens at the
    // first question, which then becomes the stored position.
    getAppUserDefault(quizProgressKey());
    displayQuestion(true);
}

void TessalineQuizViewController::closeEmptyQuiz()
{
    Logger::log(QStringLiteral("The quiz holds no question; it is closed."));
    // The message goes over the parent when there is one, not over the quiz that is being removed.
    QWidget* host = parentWidget() ? parentWidget() : this;
    TessalineAlerts::showCatalogueMessage(host, QStringLiteral("100"));
    // With no embedding screen the quiz stays where it is after the message.
    if (ChildViewControllerDelegate* screen = embeddingScreen())
        screen->removeChildViewController();
}

ChildViewControllerDelegate* TessalineQuizViewController::embeddingScreen() const
{
    // A delegate set by the embedding screen wins over the walk up the parent chain; the result is
    // null when neither yields a screen.
    if (delegate)
        return delegate;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* screen = dynamic_cast<ChildViewControllerDelegate*>(w))
            return screen;
    return nullptr;
}

const QuizQuestion* TessalineQuizViewController::currentQuestion() const
{
    if (Quizzes.isEmpty())
        return nullptr;
    const QList<QuizQuestion>& questions = Quizzes.first().QuizQuestions;
    // An index of 3 with three questions, or any negative index, gives no question. The pointer
    // stays valid only while Quizzes is unchanged.
    if (m_currentQuestionIndex < 0 || m_currentQuestionIndex >= questions.size())
        return nullptr;
    return &questions[m_currentQuestionIndex];
}

void TessalineQuizViewController::updateUI()
{
    // Previous starts disabled and grey, as for the first question; setCurrentQuestionIndex
    // restyles it on each move.
    buttonPrevious->setEnabled(false);
    TessalineExtensions::styleSecondButton(buttonPrevious, paletteColor("lightgrey", Qt::lightGray));
    TessalineExtensions::styleMainButton(buttonNext);
    viewMultipleCheckboxQuestion->hide();
    quizCompleteView->hide();
    // The buttons that showQuizComplete hides are shown again.
    for (QPushButton* button : {buttonPrevious.data(), buttonNext.data(), buttonSaveAndContinue.data()})
        button->show();
}

void TessalineQuizViewController::setCurrentQuestionIndex(qint64 index)
{
    m_currentQuestionIndex = index;
    // Previous is enabled and blue from index 1 on. At index 0, or any lower index, it is disabled
    // and light grey.
    buttonPrevious->setEnabled(index > 0);
    TessalineExtensions::styleSecondButton(buttonPrevious, index < 1 ? paletteColor("lightgrey", Qt::lightGray)
                                                                     : paletteColor("blue", ShellPalette::platformBlue()));
}

TessalineQuizViewController::QuizType TessalineQuizViewController::getQuizType() const
{
    const QuizQuestion* question = currentQuestion();
    // With no current question, type id 0 goes to QuizAnswers::quizType.
    return QuizAnswers::quizType(question ? question->QuestionTypeId : 0);
}

void TessalineQuizViewController::addViewsToStackView(qsizetype count)
{
    // Old segments are deleted first, so rebuilding for a smaller count leaves no extra segments
    // behind.
    qDeleteAll(progressViews);
    progressViews.clear();
    // The cast relies on buildView having given this widget a QHBoxLayout.
    auto* layout = static_cast<QHBoxLayout*>(questionProgressViewStack->layout());
    // Each segment is 8 pixels high with equal stretch. With count 4, segment 0 is blue and
    // segments 1 to 3 are grey.
    for (qsizetype i = 0; i < count; ++i) {
        auto* segment = new QWidget(questionProgressViewStack);
        segment->setFixedHeight(8);
        TessalineExtensions::setBackgroundColor(segment, ShellPalette::named(i == 0 ? QStringLiteral("blue")
                                                                                    : QStringLiteral("grey")));
        progressViews.append(segment);
        layout->addWidget(segment, 1);
    }
}

QString TessalineQuizViewController::quizProgressKey() const
{
    // The key joins device, firmware version and quiz ID with '-'. A missing device or version
    // leaves its part empty, and no quiz gives ID 0.
    return g_deviceID.value_or(QString()) + QLatin1Char('-') + g_fullVersionFromTxForAudit.value_or(QString())
        + QLatin1Char('-') + QString::number(Quizzes.isEmpty() ? 0 : Quizzes.first().QuizID);
}

QString TessalineQuizViewController::getAppUserDefault(const QString& key)
{
    TU_TRACE("getAppUserDefault(key:)");
    return AppUserDefaultFile::get(key);
}

void TessalineQuizViewController::setAppUserDefault(const QString& key, const QString& value)
{
    TU_TRACE("setAppUserDefault(key:value:)");
    AppUserDefaultFile::set(key, value);
}

void TessalineQuizViewController::displayQuestion(bool isNext)
{
    const QuizQuestion* question = currentQuestion();
    if (!question)
        return;
    // The stored position follows every question that is drawn, so the last one shown is what is
    // kept.
    setAppUserDefault(quizProgressKey(), QString::number(m_currentQuestionIndex));
    // The header counts from 1: index 2 of 5 questions reads "Question 3 of 5".
    labelQuestionsTitle->setText(QStringLiteral("Question %1 of %2")
                                     .arg(m_currentQuestionIndex + 1)
                                     .arg(Quizzes.first().QuizQuestions.size()));
    // The previous question's marks go at once: a click on one would be recorded against the
    // question now named in the header.
    removeStackSubviews(viewMultipleCheckboxStack);
    removeStackSubviews(viewRadioButtonStack);
    // The question itself comes in at once, with the header; only its choices wait for the
    // tracker.
    const QuizType kind = getQuizType();
    showQuestionPanel(kind);
    addtransition(kind == QuizType::multiCheckbox ? viewMultipleCheckboxQuestion : viewRadioButtonQuestion,
                  isNext ? TransitionDirection::fromRight : TransitionDirection::fromLeft);
    // Each display raises the counter, and the reply draws only if no later display has raised it
    // again. After two quick Next clicks, the reply tagged 4 is dropped once the counter is 5.
    const quint64 generation = ++m_displayGeneration;
    QuizTrackerQueue::shared().read(trackerPlace(), this,
                                    [this, generation](const CallResult<QList<StructGetUserQuizTracker>>& r) {
                                        if (generation == m_displayGeneration)
                                            drawTrackerReply(r);
                                    });
}

void TessalineQuizViewController::showSelectedView(QWidget* selectedView)
{
    // Exactly one of the four panels stays visible; passing a view not in the list hides all four.
    for (QWidget* panel : questionViews)
        panel->setVisible(panel == selectedView);
}

void TessalineQuizViewController::addtransition(QWidget* transitionView, TransitionDirection direction)
{
    // A view not on screen yet has no place to slide to: the first question comes in with the
    // screen's own slide.
    if (transitionView && transitionView->isVisible())
        PushTransition::push(transitionView, direction);
}

void TessalineQuizViewController::setSegmentColor(const QColor& color)
{
    // An index with no segment, for example after the segments were rebuilt for fewer questions,
    // changes nothing.
    if (m_currentQuestionIndex >= 0 && m_currentQuestionIndex < progressViews.size())
        TessalineExtensions::setBackgroundColor(progressViews[m_currentQuestionIndex], color);
}

void TessalineQuizViewController::animateBackgroundColorChange(const QColor&, const QColor& to, TransitionDirection)
{
    // The start color and the direction are ignored, so the segment changes at once with no
    // animation.
    setSegmentColor(to);
}
