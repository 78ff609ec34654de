#pragma once

#include <QtGlobal>

class AppTimer;

// The timers armed in manual time, kept for Clock::advance(). Internal to the clock.
struct ManualSchedule
{
    static void arm(AppTimer* timer, qint64 dueMs);
    static void disarm(AppTimer* timer);
    // The armed timer due first at or before limitMs; nullptr when none.
    static AppTimer* nextDueBy(qint64 limitMs);
    static qint64 dueMs(const AppTimer* timer);
    // Fires one timer: a single-shot one is disarmed first, a repeating one re-armed.
    static void fire(AppTimer* timer);
    static void clear();
};
