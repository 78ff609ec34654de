/*
 * Computes a bitwise CRC-16 with the most significant bit first, and wraps a payload into a frame
 * of a start byte, the payload and its CRC.
 */
#include "platform/Crc16.h"

quint16 crc16CcittFalse(QByteArrayView bytes)
{
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= quint16(quint8(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

QByteArray makeFixedFrame(QByteArrayView payload)
{
    QByteArray frame;
    frame.append(char(0x55));
    frame.append(payload);
    const quint16 crc = crc16CcittFalse(payload);
    // Example: a CRC of 0x1234 is appended as 0x34, then 0x12.
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}
