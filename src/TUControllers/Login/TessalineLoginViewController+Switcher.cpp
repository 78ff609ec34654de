/*
 * Switches the login window's stacked screens and prepares each one as it comes. displayMainView
 * runs prepareScreen, which fills the chosen screen's texts and button states, then queues the
 * switch itself on the main queue. moveUI and showUiBasedOnTxConnectionToUsbStatus reset the stack
 * to the sign-in form and turn whole screens' controls on or off through enableAllButtons and
 * disableAllButtons, which sort each child with kindOf. The shared state is the global device IDs,
 * the upgrade flags and the outlet pointers, so most changes reach the widgets only on a later
 * pass of the event loop.
 */
#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUExtensions/PushTransition.h"

#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUExtensions/SheetQueue.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"
#include "platform/MainQueue.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTextEdit>

// Which screen the login window shows, what each screen is given as it comes, which of their
// controls may be used, and the slide of a new window content.

namespace {

// The controls the enabling rules switch: exactly these classes, never a subclass (a custom
// button keeps its own state).
enum class ControlKind { other, button, textView, secureField, textField };

// Compares the exact meta-object, so a QRadioButton, or any subclass of the listed classes, is
// other and is left alone. A QLineEdit in Password echo mode is a secureField; a QLineEdit in any
// other echo mode, and every QLabel, is a textField.
ControlKind kindOf(const QWidget* widget)
{
    const QMetaObject* kind = widget->metaObject();
    if (kind == &QPushButton::staticMetaObject || kind == &QCheckBox::staticMetaObject)
        return ControlKind::button;
    if (kind == &QTextEdit::staticMetaObject || kind == &QPlainTextEdit::staticMetaObject)
        return ControlKind::textView;
    if (kind == &QLineEdit::staticMetaObject)
        return static_cast<const QLineEdit*>(widget)->echoMode() == QLineEdit::Password ? ControlKind::secureField
                                                                                         : ControlKind::textField;
    if (kind == &QLabel::staticMetaObject)
        return ControlKind::textField;
    return ControlKind::other;
}

// Text views are switched by read-only rather than by enabled state, so their contents stay
// readable and scrollable. A widget that is neither kind is untouched.
void setEditable(QWidget* textView, bool editable)
{
    if (auto* edit = qobject_cast<QTextEdit*>(textView))
        edit->setReadOnly(!editable);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(textView))
        plain->setReadOnly(!editable);
}

// secureField and textField are handled alike here: both follow setEnabled. An other control keeps
// its state whatever `on` says.
void switchControl(QWidget* control, bool on)
{
    switch (kindOf(control)) {
    case ControlKind::textView:
        setEditable(control, on);
        break;
    case ControlKind::button:
    case ControlKind::secureField:
    case ControlKind::textField:
        control->setEnabled(on);
        break;
    case ControlKind::other:
        break;
    }
}

// text is taken by value, so the caller's string is unchanged. Every occurrence of placeholder is
// replaced, and a text without it comes back as it was.
QString replaced(QString text, const QString& placeholder, const QString& value)
{
    return text.replace(placeholder, value);
}

} // namespace

// prepareScreen runs first, so its synchronous steps (start-time reset, audit, log line) happen
// before the switch. g_currentView names the new screen at once, although the switch itself waits
// for the event loop.
void TessalineLoginViewController::displayMainView(QWidget* myView)
{
    prepareScreen(myView);
    g_currentView = myView;
    // The view is held by QPointer, so a screen deleted before the task runs reads as null here.
    MainQueue::async(this, [this, view = QPointer<QWidget>(myView)] {
        // A password stays in the form only while the form is on screen.
        if (view != viewSignIn)
            clearPasswordFields();
        // The password check runs before this null test, so the passwords are cleared even when
        // the screen is gone.
        if (!view) {
            Logger::log(QStringLiteral("displayMainView(myView:): the view is not loaded"));
            return;
        }
        // A screen inside the stack is brought to the front by the stack. A screen outside it is
        // only shown, and nothing hides the screen it replaces.
        if (auto* stack = qobject_cast<QStackedWidget*>(view->parentWidget()))
            stack->setCurrentWidget(view);
        else
            view->show();
    });
}

