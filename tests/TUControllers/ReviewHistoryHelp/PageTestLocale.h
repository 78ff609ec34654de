#pragma once

#include <QLocale>
#include <QtGlobal>

#include <ctime>

// A zone with a daylight-saving gap (New York) and an English locale, for the dates and the
// AM/PM markers the pages write.
inline void useNewYorkEnglish()
{
    qputenv("TZ", "America/New_York");
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}
