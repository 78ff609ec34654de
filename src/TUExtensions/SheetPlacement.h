#pragma once

class QDialog;

// A sheet sits over its window, centred across it and a third of the way down, and stays
// there while the window moves or changes its size, so it is never left outside a window
// made smaller.
namespace SheetPlacement {

// Places `sheet` now and each time it or its parent's window is shown, moved or resized.
void keepOverWindow(QDialog* sheet);

} // namespace SheetPlacement
