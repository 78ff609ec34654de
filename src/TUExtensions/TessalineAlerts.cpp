/*
 * Builds the application's alert sheets and sends each through SheetQueue, so a window shows one
 * at a time. makeSheet instantiates the storyboard's alert view over a screen and keeps it only
 * when it is both a dialog and an AlertSheetProtocol; presentMessage and presentQuestion fill it
 * with an AlertInfo and queue it, and the question also hands the screen to the sheet as its
 * delegate. The upgrade checks share a window property, which setWindowCloseButtonEnabled writes
 * on a later pass of the event loop and upgradeHoldsTheApplication reads together with
 * g_upgradeInProgress and the programmer tool's state. refuseWhileUpgrading keeps at most one
 * refusal notice per window, which gives way to any other sheet and closes itself when the menu is
 * enabled again.
 */
#include "TUExtensions/TessalineAlerts.h"

#include "TUAppdelegate/Globals.h"
#include "TUExtensions/MessageBoxText.h"
#include "TUExtensions/SheetQueue.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/ProgrammerTool.h"
#include "TUModels/MessageCatalogue.h"
#include "TUProtocolClasses/AlertSheetProtocol.h"
#include "TUProtocolClasses/ChildViewControllerDelegate.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Storyboard.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

namespace {

// always queues the question; onlyInWindow drops it when isInWindow finds the screen is not on
// display.
enum class Presenting { always, onlyInWindow };

// Marks the sheet that says why the upgrade holds the application, while it is shown or waits.
const char kUpgradeRefusal[] = "upgradeRefusal";

std::optional<QColor> named(const char* name)
{
    return ShellPalette::named(QString::fromLatin1(name));
}

// The storyboard's alert sheet over `screen`: a dialog that takes the presenters' content.
struct Sheet
{
    QDialog* dialog = nullptr;
    AlertSheetProtocol* content = nullptr;
    // Callers test this before touching either pointer; makeSheet has deleted the widget when
    // either cast failed.
    explicit operator bool() const { return dialog && content; }
};

Sheet makeSheet(QWidget* screen)
{
    if (!screen)
        return {};
    QWidget* made = Storyboard::instantiate(QStringLiteral("TessalineCustomAlertView"), screen);
    // Two casts of the one widget: the dialog that is shown, and the interface that takes the
    // content.
    Sheet sheet{qobject_cast<QDialog*>(made), dynamic_cast<AlertSheetProtocol*>(made)};
    if (!sheet)
        delete made;
    return sheet;
}

// The one-message content of addAlertView and addAlertViewRetry.
AlertInfo messageContent(const QString& headerPrimaryText, const std::optional<QString>& headerSecondaryText,
                         const QString& message, std::optional<bool> isHeaderSecondaryHidden, const QString& buttonTitle)
{
    // The same title goes to both buttons, and whether the second button hides is left unset.
    return AlertInfo(named("blue"), named("blue"), headerPrimaryText, headerSecondaryText, buttonTitle, buttonTitle,
                     message, named("appColor"), named("grey"), isHeaderSecondaryHidden, std::nullopt,
                     AlertInfo::TextAlignment::left);
}

void presentMessage(QWidget* screen, AlertInfo content)
{
    const Sheet sheet = makeSheet(screen);
    if (!sheet)
        return;
    // The content is set before the sheet is queued, so it is ready whenever SheetQueue shows it,
    // perhaps after other sheets.
    sheet.content->setDataInfo(std::move(content));
    SheetQueue::open(sheet.dialog);
}

void presentQuestion(QWidget* screen, Presenting when, const QString& headerPrimaryText,
                     const std::optional<QString>& headerSecondaryText, const QString& message,
                     std::optional<bool> isHeaderSecondaryHidden, std::optional<bool> isSecondaryButtonHidden,
                     std::optional<AlertInfo::TextAlignment> textAlignment, const QString& firstButtonText,
                     const QString& secondButtonText, std::optional<QColor> buttonColor)
{
    const Sheet sheet = makeSheet(screen);
    if (!sheet)
        return;
    sheet.content->setDataInfo(AlertInfo(std::move(buttonColor), named("blue"), headerPrimaryText, headerSecondaryText,
                                firstButtonText, secondButtonText, message, named("appColor"), named("grey"),
                                isHeaderSecondaryHidden, isSecondaryButtonHidden, textAlignment));
    // A screen that does not implement ChildViewControllerDelegate gives a null delegate here.
    sheet.content->setDelegate(dynamic_cast<ChildViewControllerDelegate*>(screen));
    // Checked only at this call: a screen that leaves the window after its sheet is queued still
    // has the sheet shown.
    if (when == Presenting::onlyInWindow && !TessalineAlerts::isInWindow(screen)) {
        // A screen that has left the window does not ask; its sheet goes unseen.
        delete sheet.dialog;
        return;
    }
    SheetQueue::open(sheet.dialog);
}

} // namespace

