#pragma once

#include "TUModels/AlertInfo.h"
#include "TUProtocolClasses/AlertSheetProtocol.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class ChildViewControllerDelegate;
class QFrame;
class QLabel;
class QPushButton;

// The application's one alert sheet: a coloured header band with a primary and an
// optional secondary line, a message, and one or two buttons. A presenter makes one per
// message, stores its content in `dataInfo` and opens it window-modal over the screen
// that raised the message; the sheet fills itself when it appears.
//
// The second button only closes the sheet. The first button closes it too, but its
// title can make it a switch back to the welcome pane (" Close "), the sign-out
// ("Log out") or the end of the application ("Yes").
//
// Keys: Return presses the focused button, at first the second one where it shows, else
// the first. Escape presses the second button, or a lone first button that only closes.
class TessalineCustomAlertView : public QDialog, public AlertSheetProtocol
{
    Q_OBJECT
public:
    explicit TessalineCustomAlertView(QWidget* parent = nullptr);

    // The sheet's views, laid out by the constructor.
    QPushButton* firstButton = nullptr;
    QPushButton* secondButton = nullptr;
    QLabel* labelHeaderSecondary = nullptr;
    QLabel* labelHeaderPrimary = nullptr;
    QLabel* labelAlertText = nullptr;
    QFrame* viewTopHeader = nullptr;

    // Told after "Log out"; none at creation. The presenter passes the screen the sheet
    // belongs to, so it outlives the sheet; a delegate that has gone is not called.
    void setDelegate(ChildViewControllerDelegate* delegate) override;
    ChildViewControllerDelegate* delegate() const;

    // What to show; none at creation.
    std::optional<AlertInfo> dataInfo;
    void setDataInfo(std::optional<AlertInfo> content) override { dataInfo = std::move(content); }

    // Height of the header band: 50 with the secondary line hidden, else 100.
    int headerViewHeightContraint() const;

    // Fills the views from the content (none counts as every field absent).
    void updateViewAndPresent(const std::optional<AlertInfo>& updateInfo);
    void firstButtonClicked(QPushButton* sender);
    void secondButtonClicked(QPushButton* sender);
    // A first button that does more than its title says (the version gate's download and
    // install): `action` runs on its click, for as long as `receiver` lives, and Escape no
    // longer presses it.
    void setFirstButtonAction(QObject* receiver, std::function<void()> action);

    // Returns the process-wide state to its signed-out values. Called by the sheet's
    // "Log out" button only, once the quiz progress has gone out, so it completes before the
    // next login window starts up. Reads nothing of the sheet, which may have gone by then.
    static void resetGlobalVariables();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void buildView();
    void dismiss();
    // The button Escape presses: one that only closes the sheet; none when the only button
    // does more.
    QPushButton* cancelButton() const;

    ChildViewControllerDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    bool m_firstButtonActs = false;
};
