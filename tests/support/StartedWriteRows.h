#pragma once

#include <QTest>

// The cases of a firmware write that, once started, runs to its end, for the tests of the run
// (in-process) and of the road (the real executable): a write slower than the run's limits,
// and the network lost while the programmer writes, back before the write's end or not.
inline void addStartedWriteRows()
{
    QTest::addColumn<bool>("networkLost");
    QTest::addColumn<bool>("networkBackBeforeTheEnd");
    QTest::newRow("slower than the run's limits") << false << false;
    QTest::newRow("network lost while writing, back before its end") << true << true;
    QTest::newRow("network lost while writing, and after it") << true << false;
}
