/*
 * Maps a failed reading call to what the reading then waits for, and that wait to on-screen words
 * and a message code. forFailure() picks the wait from the party the error names for the given
 * Carried. text() and code() switch on the wait. notActiveCode() combines the global USB flag with
 * the current wait to choose the refusal code.
 */
#include "TUHelpers/TransmitterReadingWait.h"

#include "TUHelpers/AppConstants.h"

#include <QCoreApplication>

namespace TransmitterReadingWait {

TxReadingWait forFailure(const CallError& error, Carried carried)
{
    switch (error.party(carried)) {
    case FailedParty::Network:
        return TxReadingWait::network;
    case FailedParty::CloudUnreached:
        return TxReadingWait::cloud;
    case FailedParty::Cloud:
        return TxReadingWait::cloudError;
    case FailedParty::Refused:
        return TxReadingWait::refused;
    case FailedParty::SignIn:
        return TxReadingWait::signIn;
    case FailedParty::Account:
        return TxReadingWait::account;
    case FailedParty::Configuration:
        return TxReadingWait::configuration;
    case FailedParty::Transmitter:
        // A transmitter failure falls out of the switch into the transmitter wait below.
        break;
    }
    return TxReadingWait::transmitter;
}

QString text(TxReadingWait wait)
{
    switch (wait) {
    case TxReadingWait::cloud:
        return QCoreApplication::translate("TransmitterReadingWait", "Waiting for the cloud...");
    case TxReadingWait::cloudError:
        // The cloud answered, with an error: "waiting for" it would say it was not reached.
        return QCoreApplication::translate("TransmitterReadingWait", "Cloud error: trying again...");
    case TxReadingWait::signIn:
        return QCoreApplication::translate("TransmitterReadingWait", "Sign-in expired: log out and sign in again");
    case TxReadingWait::account:
        return QCoreApplication::translate("TransmitterReadingWait", "Refused by the cloud: log out and sign in again");
    case TxReadingWait::network:
        return QCoreApplication::translate("TransmitterReadingWait", "Waiting for the network...");
    case TxReadingWait::configuration:
        return QCoreApplication::translate("TransmitterReadingWait", "No cloud address configured: reinstall the application");
    case TxReadingWait::refused:
        return QCoreApplication::translate("TransmitterReadingWait", "Request not accepted: trying again...");
    case TxReadingWait::unexplained:
        return QCoreApplication::translate("TransmitterReadingWait", "Not read: unplug the transmitter and plug it in again");
    case TxReadingWait::transmitter:
        return QCoreApplication::translate("TransmitterReadingWait", "Waiting for the transmitter...");
    // None gets the empty string, so nothing is shown while the reading waits for nothing.
    case TxReadingWait::none:
        break;
    }
    return {};
}

std::optional<QString> code(TxReadingWait wait)
{
    using Codes = AppConstants::CloudFailure;
    switch (wait) {
    case TxReadingWait::cloud:
        return QString::fromLatin1(Codes::unreachable);
    case TxReadingWait::cloudError:
        return QString::fromLatin1(Codes::answeredWithError);
    case TxReadingWait::signIn:
        return QString::fromLatin1(Codes::signInExpired);
    case TxReadingWait::account:
        return QString::fromLatin1(Codes::accountRefused);
    case TxReadingWait::network:
        return QStringLiteral("5000025");
    case TxReadingWait::configuration:
        return QString::fromLatin1(Codes::notConfigured);
    case TxReadingWait::refused:
        return QString::fromLatin1(Codes::requestRefused);
    case TxReadingWait::unexplained:
        return QString::fromLatin1(Codes::transmitterNotRead);
    // No code for these two, so notActiveCode() falls back to the screen's own code.
    case TxReadingWait::transmitter:
    case TxReadingWait::none:
        break;
    }
    return std::nullopt;
}

QString notActiveCode(const QString& transmitterCode)
{
    // Off USB, the caller's code is used whatever the reading waits for.
    if (!g_TxIsPhysicallyConnectedToUsb)
        return transmitterCode;
    // On USB, a network wait gives "5000025"; a transmitter or no wait gives transmitterCode.
    return code(g_txReadingWaitsFor).value_or(transmitterCode);
}

} // namespace TransmitterReadingWait