// A null view returns at once, and a screen that matches no branch is shown unprepared. Without a
// catalogue entry, value_or gives a default StructTuaMessage, so the text comes out empty.
void TessalineLoginViewController::prepareScreen(QWidget* myView)
{
    if (!myView)
        return;
    if (myView == viewQuizTooManyAttempts) {
        const QString text = TessalineAlerts::catalogueMessage(QStringLiteral("5000021"))
                                 .value_or(StructTuaMessage{})
                                 .messagerDescriptionUserFriendly;
        MainQueue::async(this, [this, text] {
            textFieldExceedQuizAttempts->setText(text);
            btReviewChanges->setEnabled(false);
            btReviewChanges->hide();
        });
    } else if (myView == viewFirmwareUpToDate) {
        MainQueue::async(this, [this] {
            // For transmitter ID A123 and reason r, the text reads "There are no upgrades
            // available for transmitter SN A123 \n r". A missing ID leaves a gap after "SN".
            textFieldTxUpToDate->setText(QStringLiteral("There are no upgrades available for transmitter SN ")
                                         + g_deviceIDFromTx.value_or(QString()) + QStringLiteral(" \n ")
                                         + g_upgradeUnavailableReason);
        });
    } else if (myView == viewReviewChanges) {
        MainQueue::async(this, [this] {
            // Each showing starts with the box unchecked and the start-update button off.
            // reviewChangesCheckClicked turns the button on only once the box is ticked.
            checkReviewChanges->setChecked(false);
            btReviewChanges->setEnabled(true);
            btReviewChanges->show();
            // For ID A123, "transmitter SN" becomes "transmitter A123". The rewritten title no
            // longer holds the phrase unless the ID starts with SN, so a later showing leaves it.
            viewReviewChangesTitle->setText(replaced(
                viewReviewChangesTitle->text(), QStringLiteral("transmitter SN"),
                QStringLiteral("transmitter ") + g_deviceIDFromTx.value_or(QString())));
            startTransmitterUpdateBtn->setEnabled(false);
        });
    } else if (myView == viewStartQuiz) {
        MainQueue::async(this, [this] {
            // Only the first quiz is counted. With 12 questions in it, the text starts "There are
            // 12 questions"; with no quizzes it says 0.
            const qsizetype count = Quizzes.isEmpty() ? 0 : Quizzes.first().QuizQuestions.size();
            startQuizTextField->setText(QStringLiteral("There are %1 questions in this quiz. The estimated time to "
                                                       "complete this quiz is 10 minutes.")
                                            .arg(count));
        });
    } else if (myView == viewUpdateError) {
        g_upgradeStartTime = 0;
        showWindowCloseRedCircleBasedOnUpgradeProgressStatus(this);
        // No run is going on any more: history, help and sign-out are open again.
        MainQueue::async(this, [this] {
            btViewHistory->setEnabled(true);
            btNeedHelp->setEnabled(true);
            btSignOut->setEnabled(true);
        });
    } else if (myView == viewRestartQuiz) {
        // The cloud's serial is inserted only when the cloud gave one. insertCloudSerial reads it
        // again when its own task runs.
        if (g_deviceIDFromCloud)
            insertCloudSerial(lbInstructionRestartQuiz);
        MainQueue::async(this, [this] { btCheckForUpdateFromWelcomeView->setEnabled(true); });
    } else if (myView == viewWelcomeAfterSignIn) {
        g_upgradeStartTime = 0;
        showWindowCloseRedCircleBasedOnUpgradeProgressStatus(this);
        if (g_deviceIDFromCloud)
            insertCloudSerial(lbInstruction);
        MainQueue::async(this, [this] {
            btCheckForUpdateFromWelcomeView->setEnabled(true);
            viewNavigation->show();
        });
    } else if (myView == viewTxNotActive && g_deviceIDFromTx) {
        // Reached only when the transmitter reported an ID; otherwise this screen keeps whatever
        // text it held. The audit is sent and the developer text logged at once, before the
        // switch.
        GlobalManager::shared().sendAudit(QStringLiteral("5000023"));
        const StructTuaMessage entry =
            TessalineAlerts::catalogueMessage(QStringLiteral("5000023")).value_or(StructTuaMessage{});
        Logger::log(entry.messageDescription);
        MainQueue::async(this, [this, text = entry.messagerDescriptionUserFriendly] {
            // XXXX takes the transmitter's ID and YYYY the cloud's, each empty when missing. For
            // example, "XXXX is not YYYY" with A1 and B2 gives "A1 is not B2".
            txNotActiveTextField->setText(
                replaced(replaced(text, QStringLiteral("XXXX"), g_deviceIDFromTx.value_or(QString())),
                         QStringLiteral("YYYY"), g_deviceIDFromCloud.value_or(QString())));
        });
    }
}

