/*
 * Holds the user's firmware record and the upgrade offer, and turns an offer reply into the stored
 * offer.
 */
#include "TUModels/FirmwareInformationRecords.h"

std::optional<StructUserFirmwareInfo> UserFirmwareInfo;
std::optional<StructOtwFirmwareInfoResult> OtwFirmwareInfo;

JsonCoding::Decoded<StructOtwFirmwareInfoResult> decodeOtwFirmwareInfoReply(const QByteArray& body)
{
    QByteArray rewritten = body;
    // Replaces every occurrence of these exact bytes. A null written with any other spacing passes
    // through unchanged.
    rewritten.replace("\"result\":null", "\"result\":[]");
    return JsonCoding::decode<StructOtwFirmwareInfoResult>(rewritten);
}

std::optional<JsonCoding::DecodingError> handleOtwFirmwareInfoReply(const QByteArray& body)
{
    return JsonCoding::store(decodeOtwFirmwareInfoReply(body), OtwFirmwareInfo);
}
