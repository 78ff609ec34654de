#pragma once

// Implemented by a screen whose start-up runs after it has been put into the window (the login
// window: folder, configuration, catalogue). Whoever puts it there runs the start-up through
// this, without knowing the screen's class.
class ScreenStartUpProtocol
{
public:
    virtual ~ScreenStartUpProtocol() = default;
    virtual void viewDidLoad() = 0;
};
