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
            answer(Handed::NotOpened, QStringLiteral("not a local file"));
            return;
        }
        ProcessRequest request{QStringLiteral("xdg-open"), {localFile.toLocalFile()}};
        request.channels = ProcessRequest::Channels::Merged;
        request.timeout = kOpenTimeout;
        // At the limit, or should the app end meanwhile, the installer window is left alone.
        request.kind = ProcessRequest::Kind::HandOver;
        ProcessRunner::run(request, context, [answer = std::move(answer)](const ProcessResult& result) {
            QString detail = QStringLiteral("xdg-open: ") + result.describe();
            if (const QString output = result.outputText().trimmed(); !output.isEmpty())
                detail += QStringLiteral(": ") + output;
            if (result.succeeded())
                answer(Handed::Opened, detail);
            else if (result.outcome == ProcessResult::Outcome::StoppedWaiting)
                answer(Handed::NoAnswer, detail);
            else
                answer(Handed::NotOpened, detail);
        });
    };
}
