#pragma once

class QDialog;

// A window shows one sheet at a time, the way the platform's sheets queue: a sheet opened
// while another is shown over the same window waits, in the order it came, until the one
// before it is dismissed. The sheet on show has the keyboard, so Return, Escape and typing
// reach it at once. When the last sheet has gone, the focus goes back to the control the user
// was on before the first one came, or, when that has gone, is hidden or disabled, to the
// default button of the page on show.
namespace SheetQueue {

// Opens `sheet` window-modal (QDialog::open) over its parent's window now, or once the sheets
// before it there have gone. A sheet destroyed while it waits is never shown. A sheet without
// a parent is its own window and opens at once.
void open(QDialog* sheet);

} // namespace SheetQueue
