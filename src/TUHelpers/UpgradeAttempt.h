#pragma once

// Where an upgrade attempt stands towards the transmitter, for a request to end the app that
// comes while the attempt holds it (a TERM at the session's end, say). Until the run sends the
// transmitter a frame that changes it (the unlock is the first), ending the attempt costs
// nothing but a new start: it is stopped there, and nothing of it may reach the cloud's unlock
// call, the transmitter or the programmer afterwards. From that frame on, the attempt runs to
// its verdict: a transmitter left unlocked, in DFU mode or half written is what the wait is
// for. Each step checks the state before it sends anything on, so a reply already on its way
// when the attempt was stopped is dropped, whatever order the event loop delivers it in.
namespace UpgradeAttempt {

// A new attempt is being prepared (its checks, its download): nothing has reached the
// transmitter.
void begin();

// The run is about to send the transmitter its first frame that changes it. False, and the
// frame must not go, when the attempt was stopped before.
bool reachTransmitter();

// The request to end: true when the attempt is stopped by it (nothing had reached the
// transmitter), false when the attempt has reached the transmitter and must be let run.
bool stopBeforeTheTransmitter();

bool stopped();
bool reachedTransmitter();

} // namespace UpgradeAttempt