void addAlertView(QWidget* screen, const QString& headerPrimaryText, const std::optional<QString>& headerSecondaryText,
                  const QString& message, std::optional<bool> isHeaderSecondaryHidden)
{
    // presentMessage sets no delegate, so the answer to this notice reaches no screen.
    presentMessage(screen, messageContent(headerPrimaryText, headerSecondaryText, message, isHeaderSecondaryHidden,
                                          QStringLiteral("Close")));
}

void addAlertViewRetry(QWidget* screen, const QString& headerPrimaryText,
                       const std::optional<QString>& headerSecondaryText, const QString& message,
                       std::optional<bool> isHeaderSecondaryHidden)
{
    presentMessage(screen, messageContent(headerPrimaryText, headerSecondaryText, message, isHeaderSecondaryHidden,
                                          QStringLiteral("Retry")));
}

void addLogoutAlertView(QWidget* screen, const QString& headerPrimaryText,
                        const std::optional<QString>& headerSecondaryText, const QString& message,
                        std::optional<bool> isHeaderSecondaryHidden, std::optional<bool> isSecondaryButtonHidden,
                        std::optional<AlertInfo::TextAlignment> textAlignment, const QString& firstButtonText,
                        const QString& secondButtonText, std::optional<QColor> buttonColor)
{
    // Asked only while the screen is in a window on display.
    presentQuestion(screen, Presenting::onlyInWindow, headerPrimaryText, headerSecondaryText, message,
                    isHeaderSecondaryHidden, isSecondaryButtonHidden, textAlignment, firstButtonText, secondButtonText,
                    std::move(buttonColor));
}

void addGoToWelcomeView(QWidget* screen, const QString& headerPrimaryText,
                        const std::optional<QString>& headerSecondaryText, const QString& message,
                        std::optional<bool> isHeaderSecondaryHidden, std::optional<bool> isSecondaryButtonHidden,
                        std::optional<AlertInfo::TextAlignment> textAlignment, const QString& firstButtonText,
                        const QString& secondButtonText, std::optional<QColor> buttonColor)
{
    // Presenting::always: queued even for a screen out of view, unlike addLogoutAlertView.
    presentQuestion(screen, Presenting::always, headerPrimaryText, headerSecondaryText, message,
                    isHeaderSecondaryHidden, isSecondaryButtonHidden, textAlignment, firstButtonText, secondButtonText,
                    std::move(buttonColor));
}

void showAlertCloseAndGoToWelcomeView(QWidget* screen, const QString& key, const QString& header,
                                      const QString& body, std::function<void(bool)> completion)
{
    Q_UNUSED(key);
    TU_TRACE("showAlertCloseAndGoToWelcomeView(key:header:body:completion:)");
    // A plain QMessageBox rather than the storyboard sheet; WA_DeleteOnClose deletes it once it is
    // closed.
    auto* box = new QMessageBox(screen);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Tessaline Upgrade"));
    MessageBoxText::setPlain(box, header, body);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* close = box->addButton(QStringLiteral("Close"), QMessageBox::AcceptRole);
    // completion gets true only when Close was the button clicked; a box finished without that
    // click, such as done() called from code, gives false.
    QObject::connect(box, &QMessageBox::finished, box, [box, close, completion = std::move(completion)](int) {
        if (completion)
            completion(box->clickedButton() == close);
    });
    // Queued like the sheets, so it waits behind any already over the window.
    SheetQueue::open(box);
}

void showWindowCloseRedCircleBasedOnUpgradeProgressStatus(QWidget* screen)
{
    // The close button is enabled exactly when no upgrade is in progress, as read at this call.
    TessalineAlerts::setWindowCloseButtonEnabled(screen, !g_upgradeInProgress);
}

