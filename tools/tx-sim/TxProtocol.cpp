/*
 * Implements the shared byte protocol. The frame and reply builders assemble bytes with octets and
 * bigEndian and then append a CRC-16 through withCheck. parseFrame finds the start byte, takes the
 * frame length from the opcode and checks the CRC over the same span the builders cover. The value
 * encoders and the reply readers convert between Version or serial numbers and register bytes. A
 * small Intel HEX writer and checker produce the firmware file and read back its version record.
 */
#include "TxProtocol.h"

#include <QRegularExpression>

namespace txproto {

namespace {

// Only the low 8 bits of each value are kept, so callers can pass expressions such as code >> 8
// without casting.
QByteArray octets(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes.append(char(quint8(value)));
    return bytes;
}

} // namespace

quint16 crc16(QByteArrayView bytes)
{
    // Each byte is folded into the high half and shifted out most significant bit first. An empty
    // view returns 0xFFFF unchanged.
    quint16 crc = 0xFFFF;
    for (const char byte : bytes) {
        crc ^= quint16(quint8(byte)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

QByteArray withCheck(QByteArray bytes, qsizetype from)
{
    // from skips a prefix: the start byte of a frame (1), or the whole reply header
    // (replyHeaderSize). parseFrame checks the same span.
    const quint16 crc = crc16(QByteArrayView(bytes).sliced(from));
    bytes.append(char(crc & 0xFF));
    bytes.append(char(crc >> 8));
    return bytes;
}

int registerWidth(Opcode opcode, quint32 address)
{
    // Any address not listed yields 0, including a flash address asked for with ReadRegister.
    if (opcode == Opcode::ReadRegister) {
        switch (address) {
        case reg::mainVersion:
        case reg::extVersion:
            return 4;
        case reg::upgradeResult:
            return 1;
        }
    } else if (opcode == Opcode::ReadFlash) {
        if (address == flash::modelNumber || address == flash::firmwareVersion)
            return 4;
    }
    return 0;
}

QByteArray bigEndian(quint32 value, int width)
{
    // The last byte is the least significant. For example, bigEndian(0x0A, 4) gives 00 00 00 0A.
    // With width 2, bytes above the low 16 bits are dropped.
    QByteArray bytes(width, '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xFF);
    return bytes;
}

quint32 fromBigEndian(const QByteArray& bytes)
{
    // With more than 4 bytes, the earlier ones are shifted out of the 32-bit value and only the
    // last four remain.
    quint32 value = 0;
    for (const char byte : bytes)
        value = (value << 8) | quint8(byte);
    return value;
}

QByteArray systemFrame(SystemCommand command)
{
    const auto code = quint16(command);
    // For example, DfuEntry 0x003A gives 55 01 00 3A followed by the CRC of 01 00 3A: 6 bytes,
    // which matches frameSize for System.
    return withCheck(octets({startByte, int(Opcode::System), code >> 8, code & 0xFF}), 1);
}

QByteArray readFrame(Opcode opcode, quint32 address, quint8 count)
{
    QByteArray frame = octets({startByte, int(opcode)});
    frame += bigEndian(address, 4);
    // Start, opcode, 4 address bytes, count and 2 check bytes make the 9 bytes that frameSize
    // expects.
    frame.append(char(count));
    return withCheck(frame, 1);
}

namespace {

int frameSize(quint8 opcode)
{
    // Each size is the whole frame, start byte and both check bytes included. For example, Unlock
    // is 1 + 1 + 8 key bytes + 2 = 12.
    switch (Opcode(opcode)) {
    case Opcode::System:
        return 6;
    case Opcode::ReadRegister:
    case Opcode::ReadFlash:
        return 9;
    case Opcode::Unlock:
        return 4 + 8;
    case Opcode::Hash:
        return 4 + hashSize;
    }
    return 0;
}

} // namespace

Parse parseFrame(QByteArrayView stream)
{
    Parse parse;
    const qsizetype start = stream.indexOf(char(startByte));
    if (start < 0) {
        // The kind stays Incomplete while all the noise is dropped.
        parse.consumed = stream.size();  // all noise
        return parse;
    }
    const QByteArrayView rest = stream.sliced(start);
    // A start byte alone at the end: only the noise before it is dropped, and the parser waits for
    // the opcode.
    if (rest.size() < 2) {
        parse.consumed = start;
        return parse;
    }
    const int size = frameSize(quint8(rest[1]));
    // Consuming the start byte and opcode lets the next call search again from the byte that
    // follows.
    if (size == 0) {
        parse.kind = Parse::Invalid;
        parse.error = Status::UnknownCommand;
        parse.consumed = start + 2;
        return parse;
    }
    // The frame has not fully arrived, so only the noise before it is consumed.
    if (rest.size() < size) {
        parse.consumed = start;
        return parse;
    }
    // consumed is set before the CRC check, so a frame with a bad check is dropped whole.
    parse.consumed = start + size;
    // The body runs from the opcode to the last payload byte: size - 3 bytes, or 01 hi lo for a
    // System frame.
    const QByteArrayView body = rest.sliced(1, size - 3);
    // Read low byte first, matching the order withCheck writes.
    const quint16 check = quint16(quint8(rest[size - 2]) | (quint8(rest[size - 1]) << 8));
    if (crc16(body) != check) {
        parse.kind = Parse::Invalid;
        parse.error = Status::BadCheck;
        return parse;
    }
    parse.kind = Parse::Complete;
    parse.frame.opcode = Opcode(quint8(body[0]));
    if (parse.frame.opcode == Opcode::System) {
        parse.frame.command = quint16((quint8(body[1]) << 8) | quint8(body[2]));
    } else if (parse.frame.opcode == Opcode::Unlock || parse.frame.opcode == Opcode::Hash) {
        // The body without its opcode: 8 key bytes for Unlock, 16 hash bytes for Hash.
        parse.frame.data = body.sliced(1).toByteArray();
    } else {
        // Read frames carry 4 big-endian address bytes, then the count at body[5].
        parse.frame.address = fromBigEndian(body.sliced(1, 4).toByteArray());
        parse.frame.count = quint8(body[5]);
    }
    return parse;
}

QByteArray unlockFrame(qint64 key)
{
    QByteArray bytes = octets({startByte, int(Opcode::Unlock)});
    // The key is written most significant byte first. The quint64 cast makes the shifts act on the
    // raw bits.
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes += char(quint8(quint64(key) >> shift));
    return withCheck(bytes, 1);
}

QByteArray hashFrame(const QByteArray& hash)
{
    return withCheck(octets({startByte, int(Opcode::Hash)}) + hash, 1);
}

qint64 unlockKey(quint32 serial, quint32 model, quint32 firmwareRegister)
{
    // Each operand is a widened quint32, so the key stays below 2^32 and the first four key bytes
    // in unlockFrame are 00.
    return qint64(serial) ^ qint64(model) ^ qint64(firmwareRegister);
}

QByteArray hashAnswer(const QByteArray& hash, quint32 serial)
{
    // The CRC covers the hash followed by the serial's 4 big-endian bytes. It is written high byte
    // first, the opposite of withCheck.
    const quint16 check = crc16(hash + bigEndian(serial, 4));
    return QByteArray(1, char(check >> 8)) + char(check & 0xFF);
}

QByteArray reply(Status status, const QByteArray& payload)
{
    // The length travels in one byte, so only its low 8 bits are kept.
    QByteArray bytes = octets({startByte, int(status), int(payload.size())});
    bytes += payload;
    return withCheck(bytes, replyHeaderSize);
}

QString Version::dotted() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

std::optional<Version> Version::fromDotted(const QString& text)
{
    // The pattern allows up to three digits per part, so "256" matches and is rejected by the
    // range check below. Surrounding spaces or text never match.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const Version version{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
    if (version.major > 255 || version.minor > 255 || version.patch > 255)
        return std::nullopt;
    return version;
}

QByteArray identityPayload(quint32 serial, const QByteArray& name)
{
    QByteArray payload(1, '\x01');
    payload += bigEndian(serial, 4);
    // left cuts the name to 8 bytes and leftJustified pads it with NULs, so the payload is always
    // 13 bytes.
    payload += name.left(nameSize).leftJustified(nameSize, '\0');
    return payload;
}

QByteArray mainVersionValue(const Version& version)
{
    // This register holds only the major number. Minor and patch live in extVersion.
    return bigEndian(quint32(version.major), 4);
}

QByteArray extVersionValue(const Version& version, bool loaded)
{
    if (!loaded)
        return QByteArray(4, '\0');
    // For version 2.4.1 this gives 01 04 01 00, and the firmware register gives 00 02 04 01.
    return octets({0x01, version.minor, version.patch, 0x00});
}

QByteArray firmwareVersionValue(const Version& version)
{
    return octets({0x00, version.major, version.minor, version.patch});
}

namespace {

std::optional<QByteArray> toBytes(const QList<int>& numbers)
{
    QByteArray bytes;
    for (const int number : numbers) {
        // Values outside 0-255 reject the whole list instead of being truncated.
        if (number < 0 || number > 255)
            return std::nullopt;
        bytes.append(char(number));
    }
    return bytes;
}

} // namespace

std::optional<Identity> readIdentity(const QList<int>& payload)
{
    const std::optional<QByteArray> bytes = toBytes(payload);
    if (!bytes || bytes->size() != identityPayloadSize || bytes->at(0) != '\x01')
        return std::nullopt;
    QByteArray name = bytes->mid(5, nameSize);
    // The name ends at the first NUL. Every remaining byte must be printable ASCII other than a
    // space, and an empty name passes.
    name.truncate(name.indexOf('\0') < 0 ? name.size() : name.indexOf('\0'));
    for (const char c : name)
        if (c < 0x21 || c > 0x7E)
            return std::nullopt;
    return Identity{fromBigEndian(bytes->mid(1, 4)), name};
}

std::optional<QByteArray> valueBeforeCheck(const QList<int>& valueAndCheck, int width)
{
    const std::optional<QByteArray> bytes = toBytes(valueAndCheck);
    // For width 4, exactly 6 bytes are needed, and the last two are dropped.
    if (!bytes || bytes->size() != width + replyCheckSize)
        return std::nullopt;
    return bytes->left(width);
}

std::optional<FlashValue> readFlashValue(const QList<int>& bytes)
{
    const std::optional<QByteArray> raw = toBytes(bytes);
    // 1 to 4 bytes are a bare value, and exactly 8 are an address plus a value. Empty lists and 5
    // to 7 bytes are rejected.
    if (!raw || raw->isEmpty() || (raw->size() > 4 && raw->size() != 8))
        return std::nullopt;
    if (raw->size() < 8)
        return FlashValue{std::nullopt, fromBigEndian(*raw)};
    return FlashValue{fromBigEndian(raw->left(4)), fromBigEndian(raw->mid(4))};
}

namespace {

QByteArray hexRecord(int type, quint16 address, const QByteArray& data)
{
    // The checksum is the two's complement of the byte sum, so the whole record sums to 0 mod 256.
    // For example, the end record comes out as ":00000001FF".
    QByteArray bytes = octets({int(data.size()), address >> 8, address & 0xFF, type}) + data;
    quint8 sum = 0;
    for (const char byte : bytes)
        sum = quint8(sum + quint8(byte));
    bytes += char(quint8(-sum));
    return ':' + bytes.toHex().toUpper() + '\n';
}

constexpr int kBodyRecords = 64;
constexpr int kRecordBytes = 16;

} // namespace

QByteArray firmwareHexFile(const Version& version)
{
    // The type 4 record sets the upper 16 address bits to 0x0800, so the data records below are
    // offsets inside that block.
    QByteArray file = hexRecord(4, 0, bigEndian(flash::firmwareVersion >> 16, 2));
    // A body that differs from version to version, so each file has its own digest.
    for (int record = 0; record < kBodyRecords; ++record) {
        QByteArray data;
        for (int i = 0; i < kRecordBytes; ++i)
            data += char(quint8(record * 31 + i * 7 + version.major * 5 + version.minor * 3 + version.patch));
        // The body covers offsets 0x0000 to 0x03FF, so it never overlaps the version record at
        // 0xF004.
        file += hexRecord(0, quint16(record * kRecordBytes), data);
    }
    file += hexRecord(0, quint16(flash::firmwareVersion & 0xFFFF), firmwareVersionValue(version));
    return file + hexRecord(1, 0, {});
}

std::optional<Version> firmwareHexVersion(const QByteArray& file)
{
    quint32 upper = 0;
    std::optional<Version> version;
    for (const QByteArray& raw : file.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // A colon plus whole bytes in hex always has an odd length, so an even length means a half
        // byte.
        if (!line.startsWith(':') || line.size() % 2 == 0)
            return std::nullopt;
        const QByteArray bytes = QByteArray::fromHex(line.mid(1));
        // The round-trip comparison catches characters that fromHex skips. At least count,
        // address, type and checksum must be present, and the length must match the count byte.
        if (bytes.toHex().toUpper() != line.mid(1).toUpper() || bytes.size() < 5 || bytes.size() != 5 + quint8(bytes[0]))
            return std::nullopt;
        quint8 sum = 0;
        for (const char byte : bytes)
            sum = quint8(sum + quint8(byte));
        if (sum != 0)
            return std::nullopt;
        const int type = quint8(bytes[3]);
        const QByteArray data = bytes.mid(4, quint8(bytes[0]));
        const quint32 address = upper << 16 | quint32(quint8(bytes[1]) << 8 | quint8(bytes[2]));
        // The end record returns whatever version has been seen so far, possibly none. Lines after
        // it are never read.
        if (type == 1)
            return version;
        if (type == 4 && data.size() == 2)
            upper = fromBigEndian(data);
        else if (type == 0 && address == flash::firmwareVersion && data.size() == 4 && data[0] == 0)
            version = Version{quint8(data[1]), quint8(data[2]), quint8(data[3])};
        else if (type != 0)
            return std::nullopt;
    }
    return std::nullopt;  // no end record: a file cut short
}

} // namespace txproto
