#pragma once

// The three help requests as e-mails: subjects and bodies laid out byte for byte as the
// support team's mail filters expect them.

#include <QString>

namespace HelpRequestTexts {

inline constexpr int kMessageLimit = 1000;
inline const QString kActivityHistoryFileName = QStringLiteral("ActivityHistoryLog.csv");

struct ShipTo
{
    QString firstName, lastName, address, addressDetail, suite, city, state, zip;
};

struct Email
{
    QString subject;
    QString body;
};

// `dateText` is Helper::getGmtDateTimeString(), `systemInfo` Helper::getSystemInfo().
Email troubleshooting(const QString& message, const QString& dateText, const QString& systemInfo);
Email other(const QString& message, const QString& dateText, const QString& systemInfo);
Email paperCopy(const ShipTo& shipTo, const QString& dateText, const QString& systemInfo);

// Nothing but blanks (U+0020); line feeds and tabs count as content.
bool isBlank(const QString& text);
// The required fields of the shipping address: first and last name, address, city, state, zip.
bool hasRequiredFields(const ShipTo& shipTo);

// The first `limit` user-perceived characters of `text` (an emoji or a letter with its
// accents counts once and is never cut in half).
QString firstCharacters(const QString& text, int limit = kMessageLimit);
int characterCount(const QString& text);

} // namespace HelpRequestTexts
