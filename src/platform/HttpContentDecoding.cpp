#include "platform/HttpContentDecoding.h"

#include <zlib.h>

#include <cstring>

namespace HttpContentDecoding {

struct Decoder::Stream
{
    z_stream z{};
    ~Stream() { inflateEnd(&z); }
};

bool isIdentity(const QByteArray& contentEncoding)
{
    const QByteArray coding = contentEncoding.trimmed().toLower();
    return coding.isEmpty() || coding == "identity";
}

// windowBits as zlib reads them: 15 + 16 for a gzip wrapper, 15 for a zlib wrapper, -15 for
// a bare deflate stream.
Decoder::Decoder(const QByteArray& contentEncoding, QByteArray body)
    : m_coding(contentEncoding.trimmed().toLower()), m_body(std::move(body))
{
    if (m_coding == "gzip" || m_coding == "x-gzip") {
        begin(15 + 16);
    } else if (m_coding == "deflate") {
        // "deflate" means the zlib wrapper; some servers send the bare stream under that name.
        m_rawFallback = true;
        begin(15);
    } else {
        fail(QStringLiteral("the answer came with the content coding \"%1\", which was not asked for")
                 .arg(QString::fromLatin1(m_coding.left(40))));
    }
}

Decoder::~Decoder() = default;

bool Decoder::begin(int windowBits)
{
    m_stream = std::make_unique<Stream>();
    if (inflateInit2(&m_stream->z, windowBits) != Z_OK) {
        m_stream.reset();
        fail(QStringLiteral("the answer's %1 body could not be decompressed").arg(QString::fromLatin1(m_coding)));
        return false;
    }
    // zlib only reads its input; the const_cast spares a copy of a shared body.
    m_stream->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_body.constData()));
    m_stream->z.avail_in = static_cast<uInt>(m_body.size());
    m_pieces.clear();
    m_inflated = 0;
    return true;
}

Decoder::Step Decoder::fail(const QString& why)
{
    m_state = Step::Failed;
    m_why = why;
    m_pieces.clear();
    m_result.clear();
    m_stream.reset();
    return m_state;
}

Decoder::Step Decoder::step()
{
    if (m_state != Step::More)
        return m_state;
    return m_stream ? inflateStep() : joinStep();
}

Decoder::Step Decoder::inflateStep()
{
    z_stream& z = m_stream->z;
    QByteArray piece(kStepBytes, Qt::Uninitialized);
    z.next_out = reinterpret_cast<Bytef*>(piece.data());
    z.avail_out = static_cast<uInt>(piece.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    piece.truncate(kStepBytes - qsizetype(z.avail_out));
    m_inflated += piece.size();
    if (!piece.isEmpty())
        m_pieces.append(std::move(piece));

    if (m_inflated > kMaxDecodedBytes)
        return fail(QStringLiteral("the answer's %1 body grows past %2 bytes")
                        .arg(QString::fromLatin1(m_coding))
                        .arg(kMaxDecodedBytes));
    if (status == Z_STREAM_END && z.avail_in == 0) {
        m_stream.reset();
        m_body.clear();
        if (m_pieces.size() <= 1) {  // nothing to join
            m_result = m_pieces.isEmpty() ? QByteArray() : std::move(m_pieces.first());
            m_pieces.clear();
            m_state = Step::Done;
            return m_state;
        }
        m_result = QByteArray(m_inflated, Qt::Uninitialized);
        return Step::More;
    }
    // Z_OK with input left or room used up: more to come. Anything else is damaged or cut short.
    if (status == Z_OK && (z.avail_in != 0 || z.avail_out == 0))
        return Step::More;
    if (m_rawFallback) {
        m_rawFallback = false;
        return begin(-15) ? Step::More : m_state;
    }
    // Bytes after the end of the stream are not part of any answer the cloud writes.
    if (status == Z_STREAM_END)
        return fail(QStringLiteral("the answer's %1 body goes on past its end").arg(QString::fromLatin1(m_coding)));
    return fail(QStringLiteral("the answer's %1 body could not be decompressed").arg(QString::fromLatin1(m_coding)));
}

Decoder::Step Decoder::joinStep()
{
    QByteArray& piece = m_pieces[m_joined];
    std::memcpy(m_result.data() + m_joinedBytes, piece.constData(), size_t(piece.size()));
    m_joinedBytes += piece.size();
    piece = QByteArray();
    if (++m_joined < m_pieces.size())
        return Step::More;
    m_pieces.clear();
    m_state = Step::Done;
    return m_state;
}

QByteArray Decoder::takeResult()
{
    return std::exchange(m_result, {});
}

} // namespace HttpContentDecoding
