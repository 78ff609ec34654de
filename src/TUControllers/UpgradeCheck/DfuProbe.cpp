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
    if (!result.exited() || output.trimmed().isEmpty())
        return Finding::noTransmitter;
    // The tool's own failures are spelled "Error"; a lower-case "error" belongs to a device line.
    if (output.contains(QLatin1String("Error")))
        return Finding::noTransmitter;
    return Finding::inDfuMode;
}

bool reportsVersion(const ProcessResult& result)
{
    return result.outputText().toLower().contains(QLatin1String("stm32cubeprogrammer version"));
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
                        [completion = std::move(completion)](const ProcessResult& result) {
                            Logger::log(QStringLiteral("TX_LOG_OUTPUT: ") + result.outputText());
                            if (!result.exited())
                                Logger::log(QStringLiteral("TX_LOG_OUTPUT: the programmer ") + result.describe());
                            if (completion)
                                completion(result);
                        });
}

} // namespace DfuProbe
