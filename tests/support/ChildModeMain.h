#pragma once

#include <QCoreApplication>
#include <QtTest>

// The main() of a test whose executable is also its own child process: started with
// `childVariable` set in its environment, it runs `childMain(argc, argv)` instead of the test
// functions of `TestObject`.
#define TU_CHILD_MODE_TEST_MAIN(TestObject, childVariable, childMain) \
    int main(int argc, char** argv)                                    \
    {                                                                  \
        if (qEnvironmentVariableIsSet(childVariable))                  \
            return childMain(argc, argv);                              \
        QCoreApplication app(argc, argv);                              \
        TestObject test;                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                     \
        return QTest::qExec(&test, argc, argv);                        \
    }
