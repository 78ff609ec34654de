/*
 * Puts one upgrade-check case on a CloudSim: the offer route answers with that case's fixture
 * file, and the quiz route with the shared quiz fixture or an empty array. kCases ties each
 * UpgradeCase to its command-line name, its offer fixture and whether a quiz is served, and both
 * name lookups go through it. Fixtures are read on each request, so a missing file shows as a 500
 * answer then, not when the routes are added.
 */
#include "SimUpgradeCheck.h"

#include "CloudSim.h"

#include <QFile>

namespace cloudsim {

namespace {

// The only Authorization header the fixture routes accept.
const QByteArray kToken = "Bearer sim-access-token-8f3c2a9e41b7";

struct CaseData
{
    UpgradeCase which;
    const char* name;
    const char* offerFile;
    // When false, the quiz route answers "[]" instead of the quiz fixture.
    bool hasQuiz;
};

constexpr CaseData kCases[] = {
    {UpgradeCase::noOffer, "no-offer", "offer_none.json", true},
    {UpgradeCase::offer, "offer", "offer_plain.json", false},
    {UpgradeCase::quizRequired, "quiz-required", "offer_quiz_required.json", true},
    {UpgradeCase::quizBegun, "quiz-begun", "offer_quiz_begun.json", true},
    {UpgradeCase::quizPassed, "quiz-passed", "offer_quiz_passed.json", true},
};

const CaseData& caseData(UpgradeCase which)
{
    for (const CaseData& data : kCases)
        if (data.which == which)
            return data;
    // Reached only by a value outside the table, which falls back to the first entry, no-offer.
    return kCases[0];
}

// A signed-in route that answers with a fixture file's bytes.
RouteTable::Handler signedInFile(const QString& path)
{
    // The path is captured by value and the file reopened for every request, so edits to a fixture
    // show without a restart.
    return [path](const Request& request) {
        if (request.header("Authorization") != kToken)
            return Response{401, "application/json; charset=utf-8", {},
                            R"({"Message":"Authorization has been denied for this request."})"};
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Response{500, "text/plain", {}, "fixture missing"};
        // The file's bytes are sent as they are, whether or not they hold valid JSON.
        return Response{200, "application/json; charset=utf-8", {}, file.readAll()};
    };
}

} // namespace

QString upgradeCaseName(UpgradeCase which)
{
    return QString::fromLatin1(caseData(which).name);
}

// The comparison is case-sensitive, and *which is left untouched when no name matches.
bool upgradeCaseFromName(const QString& name, UpgradeCase* which)
{
    for (const CaseData& data : kCases)
        if (name == QLatin1String(data.name)) {
            *which = data.which;
            return true;
        }
    return false;
}

void serveUpgradeCase(CloudSim& sim, UpgradeCase which)
{
    const CaseData& data = caseData(which);
    const QString folder = sim.dataDir() + QStringLiteral("/upgrade-check/");
    // Each case serves its own offer file from the upgrade-check folder.
    sim.addRoute("GET", "/api/OTW/GetOTWFirmwareInfoV2", signedInFile(folder + QLatin1String(data.offerFile)));
    if (data.hasQuiz)
        sim.addRoute("POST", "/api/quiz/GetFirmwareQuiz",
                     signedInFile(sim.dataDir() + QStringLiteral("/quiz/GetFirmwareQuiz.json")));
    else
        sim.addRoute("POST", "/api/quiz/GetFirmwareQuiz", Response{200, "application/json; charset=utf-8", {}, "[]"});
}

void serveLongReleaseNotes(CloudSim& sim)
{
    // Signed in like the offer, and read from the same fixture folder.
    sim.addRoute("GET", "/api/OTW/getfirmwarereviewchangesdetails",
                 signedInFile(sim.dataDir() + QStringLiteral("/upgrade-check/release_notes_long.json")));
}

} // namespace cloudsim
