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
// never sent is the configuration's (no usable address), evidence against neither.
TxReadingWait forFailure(const CallError& error, Carried carried);

// "Waiting for the cloud...", "Waiting for the network..." or "Waiting for the transmitter...",
// "Cloud error: trying again..." when the cloud answered with an error of its own, or what the
// user can do when the cloud refused the sign-in, the account or the app's request,
// when no cloud address is configured, or when nothing shows who kept the transmitter from
// being read; empty while it waits for nothing.
QString text(TxReadingWait wait);

// The message code that tells of the wait when a party other than the transmitter is what it
// waits for: 5000025 without a network, 5000012 when the cloud was not reached, the
// application's own codes for an error it answered, a refused sign-in, a refused account, a call
// never sent, a refused request, and a transmitter not read with no one to name; none when the
// transmitter (or nothing) is waited for.
std::optional<QString> code(TxReadingWait wait);

// The catalogue code of a refusal for a transmitter that is not active. A transmitter on USB
// whose reading waits for another party (the network, the cloud, the sign-in, the account, the
// configuration, a refused request) is not to blame: that party's code; one whose reading ended
// with nobody to name, 7000046. Otherwise `transmitterCode`, the refusing screen's own words for a
// transmitter that is absent or silent.
QString notActiveCode(const QString& transmitterCode);

} // namespace TransmitterReadingWait
