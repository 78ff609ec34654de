/*
 * Builds the table the storyboard uses to make screens by identifier. registerScenes pairs each
 * identifier with a factory that creates the screen under a given parent. The review, history and
 * help pages are created through ReviewHistoryHelpScenes by their identifier, and the
 * upgrade-check scenes are registered by their own registry. instantiateInitialController then
 * asks the storyboard for the login scene, so registerScenes has to have run first.
 */
#include "TUAppdelegate/SceneRegistry.h"

#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/Quiz/TessalineQuizViewController.h"
#include "TUControllers/ReviewHistoryHelp/ReviewHistoryHelpScenes.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUControllers/WindowShell/PlaceholderScreen.h"
#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"
#include "TUControllers/UpgradeCheck/UpgradeCheckScenes.h"
#include "TUControllers/Upgrade/TessalineCheckForUpgradesViewController.h"
#include "TUControllers/Upgrade/TessalineFirmwareUpgradeFailedAlertView.h"
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "TUControllers/WindowShell/TessalineListViewController.h"
#include "TUControllers/WindowShell/TessalineSplitViewController.h"
#include "platform/Storyboard.h"

#include <array>

namespace {

// Turns a screen class whose constructor takes only the parent into a storyboard factory. The
// lambda captures nothing, so one shape serves every such class, and the new screen has the given
// parent as its Qt parent.
template <class Screen>
Storyboard::Factory make()
{
    return [](QWidget* parent) -> QWidget* { return new Screen(parent); };
}

// The detail screens whose own subsystems come later: a titled page until then. The
// subsystem that builds a page replaces its registration.
struct PlaceholderScene
{
    const char* identifier;
    const char* title;
    const char* image;
};

// This table has no entries at present, so the placeholder loop in registerScenes registers
// nothing. Each entry added becomes a PlaceholderScreen with its title and image.
constexpr std::array<PlaceholderScene, 0> kPlaceholders{};

constexpr const char* kReviewHistoryHelpPages[] = {"reviewChangesViewController", "ViewHistoryController",
                                                   "HelpViewController"};

} // namespace

namespace SceneRegistry {

void registerScenes()
{
    // Every storyboard login window starts (viewDidLoad) as soon as it is on screen: the
    // screens its first frame does not show are built then.
    Storyboard::registerScene(QStringLiteral("LoginViewController"), [](QWidget* parent) -> QWidget* {
        return new TessalineLoginViewController(parent, TessalineLoginViewController::Screens::firstFrame);
    });
    Storyboard::registerScene(QStringLiteral("TessalineHomeScreenViewController"), make<TessalineHomeScreenViewController>());
    Storyboard::registerScene(QStringLiteral("TessalineSplitViewController"), make<TessalineSplitViewController>());
    Storyboard::registerScene(QStringLiteral("TessalineListViewController"), make<TessalineListViewController>());
    Storyboard::registerScene(QStringLiteral("TessalineCustomAlertView"), make<TessalineCustomAlertView>());
    for (const char* page : kReviewHistoryHelpPages) {
        const QString identifier = QString::fromLatin1(page);
        // The identifier is captured by copy, so each factory keeps its own page's identifier and
        // passes it on; one creator serves all three pages.
        Storyboard::registerScene(identifier, [identifier](QWidget* parent) {
            return ReviewHistoryHelpScenes::create(identifier, parent);
        });
    }
    Storyboard::registerScene(QStringLiteral("TessalineQuizViewController"), make<TessalineQuizViewController>());
    Storyboard::registerScene(QStringLiteral("TessalineCheckForUpgradesViewController"),
                              make<TessalineCheckForUpgradesViewController>());
    Storyboard::registerScene(QStringLiteral("TessalineFirmwareUpgradeFailedAlertView"),
                              make<TessalineFirmwareUpgradeFailedAlertView>());
    for (const PlaceholderScene& scene : kPlaceholders) {
        const QString identifier = QString::fromLatin1(scene.identifier);
        const QString title = QString::fromLatin1(scene.title);
        const QString image = QString::fromLatin1(scene.image);
        // Each text is converted once, at registration, and copied into the factory rather than
        // converted on every creation.
        Storyboard::registerScene(identifier, [identifier, title, image](QWidget* parent) -> QWidget* {
            auto* screen = new PlaceholderScreen(title, image, parent);
            screen->setObjectName(identifier);
            return screen;
        });
    }
    UpgradeCheckScenes::registerScenes();
}

KeyCaptureWindow* instantiateInitialController()
{
    // The window is made without a parent, so the caller owns it.
    auto* window = new KeyCaptureWindow;
    // This scene is looked up by the identifier registered above; if registerScenes has not run,
    // it has not been registered yet.
    window->setContentViewController(Storyboard::instantiate(QStringLiteral("LoginViewController")));
    return window;
}

} // namespace SceneRegistry
