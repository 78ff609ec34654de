/*
 * Updates the application itself. start refuses to run as root, then downloads and verifies the
 * package, checks its ar header and hands it to the opener. Only an opened package ends the
 * application. When the package is not opened or no answer comes, updateFailed, a status and
 * installByHand with a ready command are emitted instead, and the application stays. Failures
 * before the hand-over go through fail, whose alert may offer Retry, which starts over.
 */
#include "TUControllers/Prerequisites/SelfUpdate.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"
#include "TUControllers/Prerequisites/VerifiedDownload.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>

#include <unistd.h>

namespace {

// A Debian binary package is an ar archive whose first member is "debian-binary" (GNU ar
// may end the name with a slash).
bool isDebianPackage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reads the eight-byte ar magic, then the first member header's sixteen-byte name field,
    // padded with spaces. Trimmed, "debian-binary   " compares equal. A file shorter than that
    // fails one test or the other.
    const QByteArray head = file.read(8 + 16);
    if (!head.startsWith("!<arch>\n"))
        return false;
    const QByteArray firstMember = head.mid(8).trimmed();
    return firstMember == "debian-binary" || firstMember == "debian-binary/";
}

} // namespace

SelfUpdate::SelfUpdate(PrerequisiteDialogs dialogs, VerifiedFileOpener::Opener opener, QObject* parent)
    : QObject(parent), runsAsRoot([] { return ::geteuid() == 0; }), m_dialogs(std::move(dialogs)),
      m_opener(std::move(opener))
{
}

void SelfUpdate::start()
{
    TU_TRACE("showNewVersionUpdate()");
    // Checked before any download, with no Retry offered.
    if (runsAsRoot()) {
        fail(QStringLiteral("Tessaline Upgrade cannot update itself while it runs as root."), false);
        return;
    }
    auto* download = new VerifiedDownload(QStringLiteral("MacNewVersionDownloadMd5"), &g_newVersionDownloadMd5,
                                          QStringLiteral("MacNewVersionDownloadUrl"), &g_newVersionDownloadUrl, this);
    connect(download, &VerifiedDownload::progressed, this, &SelfUpdate::progressed);
    // A digest mismatch and an Address failure offer no Retry; any other stage may download again.
    connect(download, &VerifiedDownload::failed, this, [this](VerifiedDownload::Stage stage, const QString& why) {
        if (stage == VerifiedDownload::Stage::Digest)
            fail(QStringLiteral("MD5 Checksum doesn't match for New Version Download."), false);
        else
            fail(QStringLiteral("The new version could not be downloaded (") + why + QStringLiteral(")."),
                 stage != VerifiedDownload::Stage::Address);
    });
    // Only reports the saved path on standard output and in the log; the flow continues on
    // verified.
    connect(download, &VerifiedDownload::downloaded, this, [](const QString& path) {
        StandardOutput::printLine(QStringLiteral("value is ") + path);
        const QString saved = QStringLiteral("new version software downloaded to : ") + path;
        StandardOutput::printLine(saved);
        Logger::log(saved);
    });
    connect(download, &VerifiedDownload::verified, this, [this](const QString& path) {
        // What the desktop would make of anything else is anyone's guess; the user would be
        // left with neither the new version nor a word about it.
        if (!isDebianPackage(path)) {
            fail(QStringLiteral("The new version is not a Debian package and cannot be installed: ") + path, false);
            return;
        }
        emit statusChanged(tr("Opening the new version in the software installer…"));
        // The application ends only once the desktop has taken the package: where nothing
        // opens it, the user would be left with neither version running and the same gate
        // at the next start.
        m_opener(QUrl::fromLocalFile(path), this, [this, path](VerifiedFileOpener::Handed handed, const QString& detail) {
            Logger::log(detail);
            switch (handed) {
            case VerifiedFileOpener::Handed::Opened:
                Logger::log(QStringLiteral("new version handed to the package installer: ") + path);
                m_dialogs.quit();
                return;
            case VerifiedFileOpener::Handed::NotOpened:
                emit updateFailed(QStringLiteral("The new version was downloaded but could not be opened: ") + path);
                emit statusChanged(tr("The new version could not be opened"));
                break;
            case VerifiedFileOpener::Handed::NoAnswer:
                // What the desktop opened may still be installing: it is left alone, and the
                // app stays, saying what it knows.
                emit updateFailed(QStringLiteral("The new version was handed to the desktop; no answer came: ") + path);
                emit statusChanged(tr("No answer came from the software installer"));
                break;
            }
            emit installByHand(installByHandText(path, handed));
        });
    });
    download->start();
}

QString SelfUpdate::installByHandText(const QString& packagePath, VerifiedFileOpener::Handed handed)
{
    // NoAnswer gets its own wording because an installer window may still be open; NotOpened (the
    // default) and any other value get the other wording.
    const bool noAnswer = handed == VerifiedFileOpener::Handed::NoAnswer;
    const QString what = noAnswer
        ? tr("The new version was handed to the desktop to install, and no answer came; Tessaline Upgrade stopped "
             "waiting. A window that installs it may still be open: if so, finish there. It is saved at:")
        : tr("Nothing on this computer opened the new version. It is saved at:");
    const QString how = noAnswer
        ? tr("If it is not installed, run this command in a terminal, then start Tessaline Upgrade again:")
        : tr("To install it, run this command in a terminal, then start Tessaline Upgrade again:");
    // Example: "/home/u/Tessaline Upgrade.deb" ends the text with sudo apt-get install
    // '/home/u/Tessaline Upgrade.deb'.
    return what + u'\n' + packagePath + QStringLiteral("\n\n") + how + QStringLiteral("\nsudo apt-get install ")
        + shellQuoted(packagePath);
}

QString SelfUpdate::shellQuoted(const QString& path)
{
    // A path made only of these characters goes bare; anything else, including an empty path (the
    // pattern needs at least one character), goes in single quotes.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    // Inside single quotes a quote cannot be escaped, so each ' becomes '\'' (close, escaped
    // quote, reopen); for example it's.deb gives 'it'\''s.deb'.
    return u'\'' + QString(path).replace(QStringLiteral("'"), QStringLiteral("'\\''")) + u'\'';
}

void SelfUpdate::fail(const QString& description, bool retryAllowed)
{
    emit updateFailed(description);
    m_dialogs.failure(QStringLiteral("Tessaline Upgrade"), description, retryAllowed,
                      [self = QPointer<SelfUpdate>(this)](bool retry) {
                          if (!self)
                              return;
                          // Retry runs start() from the beginning: the root check, then a new
                          // download.
                          if (retry)
                              self->start();
                          else
                              self->m_dialogs.quit();
                      });
}
