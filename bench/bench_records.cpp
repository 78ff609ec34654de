// What the whole strict decoding of a reply into records costs against Qt's plain parse of the
// same bytes (which yields no records at all): a 5,000-entry message catalogue and a 500-row
// audit history. The aim is a ratio at or below 1. Prints the ratio of each and exits with 1
// when one is above the allowed ratio (--max_ratio, default 1.5, a margin that the noise of a
// busy machine does not cross).

#include "TUModels/AuditHistoryRecords.h"
#include "TUModels/StructTuaMessage.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

QByteArray catalogueReply(int entries)
{
    QByteArray body = "[";
    for (int i = 0; i < entries; ++i) {
        body += (i ? ",\n" : "") + QStringLiteral(
            R"({"MessageCode":"%1","Language":"en-us","MessageDescription":"Technical description of event %1 for the log",)"
            R"("MessagerDescriptionUserFriendly":"Something went wrong while upgrading (step %2). Please try again \u2014 or call us.",)"
            R"("AppPlatform":1,"ShowCodeInUi":%3})")
                                            .arg(5000000 + i)
                                            .arg(i % 17)
                                            .arg(i % 3 ? QStringLiteral("true") : QStringLiteral("false"))
                                            .toUtf8();
    }
    return body + "]";
}

QByteArray auditHistoryReply(int rows)
{
    QByteArray body = "[";
    for (int i = 0; i < rows; ++i) {
        body += (i ? ",\n" : "") + QStringLiteral(
            R"({"PelAuditHistoryID":"%1","AuditDate":"2024-03-02T09:%2:11.123","UserID":"c0ffee00-0000-4000-8000-000000000001",)"
            R"("TransmitterID":9007199254740993,"QuizID":7,"FirmwareID":"2.3.9","FirmwareNO":12,"PreviousFirmwareID":"2.3.8",)"
            R"("PreviousFirmwareNO":11,"PelStateID":%3,"ErrorCode":%4,"FailureDescription":"Upgrade step %3 reported code %4",)"
            R"("IncorrectChoiceSelectionJSON":"[{\"ChoiceID\":112}]","UpgradeStatus":0,"OS":2,"OSDesc":"Linux",)"
            R"("OSVersion":"6.1","AppVersion":"1.0.0","QuizStatus":1,"CreatedDate":"2024-03-02T09:30:11","UpdatedDate":null})")
                                            .arg(90000 + i)
                                            .arg(i % 60, 2, 10, QLatin1Char('0'))
                                            .arg(i % 9)
                                            .arg(5000000 + i)
                                            .toUtf8();
    }
    return body + "]";
}

template <class T>
void strictDecode(benchmark::State& state, const QByteArray& body)
{
    for (auto _ : state) {
        JsonCoding::Decoded<T> decoded = JsonCoding::decode<T>(body);
        if (!decoded)
            state.SkipWithError(qPrintable(decoded.error().description()));
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}

void plainParse(benchmark::State& state, const QByteArray& body)
{
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(body);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}

double fastestOf(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

// Keeps the fastest CPU time per iteration of every benchmark (from its runs, or from the "min"
// aggregate when only aggregates are reported) while printing as usual.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : ConsoleReporter(OO_None) {}

    std::map<std::string, double> fastest;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const bool fastestRun = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if ((run.run_type != Run::RT_Iteration && !fastestRun) || run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name;
            const double time = run.GetAdjustedCPUTime();
            auto [it, inserted] = fastest.emplace(name, time);
            if (!inserted)
                it->second = std::min(it->second, time);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    double maxRatio = 1.5;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--max_ratio=", 12) == 0) {
            maxRatio = std::atof(argv[i] + 12);
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    }
    const QByteArray catalogue = catalogueReply(5000);
    const QByteArray audit = auditHistoryReply(500);
    for (auto* registered :
         {benchmark::RegisterBenchmark("catalogue/plain", plainParse, catalogue),
          benchmark::RegisterBenchmark("catalogue/strict", strictDecode<QList<StructTuaMessage>>, catalogue),
          benchmark::RegisterBenchmark("audit_history/plain", plainParse, audit),
          benchmark::RegisterBenchmark("audit_history/strict", strictDecode<QList<StructAuditHistory>>, audit)})
        registered->ComputeStatistics("min", fastestOf)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bool withinBudget = true;
    for (const char* reply : {"catalogue", "audit_history"}) {
        const auto plain = reporter.fastest.find(std::string(reply) + "/plain");
        const auto strict = reporter.fastest.find(std::string(reply) + "/strict");
        if (plain == reporter.fastest.end() || strict == reporter.fastest.end()) {
            std::printf("%s: not measured\n", reply);
            withinBudget = false;
            continue;
        }
        const double ratio = strict->second / plain->second;
        std::printf("%s: strict decode / plain parse = %.2f (allowed %.2f)\n", reply, ratio, maxRatio);
        withinBudget = withinBudget && ratio <= maxRatio;
    }
    return withinBudget ? 0 : 1;
}
