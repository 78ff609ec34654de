#pragma once

#include "TUAppdelegate/Globals.h"
#include "TUModels/CallResult.h"

#include <QString>

// How the screens speak of what the reading of the transmitter waits for (g_txReadingWaitsFor,
// kept by the home screen): the words of the wait, and the message that refuses an action for
// a transmitter that is not active.
namespace TransmitterReadingWait {

// What a failed call of the reading leaves it waiting for, by the party its evidence names. A
// refusal of the app's own request is the cloud's answer, not the transmitter's doing; a call
// never sent is no evidence against the cloud, and the transmitter stays what is waited for.
TxReadingWait forFailure(const CallError& error, Carried carried);

// True for the waits on the cloud's side: the cloud not reached, or it answered with an error.
bool onTheCloud(TxReadingWait wait);

// "Waiting for the cloud..." or "Waiting for the transmitter...", or what the user must do when
// the cloud refused the sign-in or the account; empty while it waits for nothing.
QString text(TxReadingWait wait);

// The message code that tells of the wait when the cloud is what it waits for: 5000012 when it
// was not reached, the application's own codes for an error it answered, a refused sign-in or
// a refused account; none when the transmitter (or nothing) is waited for.
std::optional<QString> code(TxReadingWait wait);

// The catalogue code of a refusal for a transmitter that is not active. A transmitter on USB
// whose reading waits for the cloud, the network or the sign-in is not to blame: that party's
// code. Otherwise `transmitterCode`, the refusing screen's own words for a transmitter that is
// absent or silent.
QString notActiveCode(const QString& transmitterCode);

} // namespace TransmitterReadingWait
