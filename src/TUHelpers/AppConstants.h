#pragma once

#include "TUModels/CallResult.h"

#include <QString>

#include <optional>

// The few user-facing texts that live in the program rather than in the cloud's message
// catalogue. Only a namespace: nothing makes instances of these types.
struct AppConstants
{
    AppConstants() = delete;

    // The application's own message codes for a run that wrote the new firmware but could not
    // read the transmitter back to confirm it, one for each thing that kept the read-back from
    // happening.
    struct WrittenNotConfirmed
    {
        WrittenNotConfirmed() = delete;
        static constexpr const char* noNetwork = "7000022";
        // No port of a transmitter at the end: out of its cradle, or still in DFU mode.
        static constexpr const char* transmitterAway = "7000024";
        // A call of the read-back got no answer from the cloud.
        static constexpr const char* cloudUnanswered = "7000025";
        // In its cradle, but no readable answer came from it.
        static constexpr const char* transmitterUnreadable = "7000026";
        // Nothing on the evidence kept the read-back from ending: no party is named.
        static constexpr const char* unconfirmed = "7000030";
        // The cloud refused the sign-in's token.
        static constexpr const char* signInExpired = "7000031";
        // The cloud answered a call of the read-back with a failure of its own or a refusal.
        static constexpr const char* cloudError = "7000032";

        static bool holds(const QString& code)
        {
            for (const char* own : {noNetwork, transmitterAway, cloudUnanswered, transmitterUnreadable, unconfirmed,
                                    signInExpired, cloudError})
                if (code == QLatin1String(own))
                    return true;
            return false;
        }
    };

    // The messages that tell of a cloud call by the party that failed it: no network or no
    // answer (the catalogue's own), the cloud answered with an error, it refused the sign-in's
    // token, it refused this account; then the application's own codes of the cases below.
    struct CloudFailure
    {
        CloudFailure() = delete;
        static constexpr const char* offline = "5000025";
        static constexpr const char* unreachable = "5000012";
        static constexpr const char* signInExpired = "7000027";
        static constexpr const char* accountRefused = "7000028";
        static constexpr const char* answeredWithError = "7000029";
        // A run that did not start, or stopped before anything was written, for the sign-in:
        // its stated lifetime over at the start, or its token refused on the way.
        static constexpr const char* signInExpiredBeforeTheRun = "7000040";
        static constexpr const char* signInExpiredBeforeTheWrite = "7000041";
        // A call never sent: the configuration names no address the request may go to (none
        // at all, or one that is not https for a request with a secret).
        static constexpr const char* notConfigured = "7000042";
        // The cloud refused a request that held only the application's own bytes: it answered,
        // and nothing shows whose fault that is.
        static constexpr const char* requestRefused = "7000043";
        // A run stopped before anything was written: the cloud answered one of its calls with a
        // failure of its own, or refused a request of the application's own.
        static constexpr const char* answeredWithErrorBeforeTheWrite = "7000044";
        static constexpr const char* requestRefusedBeforeTheWrite = "7000045";
        // The transmitter in the cradle was not read, and nothing shows who kept it from it.
        static constexpr const char* transmitterNotRead = "7000046";
        // The firmware file did not come down: the cloud answered its download with an error,
        // or the file could not be written on this computer (XXXX: the folder).
        static constexpr const char* firmwareDownloadAnsweredWithError = "7000047";
        static constexpr const char* firmwareNotSaved = "7000048";
        // A call never sent for want of a sign-in (no token at all: nothing has expired), in
        // general and in a run before the write.
        static constexpr const char* notSignedIn = "7000049";
        static constexpr const char* notSignedInBeforeTheWrite = "7000050";
        // A run stopped before anything was written: no answer came from the cloud, or there is
        // no network. Unlike the general words, these say that the transmitter was not changed.
        static constexpr const char* unreachableBeforeTheWrite = "7000052";
        static constexpr const char* offlineBeforeTheWrite = "7000053";
        // A call never sent because what the cloud sent before (the user's record, the offer, a
        // register reading) lacks what it is made of or cannot be used: in general, and in a run
        // before the write.
        static constexpr const char* cloudDataUnusable = "7000054";
        static constexpr const char* cloudDataUnusableBeforeTheWrite = "7000055";
        // The sign-in form's refusal of the account (a 403 to the token request, which carries
        // its credentials, or to a call that carried the new token): nobody is signed in yet, so
        // signing in again is no help; Customer Care is.
        static constexpr const char* accountRefusedAtSignIn = "7000051";
        // The sign-in form's refusal of the token it had just won (a 401 to a call that carried
        // it): nothing has expired and nobody is signed in to log out; signing in again may do,
        // and Customer Care can help when it does not.
        static constexpr const char* signInNotAcceptedAtSignIn = "7000056";
        // A call never sent because the configuration lacks the secret it must carry (the token
        // request's client secret), though it names the address.
        static constexpr const char* secretNotConfigured = "7000057";

