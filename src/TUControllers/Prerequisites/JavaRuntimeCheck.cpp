/*
 * Decides whether a usable Java runtime is present. isJavaAlreadyInstalled picks the first
 * executable candidate path, runs it with -version through ProcessRunner, and hands the printed
 * text to classify; describe then turns the Verdict into a log line. The checks in classify run in
 * a fixed order, version prefix first, so a 1.x version wins over any error text later in the
 * output.
 */
#include "TUControllers/Prerequisites/JavaRuntimeCheck.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/ProcessRunner.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace JavaRuntimeCheck {

Result classify(const QString& versionOutput)
{
    Result result;
    const QString firstLine = versionOutput.section(QLatin1Char('\n'), 0, 0);
    // Both "java version "1.8.0_301"" and OpenJDK's "openjdk version "1.8.0_292"" name
    // the version in double quotes.
    static const QRegularExpression quoted(QStringLiteral("version\\s+\"([^\"]*)\""));
    const QRegularExpressionMatch match = quoted.match(firstLine);
    // Without a quoted version, the first line itself, with its quotes removed and trimmed, is
    // taken as the version text.
    result.version = match.hasMatch() ? match.captured(1) : QString(firstLine).remove(QLatin1Char('"')).trimmed();
    for (const char* lower : {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7"})
        if (result.version.startsWith(QLatin1String(lower))) {
            result.verdict = Verdict::Lower;
            return result;
        }
    if (result.version.startsWith(QLatin1String("1.8"))) {
        result.verdict = Verdict::Java8;
        return result;
    }
    // This check runs only once no 1.x prefix has matched, and it looks at the whole output in
    // lowercase, not just the first line.
    const QString all = versionOutput.toLower();
    if (all.contains(QLatin1String("unable to locate a java runtime")) || all.contains(QLatin1String("error"))) {
        result.verdict = Verdict::Damaged;
        return result;
    }
    bool numeric = false;
    // This keeps the part before the first dot, then the part before any dash: "17.0.2" gives 17
    // and "11-ea" gives 11, both Newer, while a text such as "abc" does not parse and is Unknown.
    const int major = result.version.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('-'), 0, 0).toInt(&numeric);
    result.verdict = numeric && major >= 9 ? Verdict::Newer : Verdict::Unknown;
    return result;
}

QString describe(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Java8:
        return QStringLiteral("you have java 8 installed.");
    case Verdict::Newer:
        return QStringLiteral("you have a newer java installed.");
    case Verdict::Lower:
        return QStringLiteral("you have lower java version than needed");
    case Verdict::Damaged:
        return QStringLiteral("current java installation is damaged");
    case Verdict::Unknown:
        return QStringLiteral("unknown java version");
    case Verdict::Missing:
        return QStringLiteral("java is blank or bad cpu");
    }
    return {};
}

QStringList defaultCandidates()
{
    QStringList candidates;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("java"));
    if (!onPath.isEmpty())
        candidates << onPath;
    // The Debian path is listed even when it is absent; isJavaAlreadyInstalled skips candidates
    // that are not executable.
    candidates << QString::fromLatin1(kDebianJava);
    return candidates;
}

void isJavaAlreadyInstalled(QObject* context, std::function<void(const Result&)> completion,
                            const QStringList& candidates)
{
    TU_TRACE("isJavaAlreadyInstalled()");
    Logger::log(QStringLiteral("isJavaAlreadyInstalled"));
    QString program;
    for (const QString& candidate : candidates)
        if (program.isEmpty() && QFileInfo(candidate).isExecutable())
            program = candidate;
    Logger::log(QStringLiteral("isJavaInstalledResponse: ") + program);
    // With no executable candidate, the completion runs before this function returns, with a
    // default Result whose verdict is Missing.
    if (program.isEmpty()) {
        Logger::log(describe(Verdict::Missing));
        Logger::log(QStringLiteral("Java already installed is false"));
        completion(Result{});
        return;
    }
    Logger::log(QStringLiteral("Checking Java"));
    ProcessRequest request{program, {QStringLiteral("-version")}};
    request.timeout = std::chrono::milliseconds(30'000);
    ProcessRunner::run(request, context, [completion](const ProcessResult& run) {
        Result result;
        // A program that would not start leaves the default Missing result. Otherwise standard
        // error is classified, or standard output when standard error is empty.
        if (run.outcome != ProcessResult::Outcome::FailedToStart)
            result = classify(run.errorText().isEmpty() ? run.outputText() : run.errorText());
        Logger::log(QStringLiteral("java -version output: ") + run.errorText());
        Logger::log(describe(result.verdict));
        Logger::log(QStringLiteral("Java already installed is ") + (result.installed() ? QStringLiteral("true") : QStringLiteral("false")));
        completion(result);
    });
}

} // namespace JavaRuntimeCheck
