#pragma once

class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QString;
class QVBoxLayout;
class QWidget;

// The frame every alert sheet shares: a header band of `headerHeight` with a title over a
// subtitle, both centred in its height, and below it the body with the message. The sheet
// colours them and adds its own buttons to `body`.
struct AlertSheetFrame
{
    QFrame* header = nullptr;
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
    QVBoxLayout* body = nullptr;
    QLabel* message = nullptr;

    static AlertSheetFrame build(QWidget* sheet, int headerHeight);

    // Once the sheet is filled: `byDefault` answers Return and has the focus, the window is
    // titled `title` (the application's name when empty) and the sheet is as tall as its
    // wrapped texts need at `width`.
    static void finish(QDialog* sheet, QPushButton* byDefault, const QString& title, int width);
};
