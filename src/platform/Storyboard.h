#pragma once

#include <QString>

#include <functional>

class QWidget;

// The storyboard "Main": builds the application's screens by identifier, each one new.
// It knows no screen itself: the application registers every scene's factory at start-up
// (TUAppdelegate/SceneRegistry). Sheets are window-modal dialogs, opened by their presenter
// with open(). Registration and instantiation belong to the GUI thread.
class Storyboard
{
public:
    // Builds a new screen owned by `parent` (which may be nullptr).
    using Factory = std::function<QWidget*(QWidget* parent)>;

    // Makes `identifier` build its screens with `factory`, replacing an earlier registration.
    static void registerScene(const QString& identifier, Factory factory);

    // The screen with this identifier, owned by `parent` when one is given; nullptr for an
    // identifier nobody registered.
    static QWidget* instantiate(const QString& identifier, QWidget* parent = nullptr);
};
