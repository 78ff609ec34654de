#include "platform/HttpContentDecoding.h"

#include <zlib.h>

namespace {

// windowBits as zlib reads them: 15 + 16 for a gzip wrapper, 15 for a zlib wrapper, -15 for
// a bare deflate stream.
std::optional<QByteArray> inflateWith(int windowBits, const QByteArray& body)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    stream.avail_in = static_cast<uInt>(body.size());
    QByteArray out;
    char chunk[16 * 1024];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        if (out.size() > HttpContentDecoding::kMaxDecodedBytes) {
            status = Z_MEM_ERROR;
            break;
        }
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            status = Z_BUF_ERROR;  // the stream stops before its end
    }
    inflateEnd(&stream);
    // Bytes after the end of the stream are not part of any answer the cloud writes.
    if (status != Z_STREAM_END || stream.avail_in != 0)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<QByteArray> HttpContentDecoding::decode(const QByteArray& contentEncoding, const QByteArray& body,
                                                      QString* why)
{
    const QByteArray coding = contentEncoding.trimmed().toLower();
    if (coding.isEmpty() || coding == "identity")
        return body;
    std::optional<QByteArray> decoded;
    if (coding == "gzip" || coding == "x-gzip") {
        decoded = inflateWith(15 + 16, body);
    } else if (coding == "deflate") {
        // "deflate" means the zlib wrapper; some servers send the bare stream under that name.
        decoded = inflateWith(15, body);
        if (!decoded)
            decoded = inflateWith(-15, body);
    } else {
        if (why)
            *why = QStringLiteral("the answer came with the content coding \"%1\", which was not asked for")
                       .arg(QString::fromLatin1(coding.left(40)));
        return std::nullopt;
    }
    if (!decoded && why)
        *why = QStringLiteral("the answer's %1 body could not be decompressed").arg(QString::fromLatin1(coding));
    return decoded;
}
