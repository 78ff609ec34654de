#pragma once

#include "TUModels/AlertInfo.h"
#include "TUModels/StructTuaMessage.h"
#include "TUExtensions/ShellPalette.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The presenters through which every screen raises its messages. Each makes a new alert
// sheet, fills it with fixed colours and titles around the caller's texts, and opens it
// window-modal over the calling screen. A presenter that cannot make its sheet shows
// nothing. The screen is the first argument: these are what every screen can do.

// A message with one "Close" button.
void addAlertView(QWidget* screen, const QString& headerPrimaryText, const std::optional<QString>& headerSecondaryText,
                  const QString& message, std::optional<bool> isHeaderSecondaryHidden);

// A question. The screen becomes the sheet's delegate when it is a
// ChildViewControllerDelegate. Shown only while the screen is in a visible window, so when
// two screens answer one event this way, only the one on display asks.
void addLogoutAlertView(QWidget* screen, const QString& headerPrimaryText,
                        const std::optional<QString>& headerSecondaryText, const QString& message,
                        std::optional<bool> isHeaderSecondaryHidden, std::optional<bool> isSecondaryButtonHidden,
                        std::optional<AlertInfo::TextAlignment> textAlignment = AlertInfo::TextAlignment::left,
                        const QString& firstButtonText = QStringLiteral("Close"),
                        const QString& secondButtonText = QStringLiteral("Close"),
                        std::optional<QColor> buttonColor = ShellPalette::named(QStringLiteral("blue")));

// As addLogoutAlertView, but always shown; its " Close " button leads back to the welcome pane.
void addGoToWelcomeView(QWidget* screen, const QString& headerPrimaryText,
                        const std::optional<QString>& headerSecondaryText, const QString& message,
                        std::optional<bool> isHeaderSecondaryHidden, std::optional<bool> isSecondaryButtonHidden,
                        std::optional<AlertInfo::TextAlignment> textAlignment = AlertInfo::TextAlignment::left,
                        const QString& firstButtonText = QStringLiteral("Close"),
                        const QString& secondButtonText = QStringLiteral("Close"),
                        std::optional<QColor> buttonColor = ShellPalette::named(QStringLiteral("blue")));

// As addAlertView with a "Retry" button (which only closes the sheet).
void addAlertViewRetry(QWidget* screen, const QString& headerPrimaryText,
                       const std::optional<QString>& headerSecondaryText, const QString& message,
                       std::optional<bool> isHeaderSecondaryHidden);

// A warning box with one "Close" button; `completion` gets true when that button closed it.
void showAlertCloseAndGoToWelcomeView(QWidget* screen, const QString& key, const QString& header,
                                      const QString& body, std::function<void(bool)> completion);

// The close button of the screen's window follows the upgrade: refused while an upgrade was in
// progress at the call, allowed otherwise. The state at the call decides; the window takes it
// on the next pass of the event loop.
void showWindowCloseRedCircleBasedOnUpgradeProgressStatus(QWidget* screen);

namespace TessalineAlerts {

// The window property the window's close policy reads: false while its close button is refused.
inline constexpr char kCloseButtonEnabledProperty[] = "closeButtonEnabled";
// As showWindowCloseRedCircleBasedOnUpgradeProgressStatus, with the state given.
void setWindowCloseButtonEnabled(QWidget* screen, bool enabled);

// An upgrade holds the application: a run is in progress, the window of `screen` refuses its
// close button for a run, or the programmer tool writes a transmitter (a write may outlive its
// run). Ending the application or signing out now could leave the transmitter half written.
bool upgradeHoldsTheApplication(const QWidget* screen);

// Refuses `action` ("Window close", "Close", "Sign-out") while an upgrade holds the
// application: logs it, and tells the user why and until when in a sheet over the window of
// `screen` with one "OK". The window shows one such sheet however often the user asks. It never
// holds up or covers what the run shows: it gives way to any other sheet of the window, and
// closes itself when the run gives the menu back, just before the run shows how it ended.
void refuseWhileUpgrading(QWidget* screen, const QString& action);

// After a sign-out that promised the quiz progress would be saved, when the cloud did not
// confirm it: tells the user so, and what the next quiz shows, in a sheet over the screen
// `window` shows once the sign-out has put the sign-in form there.
void tellQuizProgressNotSaved(QWidget* window);

// The catalogue entry whose code equals `code` exactly, as GlobalManager::catalogueEntry finds it.
std::optional<StructTuaMessage> catalogueMessage(const QString& code);

// Shows the catalogue text of `code` headed "Notification" in a short-header sheet and
// writes the entry's developer text to the log. False when no text could be found.
bool showCatalogueMessage(QWidget* screen, const QString& code);

// A screen is in a window while it is shown there: it, and everything up to its window, visible.
bool isInWindow(const QWidget* screen);

} // namespace TessalineAlerts
