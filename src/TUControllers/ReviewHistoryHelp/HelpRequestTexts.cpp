/*
 * Builds the subjects and bodies of the help-request e-mails and checks what the user typed. The
 * troubleshooting and other messages share one layout through message(): the date line, a Message
 * heading, the user's text, then the system information. The paper-copy request lists the shipping
 * address one field per line instead. Blank checks count only U+0020, and the character functions
 * walk grapheme boundaries so a limit never splits a user-perceived character.
 */
#include "TUControllers/ReviewHistoryHelp/HelpRequestTexts.h"

#include <QTextBoundaryFinder>

namespace HelpRequestTexts {

namespace {

Email message(const QString& subject, const QString& text, const QString& dateText, const QString& systemInfo)
{
    // The two spaces before the date and the underline of seven '=' are part of the expected
    // layout, and systemInfo follows the text directly with no separator added here.
    return {subject, QStringLiteral("A Tessaline user submitted a Message on  ") + dateText + QStringLiteral("\n\n")
                         + QStringLiteral("Message\n=======\n") + text + systemInfo};
}

} // namespace

Email troubleshooting(const QString& text, const QString& dateText, const QString& systemInfo)
{
    return message(QStringLiteral("Tessaline Upgrade App - Tessaline Upgrade App Troubleshooting Message"), text,
                   dateText, systemInfo);
}

Email other(const QString& text, const QString& dateText, const QString& systemInfo)
{
    return message(QStringLiteral("Tessaline Upgrade App - Other Message"), text, dateText, systemInfo);
}

Email paperCopy(const ShipTo& to, const QString& dateText, const QString& systemInfo)
{
    const QString head = QStringLiteral(
                             "A Tessaline user submitted a request for a paper copy of the Tessaline Upgrade User "
                             "Guide on ")
        + dateText + QStringLiteral("\n\n");
    QString shipTo = QStringLiteral("Ship to:\n======\n");
    // First and last name share one line with a single space between them, and an empty optional
    // field such as the suite still yields an empty line, so the address block always has seven
    // lines.
    for (const QString& line : {to.firstName + u' ' + to.lastName, to.address, to.addressDetail, to.suite, to.city,
                                to.state, to.zip})
        shipTo += line + u'\n';
    return {QStringLiteral("Tessaline Upgrade App - Requesting a paper copy of the Tessaline Upgrade App User Guide"),
            head + shipTo + systemInfo};
}

bool isBlank(const QString& text)
{
    for (const QChar c : text)
        if (c != u' ')
            return false;
    return true;
}

bool hasRequiredFields(const ShipTo& to)
{
    for (const QString* field : {&to.firstName, &to.lastName, &to.address, &to.city, &to.state, &to.zip})
        if (isBlank(*field))
            return false;
    return true;
}

QString firstCharacters(const QString& text, int limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int kept = 0;
    // Each toNextBoundary step passes one grapheme, and if the text ends before limit are counted
    // the whole text comes back unchanged. A limit of 0 or less skips the loop and returns "". For
    // example, "hello" with limit 3 stops at position 3 and returns "hel".
    while (kept < limit) {
        if (finder.toNextBoundary() < 0)
            return text;
        ++kept;
    }
    return text.left(finder.position());
}

int characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Counts one boundary after the start per grapheme, so an empty text gives 0.
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

} // namespace HelpRequestTexts
