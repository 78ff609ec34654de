#include "TUHelpers/GlobalManager.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUModels/MessageCatalogue.h"

GlobalManager& GlobalManager::shared()
{
    static GlobalManager instance;
    return instance;
}

namespace {

// Codes whose text the application words itself, for when the catalogue lacks them (its
// download failed, or the cloud dropped the code): the generic "not configured" text would
// hide what the user can do.
struct OwnText
{
    const char* code;
    const char* text;
};
constexpr OwnText kOwnTexts[] = {
    {"5000025", "Please check your internet connection and try again."},
    // A call that got no answer is said as such even without the catalogue's words: the
    // fallback's "not configured" would not say what happened.
    {"5000012", "We could not reach the Tessaline cloud service. Please check your internet connection and try "
                "again."},
    // The application's own code: a write of the programmer tool ended as hung.
    {"7000020", "The programmer tool stopped responding while it wrote the new firmware, and was ended. Your "
                "transmitter may still be in DFU mode: unplug it, plug it in again, wait until it is connected, "
                "then start the upgrade again."},
    // The application's own code: a run that ended after the DFU answer without a write.
    {"7000021", "The new firmware was not written, and your transmitter may still be in DFU mode: unplug it, plug it "
                "in again, wait until it is connected, then start the upgrade again."},
    // The application's own code: a write that ended before its download was complete.
    {"7000035", "The programmer tool did not complete the write of the new firmware, and your transmitter may still "
                "be in DFU mode: unplug it, plug it in again, wait until it is connected, then start the upgrade "
                "again."},
    // The application's own codes of a write whose transmitter was not read back, by what was in
    // the way: the network, the transmitter out of its cradle, the cloud unanswering, the transmitter's
    // answers; none named without evidence; the sign-in's token refused; the cloud answering with a failure.
    {"7000022", "The new firmware was written, but your computer lost its internet connection, so your transmitter "
                "could not be read again to confirm the upgrade. Check your internet connection, then unplug the "
                "transmitter, plug it in again and check the version it shows."},
    {"7000024", "The new firmware was written, but your transmitter is not connected, so it could not be read again "
                "to confirm the upgrade. Place the transmitter back in its cradle (if it is there, unplug it and plug "
                "it in again): its firmware version shows once it is read."},
    {"7000025", "The new firmware was written, but the Tessaline cloud service did not answer when your transmitter "
                "was read again, so the upgrade could not be confirmed. Please try again later: unplug the "
                "transmitter, plug it in again and check the version it shows."},
    {"7000026", "The new firmware was written, but your transmitter gave no readable answer when it was read again, "
                "so the upgrade could not be confirmed. Unplug the transmitter, plug it in again and check the version "
                "it shows."},
    {"7000030", "The new firmware was written, but your transmitter could not be read again to confirm the upgrade. "
                "Unplug the transmitter, plug it in again and check the version it shows."},
    {"7000031", "The new firmware was written, but your sign-in to the Tessaline cloud service has expired, so your "
                "transmitter could not be read again to confirm the upgrade. Please log out and sign in again: your "
                "transmitter is then read and its firmware version shows."},
    {"7000032", "The new firmware was written, but the Tessaline cloud service answered with an error when your "
                "transmitter was read again, so the upgrade could not be confirmed. Please try again later: unplug the "
                "transmitter, plug it in again and check the version it shows."},
    // The application's own codes of a cloud that answered, but not with what was asked: the
    // sign-in's token refused, this account refused, a failure of the service's own.
    {"7000027", "Your sign-in to the Tessaline cloud service has expired. Please log out and sign in again."},
    {"7000028", "The Tessaline cloud service refused this request for your account. Please log out and sign in "
                "again; if this happens again, contact Customer Care."},
    {"7000029", "The Tessaline cloud service answered with an error and could not complete the request. Please try "
                "again later."},
    // The application's own codes of the sign-in form, before anyone is signed in: the account
    // refused; the token the sign-in had just won refused.
    {"7000051", "The Tessaline cloud service refused this account, so you could not be signed in. Please contact "
                "Customer Care."},
    {"7000056", "The Tessaline cloud service did not accept the sign-in it had just granted, so you could not be "
                "signed in. Please sign in again; if this happens again, contact Customer Care."},
    // The application's own codes of a run the sign-in kept from writing anything.
    {"7000040", "Your sign-in to the Tessaline cloud service has expired, so the upgrade was not started and your "
                "transmitter was not changed. Please log out, sign in again and start the upgrade."},
    {"7000041", "Your sign-in to the Tessaline cloud service has expired, so the upgrade was stopped before anything "
                "was written to your transmitter. Please log out, sign in again and start the upgrade again."},
    // The application's own code: no answer brought the firmware file, so nothing was written.
    {"7000023", "The new firmware could not be downloaded: no answer came from the Tessaline cloud service, or the "
                "connection to it stopped. Your transmitter was not changed. Please check your internet connection "
                "and start the upgrade again."},
    // The application's own codes of a cloud call that names no party at fault: never sent for want
    // of a usable address in the configuration; refused although it held only the app's own bytes.
    {"7000042", "The application's configuration does not name a usable address of the Tessaline cloud service, "
                "so nothing was sent. Please reinstall the application; if this happens again, contact Customer "
                "Care."},
    {"7000043", "The Tessaline cloud service did not accept this request of the application. Please try again "
                "later; if this happens again, contact Customer Care."},
    // The application's own code of a call never sent for want of a secret the configuration
    // should hold (the sign-in's client secret); its address is there.
    {"7000057", "The application's configuration lacks a value that signing in to the Tessaline cloud service "
                "requires, so nothing was sent. Please reinstall the application; if this happens again, contact "
                "Customer Care."},
    // The application's own codes of a run that the cloud stopped before anything was written.
    {"7000044", "The Tessaline cloud service answered with an error, so the upgrade was stopped before anything "
                "was written to your transmitter. Please try again later."},
    {"7000045", "The Tessaline cloud service did not accept a request of the upgrade, so the upgrade was stopped "
                "before anything was written to your transmitter. Please try again later; if this happens again, "
                "contact Customer Care."},
    // The application's own code: the transmitter in its cradle was not read, and no party shows why.
    {"7000046", "Your transmitter could not be read. Unplug it, plug it in again and wait until it is connected."},
    // The application's own codes of a firmware file that did not come down: the cloud answered
    // with an error; the file could not be saved (XXXX: the folder).
    {"7000047", "The new firmware could not be downloaded: the Tessaline cloud service answered with an error. "
                "Your transmitter was not changed. Please try again later."},
    {"7000048", "The new firmware could not be saved in the folder XXXX: the disk may be full, or the folder may "
                "not be writable. Your transmitter was not changed. Free some space on the disk (or make the "
                "folder writable), then start the upgrade again."},
    // The application's own codes of a call never sent for want of a sign-in (there is no token:
    // nothing has expired), in general and in a run before anything was written.
    {"7000049", "You are not signed in to the Tessaline cloud service, so nothing was sent. Please log out and sign "
                "in again."},
    {"7000050", "You are not signed in to the Tessaline cloud service, so the upgrade was stopped before anything was "
                "written to your transmitter. Please log out, sign in again and start the upgrade again."},
    // The application's own codes of a run stopped before anything was written for want of an
    // answer from the cloud, or of a network.
    {"7000052", "No answer came from the Tessaline cloud service, so the upgrade was stopped before anything was "
                "written to your transmitter. Please check your internet connection and try again later."},
    {"7000053", "Your computer has no internet connection, so the upgrade was stopped before anything was written to "
                "your transmitter. Please check your internet connection and start the upgrade again."},
    // The application's own codes of a call never sent because what the cloud sent before it
    // cannot be used: in general, and in a run before anything was written.
    {"7000054", "The Tessaline cloud service sent information that lacks a value the application needs, or holds "
                "one that cannot be used, so the request could not be completed. Please try again later; if this "
                "happens again, contact Customer Care."},
    {"7000055", "The Tessaline cloud service sent information that lacks a value the upgrade needs, or holds one that "
                "cannot be used, so the upgrade was stopped before anything was written to your transmitter. Please "
                "try again later; if this happens again, contact Customer Care."},
};

} // namespace

