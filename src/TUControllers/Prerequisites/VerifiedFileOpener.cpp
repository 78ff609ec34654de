#include "TUControllers/Prerequisites/VerifiedFileOpener.h"

#include "platform/ProcessRunner.h"

namespace {

// Where the desktop has no handler of its own, xdg-open runs the package installer itself and
// ends with it: the user may take their time in there.
constexpr std::chrono::milliseconds kOpenTimeout{2 * 60 * 60'000};

} // namespace

VerifiedFileOpener::Opener VerifiedFileOpener::standard()
{
    // What Qt's desktop integrations run for a local file, without depending on which platform
    // plugin the app runs on (the offscreen and minimal ones open nothing). The path is
    // absolute, so it cannot be read as an option. Its exit status is the answer: where
    // nothing on the desktop opens the file it says so (3 or 4), and nothing was opened.
    return [](const QUrl& localFile, QObject* context, Answer answer) {
        if (!localFile.isLocalFile()) {
            answer(false, QStringLiteral("not a local file"));
            return;
        }
        ProcessRequest request{QStringLiteral("xdg-open"), {localFile.toLocalFile()}};
        request.channels = ProcessRequest::Channels::Merged;
        request.timeout = kOpenTimeout;
        ProcessRunner::run(request, context, [answer = std::move(answer)](const ProcessResult& result) {
            QString detail = QStringLiteral("xdg-open: ") + result.describe();
            if (const QString output = result.outputText().trimmed(); !output.isEmpty())
                detail += QStringLiteral(": ") + output;
            answer(result.succeeded(), detail);
        });
    };
}
