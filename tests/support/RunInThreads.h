#pragma once

#include <QThread>
#include <QtTest>

#include <functional>

// Runs body(0) … body(count - 1) on their own threads at once and waits for all of them.
inline bool runInThreads(int count, const std::function<void(int)>& body, int timeoutMs = 60000)
{
    QList<QThread*> threads;
    for (int t = 0; t < count; ++t) {
        threads << QThread::create([body, t] { body(t); });
        threads.last()->start();
    }
    bool finished = true;
    for (QThread* thread : threads) {
        finished = thread->wait(timeoutMs) && finished;
        delete thread;
    }
    return finished;
}