void TessalineLoginViewController::insertCloudSerial(QLabel* label)
{
    // The serial is read when the task runs, not when the call is made. The contains test keeps
    // repeated showings from inserting it twice: "Connect transmitter SN" with serial B2 becomes
    // "Connect transmitter SN B2", and the next call finds B2 and stops. An empty serial or a
    // deleted label changes nothing.
    MainQueue::async(this, [label = QPointer<QLabel>(label)] {
        const QString serial = g_deviceIDFromCloud.value_or(QString());
        if (!label || serial.isEmpty() || label->text().contains(serial))
            return;
        label->setText(replaced(label->text(), QStringLiteral("transmitter SN"),
                                           QStringLiteral("transmitter SN ") + serial));
    });
}

// Nine labels, the captions of the signed-in header with their values; moveUI hides them all.
QList<QLabel*> TessalineLoginViewController::signedInHeaderLabels() const
{
    return {lbYourTessalineCGMSystem.data(),     lbActiveTransmitterSn.data(),
            lbActiveTransmitterSnValue.data(),   lbCurrentTransmitterVer.data(),
            lbCurrentTransmitterVerValue.data(), lbTessalineMobileAppSoftwareVer.data(),
            lbTessalineMobileAppSoftwareVerValue.data(),
            lblLoggedInUser.data(),              lblLoggedInUserValue.data()};
}

void TessalineLoginViewController::moveUI()
{
    TU_TRACE("moveUI()");
    // The internet check runs now. When it fails, g_internet and the user label change only on a
    // later pass.
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
        MainQueue::async(this, [this] {
            g_internet = false;
            lblLoggedInUserValue->hide();
        });
    // The stack shows one screen at a time: the sign-in form is the one left.
    MainQueue::async(this, [this] {
        viewMain->setCurrentWidget(viewSignIn);
        viewNavigation->hide();
        btReviewChanges->hide();
        for (QLabel* label : signedInHeaderLabels())
            label->hide();
        viewErrorMessage->hide();
        // After a sign-out the keyboard was with the home screen that has gone: what the
        // user types next goes into the form.
        focusSignInForm();
    });
    showUiBasedOnTxConnectionToUsbStatus();
}

void TessalineLoginViewController::showUiBasedOnTxConnectionToUsbStatus()
{
    TU_TRACE("showUiBasedOnTxConnectionToUsbStatus()");
    MainQueue::async(this, [this] {
        // The gate is the flag saying the transmitter is on USB and answered its info calls. The
        // audit history is fetched only for a signed-in user.
        if (g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis) {
            if (g_authenticated)
                CallApiGetAuditHistory();
            g_TxIsPhysicallyConnectedToUsb = true;
            // The sign-in form's controls follow its own gate (the licence decision), not the
            // transmitter.
            for (QWidget* view : {viewWelcomeAfterSignIn.data(), viewStartQuiz.data(),
                                  viewResumeQuizWelcome.data(), viewQuizTooManyAttempts.data(), viewRestartQuiz.data(),
                                  viewQuizFailed.data(), viewConnectUsb.data(), viewQuizQuestion.data(),
                                  viewProgressBar.data(), viewAfterUpgrade.data(), viewReviewChanges.data(),
                                  viewQuizSuccessful.data(), viewTxNotActive.data(), viewNoUpdateAvailable.data(),
                                  viewFirmwareUpgradeProgressing.data()})
                enableAllButtons(view);
            return;
        }
        // Without the transmitter, the review and next buttons go off. The listed screens'
        // controls are switched off within this same task, since disableAllButtons does not queue.
        btReviewChanges->setEnabled(false);
        btReviewChanges->hide();
        btNextFromViewConnectUsb->setEnabled(false);
        // The sign-in form stays usable without a transmitter.
        for (QWidget* view : {viewWelcomeAfterSignIn.data(), viewStartQuiz.data(), viewResumeQuizWelcome.data(),
                              viewQuizTooManyAttempts.data(), viewRestartQuiz.data(), viewQuizFailed.data(),
                              viewConnectUsb.data(), viewQuizQuestion.data(), viewProgressBar.data(),
                              viewAfterUpgrade.data(), viewReviewChanges.data(), viewQuizSuccessful.data(),
                              viewNoUpdateAvailable.data()})
            disableAllButtons(view);
    });
}

// Works synchronously, unlike enableAllButtons. A null view and the update-error screen are left
// as they are.
void TessalineLoginViewController::disableAllButtons(QWidget* myView)
{
    TU_TRACE("disableAllButtons(myView:)");
    if (!myView || myView == viewUpdateError)
        return;
    // findChildren searches at any depth, so controls in nested layouts' widgets are reached too.
    // Each child is printed to standard output before it is switched.
    for (QWidget* control : myView->findChildren<QWidget*>()) {
        StandardOutput::printLine(QString::fromLatin1(control->metaObject()->className()) + QLatin1Char(' ')
                                  + control->objectName());
        // The welcome screen's check-for-update button is the one control the sweep never turns
        // off.
        if (control != btCheckForUpdateFromWelcomeView)
            switchControl(control, false);
    }
    // After the sweep, the review screen's start-update button is enabled, whichever view was
    // swept.
    startTransmitterUpdateBtn->setEnabled(true);
}

