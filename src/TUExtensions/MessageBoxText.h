#pragma once

#include <QString>

class QMessageBox;

// Qt 6.4 shows a message box's informative text in a label of its own that reads markup
// whatever the box's text format says: a file name such as "<b>x</b>&amp;.deb" would lose
// its tags and show "x&.deb", and a link in a cloud text would open on a click. Every box
// whose texts may carry what the cloud, a file or a program said sets them through here.
namespace MessageBoxText {

// The box's text and informative text, each shown as written.
void setPlain(QMessageBox* box, const QString& text, const QString& informativeText);

} // namespace MessageBoxText
