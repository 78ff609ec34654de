/*
 * Reads dotted numeric version strings and compares them part by part. `parse` is the sole gate:
 * `compare` refuses any text it rejects, and `isLower` and `isAccepted` both build on `compare`.
 */
#include "TUControllers/Prerequisites/VersionRule.h"

#include "TUHelpers/Logger/TessalineLogger.h"

#include <QRegularExpression>

namespace VersionRule {

std::optional<QList<quint64>> parse(const QString& version)
{
    // Only outer blanks are trimmed; a blank inside, as in "2. 1", fails the digit check below.
    const QString text = version.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QList<quint64> parts;
    for (const QString& part : text.split(QLatin1Char('.'))) {
        // Capping each part at nine digits keeps `toULongLong` far from overflow: "999999999" is
        // the largest part accepted.
        if (part.isEmpty() || part.size() > 9)
            return std::nullopt;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        parts.append(part.toULongLong());
    }
    return parts;
}

std::optional<int> compare(const QString& a, const QString& b)
{
    const auto left = parse(a);
    const auto right = parse(b);
    if (!left || !right)
        return std::nullopt;
    // The shorter list is padded with zeros by `value(i, 0)`. For example, "2.14" against "2.14.0"
    // compares 2=2, 14=14 and 0=0, giving 0.
    const qsizetype count = std::max(left->size(), right->size());
    for (qsizetype i = 0; i < count; ++i) {
        const quint64 l = left->value(i, 0);
        const quint64 r = right->value(i, 0);
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

bool isLower(const QString& installed, const QString& required)
{
    if (!parse(required)) {
        Logger::log(QStringLiteral("the required programmer version is not a version: \"") + required
                    + QStringLiteral("\"; no version is required"));
        return false;
    }
    // The required text was checked above, so a missing order here can only come from the
    // installed text.
    const std::optional<int> order = compare(installed, required);
    if (!order) {
        Logger::log(QStringLiteral("the installed programmer version is not a version: \"") + installed
                    + QStringLiteral("\"; it counts as lower"));
        return true;
    }
    return *order < 0;
}

bool isAccepted(const QString& version, const QString& acceptedText)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    // An invalid token gives no order, and an empty optional never equals 0, so it is skipped. For
    // example, "2.14.0" is accepted by "2.13, 2.14;x" through the token "2.14".
    for (const QString& token : acceptedText.split(separators, Qt::SkipEmptyParts))
        if (compare(version, token) == 0)
            return true;
    return false;
}

} // namespace VersionRule
