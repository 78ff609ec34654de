// A gzip answer that inflates to tens of megabytes: decoded a bounded step at a time, refused
// past the bound, and never holding the GUI thread for the whole of it.
#include "CloudSimFixture.h"

#include "platform/HttpContentDecoding.h"
#include "platform/HttpSession.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <zlib.h>

using HttpContentDecoding::Decoder;

namespace {

// `bytes` zero bytes deflated a megabyte at a time, under a gzip wrapper unless windowBits (as
// zlib reads them) say otherwise: a few kilobytes on the wire for each 64 MiB.
QByteArray gzipOfZeros(qint64 bytes, int windowBits = 15 + 16)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    const QByteArray zeros(1024 * 1024, '\0');
    QByteArray out;
    char buffer[64 * 1024];
    int status = Z_OK;
    for (qint64 left = bytes; status == Z_OK;) {
        const qint64 n = std::min<qint64>(left, zeros.size());
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = uInt(n);
        left -= n;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

} // namespace

class TestHttpContentDecoding : public QObject
{
    Q_OBJECT

private slots:
    void decodesInBoundedSteps_data()
    {
        QTest::addColumn<qint64>("plainBytes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("small") << qint64(3000) << true;
        QTest::newRow("exactly the bound") << qint64(HttpContentDecoding::kMaxDecodedBytes) << true;
        QTest::newRow("one byte past the bound") << qint64(HttpContentDecoding::kMaxDecodedBytes + 1) << false;
    }

    void decodesInBoundedSteps()
    {
        QFETCH(qint64, plainBytes);
        QFETCH(bool, accepted);
        const QByteArray wire = gzipOfZeros(plainBytes);
        QVERIFY(!wire.isEmpty());
        Decoder decoder("gzip", wire);
        int steps = 0;
        Decoder::Step step = Decoder::Step::More;
        while (step == Decoder::Step::More && steps <= 1000) {
            step = decoder.step();
            ++steps;
        }
        // Every step writes at most its share, so the whole takes one step per share.
        QVERIFY2(steps >= std::min(plainBytes, HttpContentDecoding::kMaxDecodedBytes) / HttpContentDecoding::kStepBytes,
                 qPrintable(QString::number(steps)));
        if (accepted) {
            QCOMPARE(step, Decoder::Step::Done);
            const QByteArray plain = decoder.takeResult();
            QCOMPARE(plain.size(), plainBytes);
            QVERIFY(plain.count('\0') == plain.size());
        } else {
            QCOMPARE(step, Decoder::Step::Failed);
            QCOMPARE(decoder.why(), QStringLiteral("the answer's gzip body grows past 67108864 bytes"));
            QCOMPARE(decoder.step(), Decoder::Step::Failed);
        }
    }

    // Fed as its bytes come, a body decodes as it does whole, however it is cut: a bare deflate
    // stream is still told from a wrapped one when the first part is a single byte.
    void partsDecodeAsTheWhole_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("decodes");
        const QByteArray gzip = gzipOfZeros(3 * HttpContentDecoding::kStepBytes + 5);
        QTest::newRow("gzip") << QByteArray("gzip") << gzip << true;
        QTest::newRow("deflate, zlib wrapper") << QByteArray("deflate") << gzipOfZeros(100'000, 15) << true;
        QTest::newRow("deflate, bare stream") << QByteArray("deflate") << gzipOfZeros(100'000, -15) << true;
        QTest::newRow("gzip cut short") << QByteArray("gzip") << gzip.chopped(9) << false;
        QTest::newRow("gzip with a byte after its end") << QByteArray("gzip") << gzip + 'x' << false;
        QTest::newRow("no gzip at all") << QByteArray("gzip") << QByteArray(600, 'x') << false;
        QTest::newRow("deflate, neither wrapped nor bare") << QByteArray("deflate") << QByteArray(600, '\xff') << false;
    }

    void partsDecodeAsTheWhole()
    {
        QFETCH(QByteArray, coding);
        QFETCH(QByteArray, wire);
        QFETCH(bool, decodes);
        QVERIFY(!wire.isEmpty());
        const auto run = [](Decoder& decoder, const QByteArray& parts, qsizetype partBytes) {
            qsizetype fed = 0;
            Decoder::Step step = Decoder::Step::More;
            while (step == Decoder::Step::More) {
                if (decoder.wantsInput()) {
                    if (fed < parts.size())
                        decoder.feed(parts.mid(fed, partBytes));
                    else
                        decoder.endOfInput();
                    fed += partBytes;
                }
                step = decoder.step();
            }
            return step;
        };
        Decoder whole(coding, wire);
        const Decoder::Step wholeStep = run(whole, {}, 0);
        const QByteArray wholeResult = whole.takeResult();
        for (const qsizetype partBytes : {1, 7, 4096}) {
            Decoder parts(coding);
            QCOMPARE(run(parts, wire, partBytes), wholeStep);
            QCOMPARE(parts.takeResult(), wholeResult);
            QCOMPARE(parts.why(), whole.why());
        }
        QCOMPARE(wholeStep, decodes ? Decoder::Step::Done : Decoder::Step::Failed);
        QCOMPARE(wholeResult.count('\0'), decodes ? wholeResult.size() : 0);
        QCOMPARE(wholeResult.isEmpty(), !decodes);
    }

    // A body that inflates to the bound takes long to inflate; the session does it a step at
    // a time from its event loop, so no single turn of the loop holds a large share of it.
    void theEventLoopTurnsWhileABodyInflates()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        sim->addRoute("POST", "/packed",
                      cloudsim::Response{200, "application/json", {{"Content-Encoding", "gzip"}},
                                         gzipOfZeros(HttpContentDecoding::kMaxDecodedBytes + 1)});
        HttpSession session;
        HttpRequest request;
        request.method = "POST";
        request.url = sim->url(QStringLiteral("/packed"));
        request.addHeader("Accept-Encoding", "gzip, deflate");
        request.body = "x=1";

        QElapsedTimer clock;
        qint64 lastTurnNs = 0;
        qint64 longestGapNs = 0;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestGapNs = std::max(longestGapNs, now - lastTurnNs);
            lastTurnNs = now;
        });
        ReplyProbe probe;
        clock.start();
        ticker.start();
        session.send(request, nullptr, probe.completion());
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls(), 1, 60000);
        const qint64 totalNs = clock.nsecsElapsed();
        ticker.stop();

        QCOMPARE(probe.reply().error, HttpErrorKind::Other);
        QCOMPARE(probe.reply().errorText, QStringLiteral("the answer's gzip body grows past 67108864 bytes"));
        QVERIFY2(longestGapNs < totalNs / 4, qPrintable(QStringLiteral("one turn took %1 ms of %2 ms")
                                                            .arg(longestGapNs / 1'000'000)
                                                            .arg(totalNs / 1'000'000)));
    }
};

QTEST_GUILESS_MAIN(TestHttpContentDecoding)
#include "tst_http_content_decoding.moc"
