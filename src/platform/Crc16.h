#pragma once

#include <QByteArray>
#include <QByteArrayView>

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial value 0xFFFF, no reflection, no final XOR.
quint16 crc16CcittFalse(QByteArrayView bytes);

// A fixed serial frame: 0x55, the payload, then the CRC of the payload, low byte first.
QByteArray makeFixedFrame(QByteArrayView payload);
