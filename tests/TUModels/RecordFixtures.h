#pragma once

// Fixture replies of the cloud records, and edits of them that break one rule at a time.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace RecordFixtures {

inline QByteArray read(const QString& name)
{
    QFile file(QStringLiteral(TU_TESTS_DIR "/TUModels/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

inline QJsonValue parse(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + json + "]", &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in a test: %s", json.constData());
    return document.array().at(0);
}

inline QByteArray text(const QJsonValue& value)
{
    QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return document.toJson(QJsonDocument::Compact);
}

// Path components of "[0].QuizQuestions[1].QuizChoices".
inline QStringList components(const QString& path)
{
    static const QRegularExpression part(QStringLiteral("\\[(\\d+)\\]|\\.?([A-Za-z0-9_]+)"));
    QStringList parts;
    for (auto it = part.globalMatch(path); it.hasNext();) {
        const auto match = it.next();
        parts << (match.captured(1).isEmpty() ? match.captured(2) : QLatin1Char('[') + match.captured(1) + u']');
    }
    return parts;
}

// op: "!" removes the member, ">Name" renames it, "=JSON" sets it (adding it if absent).
inline QJsonValue edit(const QJsonValue& node, QStringList path, const QString& op)
{
    const QString head = path.takeFirst();
    if (head.startsWith(QLatin1Char('['))) {
        QJsonArray array = node.toArray();
        const int index = head.mid(1, head.size() - 2).toInt();
        array[index] = edit(array.at(index), path, op);
        return array;
    }
    QJsonObject object = node.toObject();
    if (!path.isEmpty()) {
        object[head] = edit(object.value(head), path, op);
    } else if (op == u"!") {
        object.remove(head);
    } else if (op.startsWith(QLatin1Char('>'))) {
        object[op.mid(1)] = object.take(head);
    } else {
        object[head] = parse(op.mid(1).toUtf8());
    }
    return object;
}

// "path op; path op; ..." applied to a fixture, e.g. "[1].ShowCodeInUi!; [0].AppPlatform=\"1\"".
inline QByteArray edited(const QString& fixture, const QString& edits)
{
    QJsonValue root = parse(read(fixture));
    static const QRegularExpression step(QStringLiteral("^\\s*([^!>=]+)([!>=].*)$"));
    for (const QString& one : edits.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const auto match = step.match(one.trimmed());
        if (!match.hasMatch())
            qFatal("bad edit %s", qPrintable(one));
        root = edit(root, components(match.captured(1).trimmed()), match.captured(2).trimmed());
    }
    return text(root);
}

// The value without its null members: what a record holds after decoding, since optional and
// null-only fields that arrive as null become none and are left out when encoded again.
inline QJsonValue withoutNulls(const QJsonValue& value)
{
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& element : value.toArray())
            array.append(withoutNulls(element));
        return array;
    }
    if (value.isObject()) {
        QJsonObject object;
        const QJsonObject source = value.toObject();
        for (auto it = source.begin(); it != source.end(); ++it) {
            if (!it.value().isNull())
                object.insert(it.key(), withoutNulls(it.value()));
        }
        return object;
    }
    return value;
}

} // namespace RecordFixtures
