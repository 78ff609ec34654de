#pragma once

#include <QObject>

#include <functional>

// "Run later on the GUI thread". The context object bounds the call's life: if it is
// destroyed first, the call is dropped.
namespace MainQueue {
void async(QObject* context, std::function<void()> fn);
// On the app clock (platform/Clock.h), so tests drive the delay.
void asyncAfter(int milliseconds, QObject* context, std::function<void()> fn);
bool isMainThread();
} // namespace MainQueue
