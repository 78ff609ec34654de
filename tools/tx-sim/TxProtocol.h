#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// The byte protocol between the host and the simulated transmitter, shared by tx-sim
// (which parses frames and builds replies) and cloud-sim (which builds frames and reads
// replies), so the two cannot drift apart. README.md beside this file describes it.
namespace txproto {

constexpr quint8 startByte = 0x55;

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial value 0xFFFF, no reflection, no final XOR.
quint16 crc16(QByteArrayView bytes);
// bytes followed by their CRC-16, low byte first.
QByteArray withCheck(QByteArray bytes, qsizetype from = 0);

enum class Opcode : quint8 {
    System = 0x01,        // two command bytes follow: 55 01 hi lo crc crc
    ReadRegister = 0x10,  // 55 10 a3 a2 a1 a0 count crc crc; reply payload: the value
    ReadFlash = 0x11,     // same layout; reply payload: the address, then the value
    Unlock = 0x20,        // 55 20 k7..k0 crc crc: the unlock key, big-endian; reply payload 01
    Hash = 0x30,          // 55 30 h0..h15 crc crc: the cloud's hash; reply payload: the 2-byte answer
};

enum class SystemCommand : quint16 {
    TransmitterInfo = 0x0001,
    DfuEntry = 0x003A,
};

enum class Status : quint8 {
    Ok = 0x00,
    BadCheck = 0x01,
    UnknownCommand = 0x02,
    UnknownAddress = 0x03,
    BadLength = 0x04,
    WrongKey = 0x05,  // the unlock key does not open this transmitter
    Locked = 0x06,    // the hash was sent before an unlock
};

// Register addresses. Registers are read whole: the count must equal the width.
namespace reg {
constexpr quint32 mainVersion = 0x0000000A;    // 4 bytes: major, big-endian
constexpr quint32 extVersion = 0x000000A2;     // 4 bytes: 01 (loaded), minor, patch, 00; all 00 while not loaded
constexpr quint32 upgradeResult = 0x00000488;  // 1 byte: 0 = the last upgrade succeeded
} // namespace reg
namespace flash {
constexpr quint32 modelNumber = 0x0800F000;      // 4 bytes, big-endian
constexpr quint32 firmwareVersion = 0x0800F004;  // 4 bytes: 00, major, minor, patch
} // namespace flash
int registerWidth(Opcode opcode, quint32 address);  // 0 when there is no such register

constexpr int identityPayloadSize = 13;  // 01, serial (4 bytes, big-endian), name (8 bytes, NUL-padded)
constexpr int nameSize = 8;

struct Frame
{
    Opcode opcode = Opcode::System;
    quint16 command = 0;  // System frames
    quint32 address = 0;  // register reads
    quint8 count = 0;
    QByteArray data;      // Unlock: the 8 key bytes; Hash: the 16 hash bytes
};

QByteArray systemFrame(SystemCommand command);
QByteArray readFrame(Opcode opcode, quint32 address, quint8 count);
constexpr int hashSize = 16;
QByteArray unlockFrame(qint64 key);
QByteArray hashFrame(const QByteArray& hash);  // hashSize bytes

// The key that opens a transmitter: its serial, model number and firmware-version register
// (as one number), exclusive-or'ed, as the app makes it from the cloud's readings.
qint64 unlockKey(quint32 serial, quint32 model, quint32 firmwareRegister);
// What an unlocked transmitter answers to a hash: two bytes the cloud can check, which only
// the transmitter with that serial gives.
QByteArray hashAnswer(const QByteArray& hash, quint32 serial);

// The first frame at the front of a byte stream. Bytes before a start byte are noise and
// are consumed with it.
struct Parse
{
    enum Kind { Incomplete, Complete, Invalid } kind = Incomplete;
    Frame frame;          // Complete
    Status error{};       // Invalid: BadCheck or UnknownCommand
    qsizetype consumed = 0;
};
Parse parseFrame(QByteArrayView stream);

// 55, status, payload length, payload, CRC-16 of the payload, low byte first.
QByteArray reply(Status status, const QByteArray& payload = {});
constexpr int replyHeaderSize = 3;
constexpr int replyCheckSize = 2;

// Register values as the transmitter holds them.
struct Version
{
    int major = 0, minor = 0, patch = 0;  // each 0-255
    QString dotted() const;
    static std::optional<Version> fromDotted(const QString& text);
};
QByteArray identityPayload(quint32 serial, const QByteArray& name);
QByteArray bigEndian(quint32 value, int width);
QByteArray mainVersionValue(const Version& version);
QByteArray extVersionValue(const Version& version, bool loaded);
QByteArray firmwareVersionValue(const Version& version);

// The simulated firmware file (the cloud serves it, programmer-sim writes it): Intel HEX whose
// record at flash::firmwareVersion holds the version register the transmitter reads back.
QByteArray firmwareHexFile(const Version& version);
// The version a firmware file carries; none unless it is well-formed Intel HEX (every record's
// checksum right, an end record) with that record.
std::optional<Version> firmwareHexVersion(const QByteArray& file);

// Reading what the host forwards of a reply (the cloud's side).
struct Identity
{
    quint32 serial = 0;
    QByteArray name;
};
std::optional<Identity> readIdentity(const QList<int>& payload);
// The value bytes of a register read followed by the reply's two trailing bytes, which are
// not read (nothing says what a transmitter's check bytes cover); nullopt when the length is
// wrong.
std::optional<QByteArray> valueBeforeCheck(const QList<int>& valueAndCheck, int width);
// What a flash read hands on: 4 address bytes and 4 value bytes, or, from a transmitter that
// answers briefly, 1 to 4 value bytes alone.
struct FlashValue
{
    std::optional<quint32> address;
    quint32 value = 0;
};
std::optional<FlashValue> readFlashValue(const QList<int>& bytes);
quint32 fromBigEndian(const QByteArray& bytes);

} // namespace txproto
