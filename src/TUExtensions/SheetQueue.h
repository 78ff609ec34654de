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

// As open(), for a notice that must never hold up what the window has to show: when any other
// sheet comes for the same window, the notice is closed (QDialog::done with Rejected), shown or
// still waiting, and the other sheet goes on.
void openGivingWay(QDialog* sheet);

// Closes `sheet` (QDialog::done with Rejected) because what the window shows has moved on, not
// because the user answered it: the focus stays where the window's own code puts it meanwhile,
// instead of going back to where it was before the sheets came.
void closeLeavingFocus(QDialog* sheet);

} // namespace SheetQueue
