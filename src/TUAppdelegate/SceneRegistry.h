#pragma once

class KeyCaptureWindow;

// Every scene of the storyboard, registered in one place above all screens, so that neither
// the storyboard nor one screen needs to know another screen's class.
namespace SceneRegistry {

// Registers every scene with the storyboard; calling it again changes nothing. The start-up
// calls it before the first window, and so do the tests.
void registerScenes();

// The application's one window with the login window as its content. The caller shows it
// and then runs the content's start-up (ScreenStartUpProtocol).
KeyCaptureWindow* instantiateInitialController();

} // namespace SceneRegistry
