#pragma once

#include <QDialog>

// The application's alert sheet. Its screen is built with the window shell; the core
// needs only the sign-out reset that it carries.
class TessalineCustomAlertView : public QDialog
{
    Q_OBJECT
public:
    explicit TessalineCustomAlertView(QWidget* parent = nullptr);

    // Returns the process-wide state to its signed-out values. Called by the sheet's
    // "Log out" button only, so it completes before the next login window starts up.
    void resetGlobalVariables();
};
