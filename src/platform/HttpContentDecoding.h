#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// The body of an answer whose request named its own "Accept-Encoding": Qt leaves such a body
// as it came, so the session undoes the content coding here. Only the codings the app asks
// for are read; anything else, a damaged stream or one that would grow past kMaxDecodedBytes
// fails with a reason.
namespace HttpContentDecoding {

constexpr qsizetype kMaxDecodedBytes = 64 * 1024 * 1024;
// The most one step writes. A few kilobytes of gzip can inflate to the whole bound, which
// takes seconds in one go; in steps of this size the thread's event loop turns in between.
// The output is kept in pieces of this size and joined a piece a step at the end, as growing
// one array would copy all of it again at every doubling, a step that grows with the body.
constexpr qsizetype kStepBytes = 256 * 1024;

// An empty coding or "identity" leaves the body as it is.
bool isIdentity(const QByteArray& contentEncoding);
// Why an answer in a coding its request did not ask for fails.
QString notAskedFor(const QByteArray& contentEncoding);

// Undoes one body's content coding a step at a time: the caller runs step() (from its event
// loop, one call per turn) until it answers Done or Failed. The coded bytes may come whole to
// the constructor, or as they arrive: feed() each part once wantsInput() says the parts before
// have been read, and endOfInput() after the last, so that no more than one part of the coded
// body is held beside what it decodes to.
class Decoder
{
public:
    enum class Step { More, Done, Failed };

    // contentEncoding is the answer's "Content-Encoding" value, not an identity one.
    explicit Decoder(const QByteArray& contentEncoding);
    Decoder(const QByteArray& contentEncoding, QByteArray body);  // the whole body, its end included
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // True when every byte fed so far has been read and more may come: step() then has
    // nothing to do until feed() or endOfInput().
    bool wantsInput() const;
    void feed(QByteArray part);
    void endOfInput();

    Step step();                    // writes at most kStepBytes, inflated or joined
    QByteArray takeResult();        // the decoded body, once step() said Done
    QString why() const { return m_why; }  // once step() said Failed

private:
    struct Stream;
    bool begin(int windowBits);
    void dropReadPart();
    bool nextPart();
    Step inflateStep();
    Step streamEnded();
    Step joinStep();
    Step fail(const QString& why);

    QByteArray m_coding;
    QList<QByteArray> m_parts;   // fed and not yet read through; the first may be being read
    bool m_reading = false;      // the stream reads the first of m_parts
    QList<QByteArray> m_fed;     // every part fed, while a bare stream may still be tried instead
    bool m_inputEnded = false;
    QList<QByteArray> m_pieces;  // inflated, in order; emptied as they are joined
    qsizetype m_inflated = 0;
    QByteArray m_result;
    qsizetype m_joined = 0;      // pieces joined into m_result so far, and their bytes
    qsizetype m_joinedBytes = 0;
    bool m_joining = false;
    std::unique_ptr<Stream> m_stream;  // none once the stream has ended
    bool m_rawFallback = false;  // "deflate" may be sent as a bare stream
    Step m_state = Step::More;
    QString m_why;
};

} // namespace HttpContentDecoding