void TessalineLoginViewController::enableAllButtons(QWidget* myView)
{
    TU_TRACE("enableAllButtons(myView:)");
    // Queued, with the view held by QPointer, so a screen deleted in the meantime is skipped.
    MainQueue::async(this, [view = QPointer<QWidget>(myView)] {
        if (!view)
            return;
        for (QWidget* control : view->findChildren<QWidget*>()) {
            switchControl(control, true);
            auto* button = qobject_cast<QAbstractButton*>(control);
            // The button labelled exactly "Review Previous Changes" is set after switchControl
            // enabled it, so it ends enabled only while g_upgradeAvailable holds.
            if (button && button->text() == u"Review Previous Changes")
                button->setEnabled(g_upgradeAvailable);
        }
    });
}

void TessalineLoginViewController::animateTransition(QWidget* to)
{
    TU_TRACE("animateTransition(to:)");
    auto* window = qobject_cast<KeyCaptureWindow*>(this->window());
    // Nothing happens without a target, or when this controller is not inside a KeyCaptureWindow.
    if (!to || !window)
        return;
    if (window->contentViewController() == this) {
        // This controller leaves the content but lives on, hidden, as it does at the hand-over.
        window->takeCentralWidget();
        setParent(window);
        hide();
    }
    window->setContentViewController(to);
    // The window's layout would show it only on its next turn; it slides from now.
    to->show();
    // The slide comes from the right over kContentTransition, 1000 ms, on a linear curve.
    PushTransition::push(to, PushDirection::fromRight, int(kContentTransition.count()), QEasingCurve::Linear);
}

void TessalineLoginViewController::addtransition(QWidget* transitionView, PushDirection direction)
{
    // Called after the switch was asked for: the slide starts once the screen is the one shown.
    MainQueue::async(this, [view = QPointer<QWidget>(transitionView), direction] {
        // A target deleted before the task runs gets no slide. A live one slides over
        // kScreenTransition, 400 ms, from the given side.
        if (view)
            PushTransition::push(view, direction, int(kScreenTransition.count()), QEasingCurve::Linear);
    });
}

// The OK buttons of the screens that tell why nothing is upgraded: back to the welcome screen,
// and only while online.
void TessalineLoginViewController::backToWelcomeWhenOnline()
{
    // When offline, the click does nothing and the current screen stays until a click made while
    // online.
    if (GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
        displayMainView(viewWelcomeAfterSignIn);
}

void TessalineLoginViewController::okBtnFromNoUpdateAvailableViewClicked()
{
    TU_TRACE("okBtnFromNoUpdateAvailableViewClicked(_:)");
    backToWelcomeWhenOnline();
}

void TessalineLoginViewController::okBtnFromTxNotActiveClicked()
{
    TU_TRACE("okBtnFromTxNotActiveClicked(_:)");
    backToWelcomeWhenOnline();
}

void TessalineLoginViewController::btnOkFromTxIsUpToDateViewClicked()
{
    TU_TRACE("btnOkFromTxIsUpToDateViewClicked(_:)");
    backToWelcomeWhenOnline();
}

void TessalineLoginViewController::reviewChangesCheckClicked()
{
    TU_TRACE("reviewChangesCheckClicked(_:)");
    // Only a fully checked box enables the start-update button; a partially checked state counts
    // as unchecked.
    startTransmitterUpdateBtn->setEnabled(checkReviewChanges->checkState() == Qt::Checked);
}

void TessalineLoginViewController::printBtnFromReviewChangesClicked()
{
    TU_TRACE("printBtnFromReviewChangesClicked(_:)");
    // What the field holds now is printed, whatever it holds when the panel is answered.
    auto document = std::make_shared<QTextDocument>();
    document->setPlainText(textReviewChanges->text());
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    // QPrintDialog keeps only the raw printer pointer. The shared_ptr copies held by the accepted
    // handler keep the printer and document alive as long as the dialog, which deletes itself on
    // close.
    auto* panel = new QPrintDialog(printer.get(), this);
    panel->setObjectName(QStringLiteral("printReviewChanges"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    // Printing runs only on acceptance and uses the text copied at the click; cancelling prints
    // nothing.
    connect(panel, qOverload<>(&QDialog::accepted), this, [document, printer] { document->print(printer.get()); });
    SheetQueue::open(panel);
}
