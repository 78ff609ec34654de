/*
 * Stores the latest byte list and its receive time; a call carrying no list changes neither.
 */
#include "TUControllers/Login/TessalineLoginViewController.h"

void TessalineLoginViewController::didRecievedData(const std::optional<QList<qint64>>& byteArray,
                                                   double lastDataRecievedOn)
{
    if (!byteArray)
        return;
    this->byteArray = *byteArray;
    lastdatareceivedon = lastDataRecievedOn;
}