QString GlobalManager::getTuaMessageDescription(const QString& code) const
{
    const auto entry = catalogueEntry(code, MessageCatalogue::CodeMatch::withoutJ);
    return entry ? entry->messagerDescriptionUserFriendly : QString();
}

std::optional<StructTuaMessage> GlobalManager::catalogueEntry(const QString& code,
                                                              MessageCatalogue::CodeMatch match) const
{
    std::optional<StructTuaMessage> entry = MessageCatalogue::lookup(code, match);
    QString wanted = code;
    if (match == MessageCatalogue::CodeMatch::withoutJ)
        wanted.remove(QLatin1Char('J'));
    if (entry && entry->messageCode == wanted)
        return entry;
    for (const OwnText& own : kOwnTexts) {
        if (wanted == QLatin1String(own.code)) {
            const QString text = QString::fromLatin1(own.text);
            return StructTuaMessage{wanted, QString(),
                                    QStringLiteral("Message %1 is not in the catalogue; its own text is shown: ").arg(wanted)
                                        + text,
                                    text, 0, false};
        }
    }
    return entry;
}

QPointer<ProcessRunner> GlobalManager::shell(ConstantCommand command, QObject* context,
                                             ProcessRunner::Completion completion,
                                             std::chrono::milliseconds timeout) const
{
    TU_TRACE("shell(_:)");
    return HelperShell::bash(command, context, std::move(completion), timeout);
}

QPointer<ProcessRunner> GlobalManager::shell(ProcessRequest request, QObject* context,
                                             ProcessRunner::Completion completion) const
{
    TU_TRACE("shell(_:)");
    return ProcessRunner::run(std::move(request), context, std::move(completion));
}

bool GlobalManager::checkInternetConnectionAndDisableOrEnableControls() const
{
    TU_TRACE("checkInternetConnectionAndDisableOrEnableControls()");
    return g_internet;
}
