#include "TUControllers/WindowShell/TessalineCustomAlertView.h"

TessalineCustomAlertView::TessalineCustomAlertView(QWidget* parent)
    : QDialog(parent)
{
}
