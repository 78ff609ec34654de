#pragma once

#include <QString>

class QWidget;

// A run wrote the new firmware and could not read the transmitter back; the user has asked for
// it to be read again. The reading that comes next answers: when it shows the transmitter the
// run set out with on the version the run set out to bring, a sheet over the window says that the
// upgrade is confirmed. A reading that shows anything else says nothing here: the sidebar and the
// Upgrade page show what was read.
namespace WrittenRunConfirmation {

// Waits, for as long as `window` lasts, for the next reading of the transmitter to its version.
void awaitReading(QWidget* window);

// The sheet's words, with the version read.
QString confirmedText(const QString& version);
inline const QString kTitle = QStringLiteral("Upgrade Confirmed");

} // namespace WrittenRunConfirmation