namespace TessalineAlerts {

void setWindowCloseButtonEnabled(QWidget* screen, bool enabled)
{
    if (!screen)
        return;
    // Done on a later pass of the event loop, by which time the screen may have been put into its
    // window.
    MainQueue::async(screen, [screen, enabled] {
        // A screen out of any window is its own window: nothing to change then.
        QWidget* window = screen->window();
        if (window == screen)
            return;
        // upgradeHoldsTheApplication reads this back: an explicit false there means the
        // application is held.
        window->setProperty(kCloseButtonEnabledProperty, enabled);
    });
}

std::optional<StructTuaMessage> catalogueMessage(const QString& code)
{
    // Only an exact code match counts.
    return GlobalManager::shared().catalogueEntry(code, MessageCatalogue::CodeMatch::exact);
}

bool showCatalogueMessage(QWidget* screen, const QString& code)
{
    const std::optional<StructTuaMessage> entry = catalogueMessage(code);
    // An unknown code shows nothing and returns false, so the caller can fall back on its own
    // text.
    if (!entry) {
        Logger::log(QStringLiteral("Message %1 is not in the catalogue").arg(code));
        return false;
    }
    // The sheet shows messagerDescriptionUserFriendly while the log records messageDescription.
    addAlertView(screen, AppConstants::Alerts::titles::notification, std::nullopt,
                 entry->messagerDescriptionUserFriendly, true);
    Logger::log(entry->messageDescription);
    return true;
}

bool upgradeHoldsTheApplication(const QWidget* screen)
{
    // Either flag holds the application whatever the screen.
    if (g_upgradeInProgress || ProgrammerTool::isWriting())
        return true;
    // Without a screen, or on a window whose property was never set, the QVariant is invalid and
    // does not hold; only a stored false does, as after setWindowCloseButtonEnabled(screen,
    // false).
    const QVariant closeButton = screen ? screen->window()->property(kCloseButtonEnabledProperty) : QVariant();
    return closeButton.isValid() && !closeButton.toBool();
}

void refuseWhileUpgrading(QWidget* screen, const QString& action)
{
    // Logged even without a screen; when both causes hold, the log names the programmer tool.
    Logger::log(QStringLiteral("%1 refused: %2")
                    .arg(action, ProgrammerTool::isWriting()
                                     ? QStringLiteral("the programmer tool is writing the transmitter's firmware")
                                     : QStringLiteral("an upgrade is in progress")));
    if (!screen)
        return;
    // A refusal already shown or waiting over this window is enough, so this one is only logged; a
    // finished one no longer counts, its property having been cleared.
    for (const QDialog* told : screen->window()->findChildren<QDialog*>())
        if (told->property(kUpgradeRefusal).toBool())
            return;
    const Sheet sheet = makeSheet(screen);
    if (!sheet)
        return;
    QDialog* dialog = sheet.dialog;
    dialog->setProperty(kUpgradeRefusal, true);
    sheet.content->setDataInfo(messageContent(AppConstants::Alerts::titles::notification, std::nullopt,
                                              AppConstants::Alerts::descriptions::upgradeHoldsTheApplication, true,
                                              QStringLiteral("OK")));
    // Answered or given way, it no longer counts, though it is deleted only later.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
        dialog->setProperty(kUpgradeRefusal, false);
        dialog->deleteLater();
    });
    // The run gives the menu back when it has ended, before it shows how; its page then puts
    // the focus on its own answer.
    NotificationCenter::defaultCenter().addObserver(dialog, Notifications::EnableDisableMenuButtons,
                                                    [dialog](const Notification& note) {
                                                        // Only a Bool payload of true closes it; any other
                                                        // value or type leaves the notice up.
                                                        if (note.object.typeId() == QMetaType::Bool
                                                            && note.object.toBool())
                                                            SheetQueue::closeLeavingFocus(dialog);
                                                    });
    // Opened giving way, so any other sheet for the same window closes it first.
    SheetQueue::openGivingWay(dialog);
}

void tellQuizProgressNotSaved(QWidget* window)
{
    if (!window)
        return;
    // Either sign-out puts the sign-in form in place on this pass of the event loop (the home
    // screen hands the window to a new login window on the next one): the notice waits for it,
    // so it is not lost with the screen the user left.
    MainQueue::async(window, [window] {
        // With a QMainWindow the notice goes over its central widget, the screen then in place;
        // otherwise over the window itself.
        auto* frame = qobject_cast<QMainWindow*>(window);
        QWidget* screen = frame && frame->centralWidget() ? frame->centralWidget() : window;
        addAlertView(screen, AppConstants::Alerts::titles::notification, std::nullopt,
                     AppConstants::Alerts::descriptions::quizProgressNotSaved, true);
    });
}

bool isInWindow(const QWidget* screen)
{
    // The screen's own visibility, and that of every widget up to its window: a screen
    // hidden inside a window on display (the sign-in window after sign-in) is not in it. A
    // screen just put into a shown window counts before Qt shows it on the next pass.
    if (!screen || !screen->window()->isVisible())
        return false;
    // isHidden alone would also catch a child not yet shown; the explicit show/hide flag limits
    // the test to one hidden by hide(). The walk stops before the window, whose visibility is
    // already checked.
    for (const QWidget* widget = screen; widget && !widget->isWindow(); widget = widget->parentWidget())
        if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return false;
    return true;
}

} // namespace TessalineAlerts
