#pragma once

// The end-to-end tests drive the real executable the way a user does, through its widgets,
// and move its time. A build with tests (never the release build) listens, when the
// environment names a socket in TESSALINE_TEST_DRIVER, on that local socket (owner only) for
// one request per line, a JSON object, and answers each with one JSON line:
//
//   {"op":"state","name":"<objectName>"}        visible, enabled, class, text, checked, rows
//   {"op":"selectRow","name":"...","text":"..."} chooses the row of an item view showing text
//   {"op":"triggerMenu","name":"...","text":"..."} picks an entry of a button's drop-down menu
//   {"op":"click","name":"<objectName>"}        clicks a visible, enabled button
//   {"op":"clickText","text":"<button text>"}   clicks the one visible button of that accessible
//                                               name, else of that text
//   {"op":"setText","name":"...","text":"..."}  types into a line edit or text edit
//   {"op":"visibleTexts"}                        every visible label's and button's text
//   {"op":"visibleButtons"}                      every visible button: text, accessible name,
//                                               enabled, checked
//   {"op":"advance","ms":N}                     moves the app clock (manual time only); answers
//                                               with the requests in flight and programs running
//   {"op":"grab","path":"<png>"}                saves the active window as an image
//   {"op":"heapInUse"}                          the bytes the app's allocations hold now
//   {"op":"reachability","reachable":B}        the network as the platform would report it:
//                                               up or down (null: the platform's report again)
//   {"op":"key","key":"Tab"} / {"op":"key","text":"..."}  a key, or typed text, to the window
//                                               that has the keyboard, as the platform sends it
//   {"op":"focus","shown":B}                    the focused control: name, accessible name, text,
//                                               checked; with shown, whether its focus shows
//   {"op":"windowCheck","step":"..."}           what is wrong with what the window and its
//                                               sheets show ("faults", one line each;
//                                               tests/support/WindowCheck.h), its controls
//                                               without a name ("unnamed") and the controls
//                                               Tab visits, in order, with their places
//
// An answer is {"ok":true,...} or {"ok":false,"error":"..."}. TESSALINE_TEST_CLOCK=manual
// starts the app in manual time, so that its ticks and watchdogs move only when told.
namespace TestDriver {
// Called once by main() before the first window; does nothing unless both the build and the
// environment ask for it.
void startFromEnvironment();
} // namespace TestDriver
