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

QString notAskedFor(const QByteArray& contentEncoding)
{
    return QStringLiteral("the answer came with the content coding \"%1\", which was not asked for")
        .arg(QString::fromLatin1(contentEncoding.trimmed().toLower().left(40)));
}

// windowBits as zlib reads them: 15 + 16 for a gzip wrapper, 15 for a zlib wrapper, -15 for
// a bare deflate stream.
Decoder::Decoder(const QByteArray& contentEncoding) : m_coding(contentEncoding.trimmed().toLower())
{
    if (m_coding == "gzip" || m_coding == "x-gzip") {
        begin(15 + 16);
    } else if (m_coding == "deflate") {
        // "deflate" means the zlib wrapper; some servers send the bare stream under that name.
        m_rawFallback = true;
        begin(15);
    } else {
        fail(notAskedFor(m_coding));
    }
}

Decoder::Decoder(const QByteArray& contentEncoding, QByteArray body) : Decoder(contentEncoding)
{
    feed(std::move(body));
    endOfInput();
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
    m_reading = false;
    m_pieces.clear();
    m_inflated = 0;
    return true;
}

bool Decoder::wantsInput() const
{
    if (m_state != Step::More || m_inputEnded || m_joining)
        return false;
    const qsizetype unread = m_parts.size() - (m_reading ? 1 : 0);
    return unread == 0 && (!m_stream || m_stream->z.avail_in == 0);
}

void Decoder::feed(QByteArray part)
{
    if (m_state != Step::More || part.isEmpty())
        return;
    if (m_rawFallback)
        m_fed.append(part);  // shared, not copied
    m_parts.append(std::move(part));
}

void Decoder::endOfInput()
{
    m_inputEnded = true;
}

void Decoder::dropReadPart()
{
    if (m_reading)
        m_parts.removeFirst();
    m_reading = false;
}

// Lets go of the part the stream has read and points it at the next; false when none waits.
bool Decoder::nextPart()
{
    dropReadPart();
    if (m_parts.isEmpty())
        return false;
    // zlib only reads its input; the const_cast spares a copy of a shared part.
    const QByteArray& part = m_parts.first();
    m_stream->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.constData()));
    m_stream->z.avail_in = static_cast<uInt>(part.size());
    m_reading = true;
    return true;
}

Decoder::Step Decoder::fail(const QString& why)
{
    m_state = Step::Failed;
    m_why = why;
    m_parts.clear();
    m_fed.clear();
    m_pieces.clear();
    m_result.clear();
    m_stream.reset();
    return m_state;
}

Decoder::Step Decoder::step()
{
    if (m_state != Step::More)
        return m_state;
    if (m_joining)
        return joinStep();
    if (!m_stream)
        return streamEnded();
    if (m_stream->z.avail_in == 0 && !nextPart() && !m_inputEnded)
        return Step::More;  // waits for the next part
    return inflateStep();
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
        dropReadPart();  // any part after it goes on past the end
        m_fed.clear();
        m_rawFallback = false;
        return streamEnded();
    }
    // Z_OK: more to come, from the part being read or from the next one. What the stream has
    // written shows its wrapper was right, so the parts kept for a second try go.
    if (status == Z_OK) {
        if (m_rawFallback && m_inflated > 0) {
            m_rawFallback = false;
            m_fed.clear();
        }
        return Step::More;
    }
    // Anything else is damaged, or cut short: no part left and none to come.
    if (m_rawFallback) {
        m_rawFallback = false;
        QList<QByteArray> again = std::exchange(m_fed, {});
        if (!begin(-15))
            return m_state;
        m_parts = std::move(again);
        return Step::More;
    }
    // Bytes after the end of the stream are not part of any answer the cloud writes.
    if (status == Z_STREAM_END)
        return fail(QStringLiteral("the answer's %1 body goes on past its end").arg(QString::fromLatin1(m_coding)));
    return fail(QStringLiteral("the answer's %1 body could not be decompressed").arg(QString::fromLatin1(m_coding)));
}

// The stream has ended. Nothing may follow it; once the input has ended too, the pieces are
// joined.
Decoder::Step Decoder::streamEnded()
{
    if (!m_parts.isEmpty())
        return fail(QStringLiteral("the answer's %1 body goes on past its end").arg(QString::fromLatin1(m_coding)));
    if (!m_inputEnded)
        return Step::More;  // waits to learn that nothing follows
    if (m_pieces.size() <= 1) {  // nothing to join
        m_result = m_pieces.isEmpty() ? QByteArray() : std::move(m_pieces.first());
        m_pieces.clear();
        m_state = Step::Done;
        return m_state;
    }
    m_result = QByteArray(m_inflated, Qt::Uninitialized);
    m_joining = true;
    return Step::More;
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
