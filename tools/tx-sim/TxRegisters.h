#pragma once

#include "TxProtocol.h"

#include <QByteArray>
#include <QString>

namespace txsim {

// What the simulated transmitter knows about itself, and the reply it gives to each frame.
// The defaults are the simulated cloud account's transmitter.
struct TxRegisters
{
    quint32 serialNumber = 4711;
    QByteArray name = "TX4711";
    quint32 modelNumber = 301;
    txproto::Version firmware{2, 3, 9};
    quint8 upgradeResult = 0;
    bool versionsLoaded = true;  // false: the extended version register still reads zeros
    bool unlocked = false;       // the right key was sent since the last plug-in

    // The reply to a frame; an unlock with the right key opens the transmitter for a hash.
    QByteArray answer(const txproto::Frame& frame);

    // Sets one value from its text form ("serial 4712", "firmware 2.4.1", ...; README.md).
    // An empty result on success, else why not.
    QString set(const QString& field, const QString& value);
};

} // namespace txsim
