#pragma once

#include <QList>
#include <QString>

#include <optional>

// How the programmer tool's versions compare. A version is dot-separated whole numbers;
// the parts compare one by one as numbers and a missing part counts as 0, so "2.100.0" is
// newer than "2.99.0" and "2.14" equals "2.14.0".
namespace VersionRule {

// The parts, or none when the text is not a version (empty, letters, blanks, "2..1").
std::optional<QList<quint64>> parse(const QString& version);
// <0, 0, >0; none when either text is not a version.
std::optional<int> compare(const QString& a, const QString& b);
// Whether the installed version is lower than the required one. An installed version
// that cannot be read counts as lower (it is logged); a required version that cannot be
// read asks for nothing (logged too).
bool isLower(const QString& installed, const QString& required);
// Whether `version` is one of the accepted versions: the text holds whole version tokens
// separated by commas, semicolons or blanks, and one of them must equal it as a version
// (not a mere substring: "2.1" is not accepted by "2.14.0").
bool isAccepted(const QString& version, const QString& acceptedText);

} // namespace VersionRule
