// What the whole strict decoding of a reply into records costs against Qt's plain parse of the
// same bytes (which yields no records at all): a message catalogue of 2.7 MB and one ten times
// that size, so that a cost growing faster than the body shows, and a 500-row audit history.
// The bodies have no room past their end, as the network hands them over. The aim is a ratio at
// or below 1 at every size, and a cost that grows with the body, not faster. Prints the ratio of
// each and how much longer the larger catalogue takes, and exits with 1 when a ratio is above
// the allowed one (--max_ratio, default 1.0) or the growth above its bound (--max_growth,
// default 30: ten times the body should take about ten times as long).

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
#include <vector>

namespace {

// A copy exactly as long as the bytes, as a reply's body comes from the network.
QByteArray asReceived(const QByteArray& bytes)
{
    return QByteArray(bytes.constData(), bytes.size());
}

QByteArray catalogueReply(int entries)
{
    QByteArray body = "[";
    for (int i = 0; i < entries; ++i) {
        if (i)
            body += ",\n";
        body += QStringLiteral(
            R"({"MessageCode":"%1","Language":"en-us","MessageDescription":"Technical description of event %1 for the log",)"
            R"("MessagerDescriptionUserFriendly":"Something went wrong while upgrading (step %2). Please try again \u2014 or call us.",)"
            R"("AppPlatform":1,"ShowCodeInUi":%3})")
                                            .arg(5000000 + i)
                                            .arg(i % 17)
                                            .arg(i % 3 ? QStringLiteral("true") : QStringLiteral("false"))
                                            .toUtf8();
    }
    body += ']';
    return asReceived(body);
}

QByteArray auditHistoryReply(int rows)
{
    QByteArray body = "[";
    for (int i = 0; i < rows; ++i) {
        if (i)
            body += ",\n";
        body += QStringLiteral(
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
    body += ']';
    return asReceived(body);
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
    double maxRatio = 1.0;
    double maxGrowth = 30;
    for (int i = 1; i < argc;) {
        double* limit = std::strncmp(argv[i], "--max_ratio=", 12) == 0 ? &maxRatio
            : std::strncmp(argv[i], "--max_growth=", 13) == 0      ? &maxGrowth
                                                                    : nullptr;
        if (!limit) {
            ++i;
            continue;
        }
        *limit = std::atof(std::strchr(argv[i], '=') + 1);
        std::copy(argv + i + 1, argv + argc, argv + i);
        --argc;
    }
    struct Reply
    {
        std::string name;
        QByteArray body;
        void (*strictDecode)(benchmark::State&, const QByteArray&);
    };
    // 10,000 entries make 2.7 MB.
    const std::vector<Reply> replies = {
        {"catalogue_2.7MB", catalogueReply(10'000), strictDecode<QList<StructTuaMessage>>},
        {"catalogue_27MB", catalogueReply(100'000), strictDecode<QList<StructTuaMessage>>},
        {"audit_history", auditHistoryReply(500), strictDecode<QList<StructAuditHistory>>},
    };
    for (const Reply& reply : replies) {
        for (auto* registered : {benchmark::RegisterBenchmark((reply.name + "/plain").c_str(), plainParse, reply.body),
                                 benchmark::RegisterBenchmark((reply.name + "/strict").c_str(), reply.strictDecode, reply.body)})
            registered->ComputeStatistics("min", fastestOf)->Unit(benchmark::kMillisecond);
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bool withinBudget = true;
    for (const Reply& reply : replies) {
        const auto plain = reporter.fastest.find(reply.name + "/plain");
        const auto strict = reporter.fastest.find(reply.name + "/strict");
        if (plain == reporter.fastest.end() || strict == reporter.fastest.end()) {
            std::printf("%s: not measured\n", reply.name.c_str());
            withinBudget = false;
            continue;
        }
        const double ratio = strict->second / plain->second;
        std::printf("%s (%.1f MB): strict decode / plain parse = %.2f (allowed %.2f)\n", reply.name.c_str(),
                    double(reply.body.size()) / 1e6, ratio, maxRatio);
        withinBudget = withinBudget && ratio <= maxRatio;
    }
    const auto small = reporter.fastest.find("catalogue_2.7MB/strict");
    const auto large = reporter.fastest.find("catalogue_27MB/strict");
    if (small != reporter.fastest.end() && large != reporter.fastest.end()) {
        const double growth = large->second / small->second;
        std::printf("catalogue: %.1f times the body takes %.1f times as long to decode (allowed %.1f)\n",
                    double(replies[1].body.size()) / double(replies[0].body.size()), growth, maxGrowth);
        withinBudget = withinBudget && growth <= maxGrowth;
    }
    return withinBudget ? 0 : 1;
}
