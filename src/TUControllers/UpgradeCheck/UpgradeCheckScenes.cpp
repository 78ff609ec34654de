/*
 * Registers the upgrade check's five screens with the storyboard, each under a string identifier
 * tied to a factory. The factory builds a new screen as a child of whatever parent the storyboard
 * passes in. Callers that instantiate by name must use the same strings.
 */
#include "TUControllers/UpgradeCheck/UpgradeCheckScenes.h"

#include "TUControllers/UpgradeCheck/StaticHelpScreens.h"
#include "TUControllers/UpgradeCheck/TessalineQuizAlertView.h"
#include "TUControllers/UpgradeCheck/TessalineWelcomeScreen.h"
#include "platform/Storyboard.h"

namespace {

template <class Screen>
Storyboard::Factory make()
{
    // Each call builds a fresh screen, so every instantiation gives a separate widget, never a
    // shared one.
    return [](QWidget* parent) -> QWidget* { return new Screen(parent); };
}

} // namespace

namespace UpgradeCheckScenes {

void registerScenes()
{
    Storyboard::registerScene(QStringLiteral("TessalineWelcomeScreen"), make<TessalineWelcomeScreen>());
    Storyboard::registerScene(QStringLiteral("TessalineQuizAlertView"), make<TessalineQuizAlertView>());
    // The identifiers are exact lookup keys: a caller's string must match character for character,
    // spelling included.
    Storyboard::registerScene(QStringLiteral("TesalineFindTxSerialViewController"),
                              make<TesalineFindTxSerialViewController>());
    Storyboard::registerScene(QStringLiteral("TessalineInsertionDateViewController"),
                              make<TessalineInsertionDateViewController>());
    Storyboard::registerScene(QStringLiteral("TesalineFindSensorSerialNumberViewController"),
                              make<TesalineFindSensorSerialNumberViewController>());
}

} // namespace UpgradeCheckScenes
