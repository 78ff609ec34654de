#include "CloudSimFixture.h"

#include "TUModels/JsonCoding.h"
#include "TUModels/StructTuaMessage.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

// The simulator's message catalogue against the codes the application can show: a code the
// catalogue lacks reaches the user as "This error message code (…) is not configured", so a
// walk through the app with the simulator would meet that text instead of the message.

namespace {

// The string literals of `source` outside its comments.
QStringList stringLiterals(const QString& source)
{
    QStringList literals;
    QString current;
    enum class In { code, string, character, lineComment, blockComment } in = In::code;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        const QChar next = i + 1 < source.size() ? source.at(i + 1) : QChar();
        switch (in) {
        case In::code:
            if (c == u'/' && next == u'/')
                in = In::lineComment;
            else if (c == u'/' && next == u'*')
                in = In::blockComment;
            else if (c == u'"')
                in = In::string, current.clear();
            else if (c == u'\'')
                in = In::character;
            break;
        case In::string:
            if (c == u'\\')
                current += c, current += next, ++i;
            else if (c == u'"')
                in = In::code, literals << current;
            else
                current += c;
            break;
        case In::character:
            if (c == u'\\')
                ++i;
            else if (c == u'\'')
                in = In::code;
            break;
        case In::lineComment:
            if (c == u'\n')
                in = In::code;
            break;
        case In::blockComment:
            if (c == u'*' && next == u'/')
                in = In::code, ++i;
            break;
        }
    }
    return literals;
}

// Every message code (seven digits, 5…, 6… or 7…) that the application's sources name, with
// the files that name it.
QMap<QString, QStringList> codesInSources()
{
    static const QRegularExpression code(QStringLiteral("^[567]\\d{6}$"));
    const QString root = QStringLiteral(TU_SOURCE_DIR "/src");
    QMap<QString, QStringList> codes;
    QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString& literal : stringLiterals(QString::fromUtf8(file.readAll())))
            if (code.match(literal).hasMatch())
                codes[literal] << QDir(root).relativeFilePath(path);
    }
    return codes;
}

// The no-upgrade reasons the simulator can give: the app shows 6000000 plus an offer's
// non-zero "Status".
QSet<QString> reasonCodesServed(const QString& dataDir)
{
    QSet<QString> codes;
    QDirIterator files(dataDir, {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject reply = QJsonDocument::fromJson(file.readAll()).object();
        if (reply.contains(QStringLiteral("IsUpgradeAvailable")) && reply.value(QStringLiteral("Status")).toInt() != 0)
            codes << QString::number(6000000 + reply.value(QStringLiteral("Status")).toInt());
    }
    return codes;
}

} // namespace

class TestCloudSimCatalogue : public QObject
{
    Q_OBJECT
    std::unique_ptr<CloudSimFixture> m_sim;
    QList<StructTuaMessage> m_catalogue;

private slots:
    void initTestCase()
    {
        m_sim = std::make_unique<CloudSimFixture>();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        // The catalogue as the app receives it: from the simulator's route, through the app's
        // strict decoding.
        QNetworkAccessManager network;
        QNetworkRequest request(m_sim->sim().url(QStringLiteral("/api/OTW/GetTUAMessage")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = network.post(request, QByteArray("{}"));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QByteArray body = reply->readAll();
        delete reply;
        const auto failure = JsonCoding::decodeInto(body, m_catalogue);
        QVERIFY2(!failure, failure ? qPrintable(failure->description()) : "");
    }
    void cleanupTestCase() { m_sim.reset(); }

    void everyCodeTheAppShowsIsConfigured()
    {
        const QMap<QString, QStringList> used = codesInSources();
        // The scan sees the codes it is here for, so an empty scan cannot pass.
        for (const char* known : {"5000030", "7000015", "5000025", "6000000"})
            QVERIFY2(used.contains(QString::fromLatin1(known)), known);

        QSet<QString> configured;
        for (const StructTuaMessage& entry : std::as_const(m_catalogue))
            configured << entry.messageCode;
        QStringList missing;
        for (auto it = used.cbegin(); it != used.cend(); ++it)
            if (!configured.contains(it.key()))
                missing << QStringLiteral("%1 (%2)").arg(it.key(), it.value().join(QStringLiteral(", ")));
        for (const QString& reason : reasonCodesServed(m_sim->sim().dataDir()))
            if (!configured.contains(reason))
                missing << reason + QStringLiteral(" (an offer's status)");
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the simulator's catalogue: ") + missing.join(QStringLiteral("; "))));
    }

    // Each entry has both texts and appears once, so the first match is the only one.
    void entriesAreWhole()
    {
        QSet<QString> seen;
        for (const StructTuaMessage& entry : std::as_const(m_catalogue)) {
            QVERIFY2(!seen.contains(entry.messageCode), qPrintable(entry.messageCode));
            seen << entry.messageCode;
            QVERIFY2(!entry.messageDescription.trimmed().isEmpty(), qPrintable(entry.messageCode));
            QVERIFY2(!entry.messagerDescriptionUserFriendly.trimmed().isEmpty(), qPrintable(entry.messageCode));
        }
    }
};

QTEST_MAIN(TestCloudSimCatalogue)
#include "tst_cloudsim_catalogue.moc"
