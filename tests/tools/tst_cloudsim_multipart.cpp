/*
 * Checks how the cloud simulator reads multipart/form-data bodies, in two ways. Uploads made by
 * curl go to the error-log path of a running simulator, and the test reads back the parts it
 * recorded for that request: field name, file name and bytes. Hand-made bodies go straight to
 * parseMultipartBody, including malformed ones it must reject with an error text. binaryWithTraps
 * supplies file contents that look like delimiters, so that a parser splitting on boundary-like
 * lines rather than on the real boundary would cut the data.
 */
#include "CloudSimFixture.h"
#include "SimMultipart.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr const char* kErrorLogPath = "/TUAErrorLogs/TUAErrorLog.aspx";

// Every byte value from 0 to 255 appears, then text shaped like delimiters, a 70000-byte run and a
// final CR LF. The upload must come back byte for byte, so that last CR LF belongs to the file's
// data, not to the delimiter curl places after it.
QByteArray binaryWithTraps()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    // Lines that look like a boundary, and a CR LF right before one.
    bytes += "\r\n--\r\n------------------------\r\n--x--\r\n\r\n";
    bytes += QByteArray(70000, 'A');
    bytes += "\r\n";
    return bytes;
}

} // namespace

class TestCloudSimMultipart : public QObject
{
    Q_OBJECT

private slots:
    // The error-log upload's own form of curl: one file part with an empty field name.
    void curlUpload_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("daily log") << "Pel_DebugLog_4711_12142026.txt"
                                   << QByteArray("12/14/2026 13:20:01: first line\n12/14/2026 13:20:02: second\r\n");
        QTest::newRow("binary with boundary-like lines") << "dump.bin" << binaryWithTraps();
        // The --form value below puts the path in double quotes, so curl keeps the blank inside
        // the name.
        QTest::newRow("blank and apostrophe in the name") << "Pel_DebugLog_O'Neil 2.txt" << QByteArray("x");
        QTest::newRow("empty file") << "Pel_DebugLog_empty.txt" << QByteArray();
    }

    void curlUpload()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(fileName);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        QProcess curl;
        // With the channels merged, curl's error text ends up in the failure message.
        curl.setProcessChannelMode(QProcess::MergedChannels);
        curl.start(QStringLiteral("curl"), {QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--fail"),
                                            QStringLiteral("--max-time"), QStringLiteral("20"),
                                            sim->baseUrl() + QLatin1String(kErrorLogPath), QStringLiteral("--form"),
                                            QStringLiteral("=@\"%1\"").arg(path)});
        QSignalSpy finished(&curl, &QProcess::finished);
        QVERIFY(finished.wait(30000));
        QVERIFY2(curl.exitCode() == 0, curl.readAll().constData());

        QCOMPARE(sim->requestCount(kErrorLogPath), 1);
        const cloudsim::Request got = sim->lastRequest(kErrorLogPath);
        QVERIFY2(got.multipartError.isEmpty(), qPrintable(got.multipartError));
        QCOMPARE(got.parts.size(), 1);
        QCOMPARE(got.parts[0].name, QByteArray());
        // Only the base name is sent, not the temporary folder, and it is compared as UTF-8.
        QCOMPARE(got.parts[0].fileName, std::optional<QByteArray>(fileName.toUtf8()));
        // This holds for the empty file too: an empty part must come back as empty data.
        QCOMPARE(got.parts[0].data, bytes);
    }

    void curlUploadWithTextFieldFirst()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("a.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("file bytes");
        file.close();

        QProcess curl;
        // A plain text field comes first, then a file field; the recorded parts must keep that
        // order.
        curl.start(QStringLiteral("curl"), {QStringLiteral("--silent"), QStringLiteral("--fail"), QStringLiteral("--max-time"),
                                            QStringLiteral("20"), sim->baseUrl() + QLatin1String(kErrorLogPath),
                                            QStringLiteral("--form"), QStringLiteral("note=two words"),
                                            QStringLiteral("--form"), QStringLiteral("log=@") + file.fileName()});
        QSignalSpy finished(&curl, &QProcess::finished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(curl.exitCode(), 0);

        const cloudsim::Request got = sim->lastRequest(kErrorLogPath);
        QCOMPARE(got.parts.size(), 2);
        QCOMPARE(got.parts[0].name, QByteArray("note"));
        // A plain field carries no filename parameter, so its optional file name is empty.
        QVERIFY(!got.parts[0].fileName);
        QCOMPARE(got.parts[0].data, QByteArray("two words"));
        QCOMPARE(got.parts[1].name, QByteArray("log"));
        QCOMPARE(got.parts[1].fileName, std::optional<QByteArray>("a.txt"));
        QCOMPARE(got.parts[1].data, QByteArray("file bytes"));
    }

    // Bodies no curl sends, but a broken client could.
    void bodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("boundary");
        QTest::addColumn<int>("parts");  // -1: rejected
        QTest::addColumn<QByteArray>("fileName");

        // The CR LF at the end of this part belongs to the next delimiter, so its data is just
        // "abc".
        const QByteArray part = "Content-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\nabc\r\n";
        // Text before the first delimiter and after the closing one is ignored, leaving one part.
        QTest::newRow("preamble and epilogue") << "preamble\r\n--b\r\n" + part + "--b--\r\nepilogue" << QByteArray("b") << 1
                                               << QByteArray("a.txt");
        // The escaped quotes and the semicolon inside the quoted value must not end the parameter;
        // the name comes out as a "b";c.txt.
        QTest::newRow("quoted file name with escapes")
            << QByteArray("--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a \\\"b\\\";c.txt\"\r\n\r\nx\r\n--b--")
            << QByteArray("b") << 1 << QByteArray("a \"b\";c.txt");
        // A body holding only the closing delimiter is accepted, with zero parts.
        QTest::newRow("no parts") << QByteArray("--b--\r\n") << QByteArray("b") << 0 << QByteArray();
        // Without a closing delimiter the body is rejected, even though the part itself is whole.
        QTest::newRow("not closed") << "--b\r\n" + part << QByteArray("b") << -1 << QByteArray();
        QTest::newRow("no boundary in the body") << part << QByteArray("b") << -1 << QByteArray();
        // An empty boundary is rejected although the body is well formed for boundary "b".
        QTest::newRow("no boundary given") << "--b\r\n" + part + "--b--" << QByteArray() << -1 << QByteArray();
        QTest::newRow("part without disposition")
            << QByteArray("--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--") << QByteArray("b") << -1 << QByteArray();
        // A missing name is taken like curl's empty one, so the part is accepted.
        QTest::newRow("disposition without name, as curl sends an empty one")
            << QByteArray("--b\r\nContent-Disposition: form-data; filename=\"a\"\r\n\r\nx\r\n--b--") << QByteArray("b") << 1
            << QByteArray("a");
        QTest::newRow("not form-data")
            << QByteArray("--b\r\nContent-Disposition: attachment; name=\"f\"\r\n\r\nx\r\n--b--") << QByteArray("b") << -1
            << QByteArray();
        // The part's headers never end with a blank line before the closing delimiter.
        QTest::newRow("unterminated part headers")
            << QByteArray("--b\r\nContent-Disposition: form-data; name=\"f\"\r\n--b--") << QByteArray("b") << -1 << QByteArray();
    }

    void bodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, boundary);
        QFETCH(int, parts);
        QFETCH(QByteArray, fileName);
        QString error;
        // parseMultipartBody returns no value on rejection and fills `error`; on success the list
        // holds the parts in body order.
        const std::optional<QList<cloudsim::FormPart>> parsed = cloudsim::parseMultipartBody(body, boundary, &error);
        QCOMPARE(parsed.has_value(), parts >= 0);
        if (!parsed) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QCOMPARE(parsed->size(), parts);
        // Only the first part's file name is compared; value_or turns a missing file name into an
        // empty array, so it matches the rows that expect none.
        if (parts > 0)
            QCOMPARE(parsed->first().fileName.value_or(QByteArray()), fileName);
    }
};

QTEST_GUILESS_MAIN(TestCloudSimMultipart)
#include "tst_cloudsim_multipart.moc"
