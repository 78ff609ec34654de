#include "TUHelpers/TransmitterReadingWait.h"

#include <QCoreApplication>

namespace TransmitterReadingWait {

QString text(TxReadingWait wait)
{
    switch (wait) {
    case TxReadingWait::cloud:
        return QCoreApplication::translate("TransmitterReadingWait", "Waiting for the cloud...");
    case TxReadingWait::transmitter:
        return QCoreApplication::translate("TransmitterReadingWait", "Waiting for the transmitter...");
    case TxReadingWait::none:
        break;
    }
    return {};
}

QString notActiveCode(const QString& transmitterCode)
{
    if (g_TxIsPhysicallyConnectedToUsb && g_txReadingWaitsFor == TxReadingWait::cloud)
        return QStringLiteral("5000012");
    return transmitterCode;
}

} // namespace TransmitterReadingWait
