#include "TUControllers/UpgradeCheck/DfuProbe.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/ProgrammerTool.h"

namespace DfuProbe {

namespace {

// The probe and the restart talk to the transmitter over USB; a minute covers a slow cradle.
constexpr std::chrono::milliseconds kRunTimeout{60'000};

} // namespace

Finding classify(const ProcessResult& result)
{
    const QString output = result.outputText();
    if (output.toLower().contains(QLatin1String("device is under read out protection")))
        return Finding::readOutProtection;
    // A probe's answer is a few lines; one too long to keep whole cannot be read for sure.
    if (!result.exited() || output.trimmed().isEmpty() || result.outputBytesLeftOut > 0)
        return Finding::noTransmitter;
    // The tool's own failures are spelled "Error"; a lower-case "error" belongs to a device line.
    if (output.contains(QLatin1String("Error")))
        return Finding::noTransmitter;
    return Finding::inDfuMode;
}

bool reportsVersion(const ProcessResult& result)
{
    return ProgrammerTool::reportsVersion(result.outputText());
}

QStringList probeArguments()
{
    return {QStringLiteral("-c"), QStringLiteral("port=usb1")};
}

QStringList restartArguments()
{
    return {QStringLiteral("-c"), QStringLiteral("port=usb1"), QStringLiteral("-g")};
}

QStringList versionArguments()
{
    return {QStringLiteral("-version")};
}

void run(const QStringList& arguments, QObject* context, std::function<void(const ProcessResult&)> completion)
{
    TU_TRACE("shell(_:)");
    Logger::log(QStringLiteral("TX_LOG_COMMAND: ") + ProgrammerTool::path() + QLatin1Char(' ')
                + arguments.join(QLatin1Char(' ')));
    ProgrammerTool::run(arguments, kRunTimeout, ProcessRequest::Channels::Merged, context,
                        [completion = std::move(completion)](const ProgrammerRun& result) {
                            Logger::log(QStringLiteral("TX_LOG_OUTPUT: ") + result.excerpt.text());
                            if (!result.exited())
                                Logger::log(QStringLiteral("TX_LOG_OUTPUT: the programmer ") + result.describe());
                            if (completion)
                                completion(result);
                        });
}

} // namespace DfuProbe
