#pragma once

#include "TxProtocol.h"

#include <QByteArray>
#include <QString>

namespace txsim {

// How the transmitter shapes its answers. Besides the whole replies (a 3-byte header, the
// payload, its CRC-16), the host must take every shorter form a transmitter may give.
enum class ReplyForm {
    Whole,
    DfuOneByte,          // the DFU entry answered with one byte
    HashFourBytes,       // the unlock answered without payload (5 bytes), the hash with its two bytes and two check bytes (4)
    RegisterThreeBytes,  // a flash register answered with the value's last byte and two check bytes
    CheckOfNothing,      // every reply's check bytes are the CRC-16 of no bytes (FF FF)
};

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
    int unloadedReadsLeft = 0;   // reads of the extended version register still to give zeros
    bool unlocked = false;       // the right key was sent since the last plug-in
    ReplyForm form = ReplyForm::Whole;

    // The reply to a frame; an unlock with the right key opens the transmitter for a hash.
    QByteArray answer(const txproto::Frame& frame);

    // Sets one value from its text form ("serial 4712", "firmware 2.4.1", ...; README.md).
    // An empty result on success, else why not.
    QString set(const QString& field, const QString& value);

    // "whole", "dfu-1", "hash-4", "register-3", "check-of-nothing".
    static std::optional<ReplyForm> formNamed(const QString& name);

private:
    QByteArray wholeAnswer(const txproto::Frame& frame);
    // A flash register's value as the host gets it in the current form, which is what its
    // unlock key is made of.
    quint32 answeredValue(quint32 value) const;
};

} // namespace txsim