        // The message for a failed call of the application's own bytes by the party its
        // evidence names: no network, no answer, the cloud's own error, the sign-in's token or
        // the account refused, the request refused; never sent, by its reason (the
        // configuration's address or secret, no sign-in, the cloud's data unusable). A call that carried the
        // transmitter's bytes words a refusal of them itself (party(Carried)).
        static QString codeFor(const CallError& error)
        {
            if (error.wasNotSent())
                return QString::fromLatin1(notSentCodeFor(error.unsent));
            switch (error.party()) {
            case FailedParty::Network:
                return QString::fromLatin1(offline);
            case FailedParty::CloudUnreached:
                return QString::fromLatin1(unreachable);
            case FailedParty::Cloud:
                return QString::fromLatin1(answeredWithError);
            case FailedParty::SignIn:
                return QString::fromLatin1(signInExpired);
            case FailedParty::Account:
                return QString::fromLatin1(accountRefused);
            case FailedParty::Configuration:
                return QString::fromLatin1(notConfigured);
            case FailedParty::Refused:
            // party() reads the request as the application's own bytes: never the transmitter's.
            case FailedParty::Transmitter:
                break;
            }
            return QString::fromLatin1(requestRefused);
        }
        static const char* notSentCodeFor(Unsent why)
        {
            switch (why) {
            case Unsent::NoAddress: return notConfigured;
            case Unsent::NoSecret: return secretNotConfigured;
            case Unsent::NoSignIn: return notSignedIn;
            case Unsent::CloudDataUnusable: return cloudDataUnusable;
            }
            return notConfigured;
        }
        // codeFor() when the cloud refused who asked (the sign-in's token, the account), which
        // only the user can mend; none otherwise.
        static std::optional<QString> refusedCallerCodeFor(const CallError& error)
        {
            const FailedParty who = error.party();
            if (who != FailedParty::SignIn && who != FailedParty::Account)
                return std::nullopt;
            return codeFor(error);
        }
    };

    struct Alerts
    {
        Alerts() = delete;

        struct titles
        {
            titles() = delete;
            static inline const QString notification = QStringLiteral("Notification");
            static inline const QString contactEmail = QStringLiteral("support@tessaline.example");
        };

        struct subtitles
        {
            subtitles() = delete;
            static inline const QString helpRequested = QStringLiteral("Help Requested");
            static inline const QString userGuideCopyRequested =
                QStringLiteral("Tessaline Upgrade Paper User Guide Requested");
            static inline const QString emailSent = QStringLiteral("Email Sent");
            static inline const QString problemOccurred = QStringLiteral("A problem occurred during the upgrade.");
            static inline const QString firmwareUpgradeFailed = QStringLiteral("Firmware Upgrade Failed");
            // A run that wrote the new firmware and could not read the transmitter back: nothing
            // says the write failed.
            static inline const QString firmwareUpgradeNotConfirmed = QStringLiteral("Firmware Upgrade Not Confirmed");
        };

        struct descriptions
        {
            descriptions() = delete;
            static inline const QString help = QStringLiteral(
                "You have successfully sent a request for help.\n\nA Tessaline Customer Support Representative "
                "will help to resolve the issue as soon as possible.");
            static inline const QString userGuide = QStringLiteral(
                "You have successfully sent a request for a Tessaline Upgrade App Paper User Guide.\n\nThe "
                "Tessaline Customer Support team will mail out your requested user guide as soon as possible.");
            static inline const QString resetPasswordEmail = QStringLiteral(
                "An email has been sent to your email address with instructions on resetting your Tessaline "
                "password.");
            static inline const QString emailNotRegistered = QStringLiteral(
                "This address is not registered with Tessaline. Please try again with a registered email.");
            // Why the application cannot be closed, nor the user log out, while an upgrade runs.
            static inline const QString upgradeHoldsTheApplication = QStringLiteral(
                "Your transmitter's firmware is being upgraded. Closing the application or logging out now could "
                "leave your transmitter unusable.\n\nYou can close the application when the upgrade has ended.");
            // After a sign-out that could not wait for the cloud to take the user's newest quiz
            // answers. The next quiz shows the answers the cloud's tracker holds.
            static inline const QString quizProgressNotSaved = QStringLiteral(
                "Your latest quiz answers may not have been saved: the Tessaline cloud service did not confirm "
                "that it saved them before you were signed out.\n\nWhen you sign in again and open the quiz, it "
                "shows the answers the Tessaline cloud service has saved. Please check them and choose again any "
                "answer that is missing.");
            static inline const QString firmwareUpgradeFailed = QStringLiteral(
                "Ensure your transmitter is secure to the cradle and the cradle is\nconnected to your computer.\n\n"
                "Please try again.\n\nIf the problem persists, please contact Customer care at\n"
                "customercare@tessaline.example or 1-800-555-0134.");
        };
    };
};
