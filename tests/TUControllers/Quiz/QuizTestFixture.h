#pragma once

// What the quiz tests share: the simulator's quizzes, the quiz embedded in a screen that
// removes it when asked, the open quiz result sheets, and ways to find and click the choices
// on screen.

#include "../CloudClient/CloudClientFixture.h"

#include "TUControllers/Quiz/TessalineQuizViewController.h"
#include "TUControllers/UpgradeCheck/TessalineQuizAlertView.h"
#include "TUHelpers/Notifications.h"
#include "platform/Storyboard.h"

#include <QAbstractButton>
#include <QDialog>
#include <QVBoxLayout>

namespace QuizTestFixture {

inline QList<Quiz> simQuiz(cloudsim::CloudSim& sim, const QString& file = QStringLiteral("quiz/GetFirmwareQuiz.json"))
{
    const auto quizzes = JsonCoding::decode<QList<Quiz>>(*sim.fixture(file));
    return quizzes ? quizzes.value() : QList<Quiz>{};
}

// The quiz result sheets open over the screen: the application's own, as its storyboard makes them.
inline QList<TessalineQuizAlertView*> openQuizSheets(const QWidget* screen)
{
    QList<TessalineQuizAlertView*> open;
    for (TessalineQuizAlertView* sheet : screen->findChildren<TessalineQuizAlertView*>())
        if (sheet->isVisible())
            open << sheet;
    return open;
}

// The upgrade check screen's part: it holds the quiz, opened for the offer last read, and
// removes it when asked.
class Host : public QWidget, public ChildViewControllerDelegate
{
public:
    Host()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        quiz = qobject_cast<TessalineQuizViewController*>(
            Storyboard::instantiate(QStringLiteral("TessalineQuizViewController"), this));
        if (quiz) {
            quiz->setJudgedOffer(OtwFirmwareInfo);
            layout->addWidget(quiz);
        }
        resize(760, 560);
    }
    void removeChildViewController() override
    {
        ++removals;
        delete quiz;
    }
    QPointer<TessalineQuizViewController> quiz;
    int removals = 0;
};

// The marks of the question on screen, in choice order.
inline QList<QAbstractButton*> marks(TessalineQuizViewController* quiz)
{
    QList<QAbstractButton*> found;
    for (QWidget* stack : {quiz->viewMultipleCheckboxStack.data(), quiz->viewRadioButtonStack.data()})
        for (QAbstractButton* button : stack->findChildren<QAbstractButton*>())
            if (button->property("choiceID").isValid() && !button->isHidden() && !button->parentWidget()->isHidden())
                found << button;
    return found;
}

inline QAbstractButton* mark(TessalineQuizViewController* quiz, qint64 choiceID)
{
    for (QAbstractButton* button : marks(quiz))
        if (button->property("choiceID").toLongLong() == choiceID)
            return button;
    return nullptr;
}

inline QList<qint64> checkedChoices(TessalineQuizViewController* quiz)
{
    QList<qint64> checked;
    for (QAbstractButton* button : marks(quiz))
        if (button->isChecked())
            checked << button->property("choiceID").toLongLong();
    return checked;
}

// Clicks the mark of a choice on screen; false when that choice is not drawn.
inline bool click(TessalineQuizViewController* quiz, qint64 choiceID)
{
    QAbstractButton* button = mark(quiz, choiceID);
    if (!button)
        return false;
    button->click();
    return true;
}

inline QList<qint64> recordedChoiceIds()
{
    QList<qint64> ids;
    for (const StructQuizChoicesSubmit& answer : QuizChoices)
        ids << answer.choiceid;
    return ids;
}

// Audit records the simulator received with this error code.
inline int audits(cloudsim::CloudSim& sim, const QByteArray& code)
{
    int count = 0;
    for (const cloudsim::Request& request : sim.requests("/api/Pel/SetPelAuditHistory"))
        if (request.body.contains("\"ErrorCode\":\"" + code + "\""))
            ++count;
    return count;
}

// The catalogue's fallback text, which the tests' catalogue shows for "100" itself.
inline QString fallbackText()
{
    return tuaMessageFallbackEntry(QString(), QString()).messagerDescriptionUserFriendly;
}

} // namespace QuizTestFixture
