/*
 * Builds a new screen for an identifier, owned by `parent` when one is given. The fixed
 * identifiers are checked first. After them, ReviewHistoryHelpScenes gets its turn, then the
 * placeholder table. Any other identifier yields nullptr. The initial controller is a new,
 * unparented KeyCaptureWindow showing the login screen.
 */
#include "platform/Storyboard.h"

#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/ReviewHistoryHelp/ReviewHistoryHelpScenes.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUControllers/WindowShell/PlaceholderScreen.h"
#include "TUControllers/WindowShell/ShellHomeScreen.h"
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "TUControllers/WindowShell/TessalineListViewController.h"
#include "TUControllers/WindowShell/TessalineSplitViewController.h"

#include <QWidget>

namespace {

// The detail screens whose own subsystems come later: a titled page until then.
struct PlaceholderScene
{
    // The identifier instantiate() matches, exactly.
    const char* identifier;
    // Page title and image name, handed to PlaceholderScreen.
    const char* title;
    const char* image;
};

constexpr PlaceholderScene kPlaceholders[] = {
    {"TessalineWelcomeScreen", "Upgrade", "sidebar_upgrade"},
};

} // namespace

QWidget* Storyboard::instantiate(const QString& identifier, QWidget* parent)
{
    if (identifier == u"LoginViewController")
        return new TessalineLoginViewController(parent);
    if (identifier == u"TessalineHomeScreenViewController")
        return new ShellHomeScreen(parent);
    if (identifier == u"TessalineSplitViewController")
        return new TessalineSplitViewController(parent);
    if (identifier == u"TessalineListViewController")
        return new TessalineListViewController(parent);
    if (identifier == u"TessalineCustomAlertView")
        return new TessalineCustomAlertView(parent);
    // A null result means the identifier is not one of its scenes, so the search goes on.
    if (QWidget* page = ReviewHistoryHelpScenes::create(identifier, parent))
        return page;
    for (const PlaceholderScene& scene : kPlaceholders) {
        if (identifier == QLatin1String(scene.identifier)) {
            auto* screen = new PlaceholderScreen(QString::fromLatin1(scene.title), QString::fromLatin1(scene.image), parent);
            // Named after its identifier, so it can be found by object name.
            screen->setObjectName(identifier);
            return screen;
        }
    }
    // Unknown identifiers build nothing; callers must check for nullptr.
    return nullptr;
}

KeyCaptureWindow* Storyboard::instantiateInitialController()
{
    // No parent, so the caller owns the window.
    auto* window = new KeyCaptureWindow;
    window->setContentViewController(instantiate(QStringLiteral("LoginViewController")));
    return window;
}
