#pragma once

class QFrame;
class QLabel;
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
};
