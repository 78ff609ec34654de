#include "WindowCheck.h"

#include <QTest>

// The checks as test failures. Kept apart from WindowCheck.cpp, which needs nothing but Qt
// Widgets, so that the app's test driver can run the same checks in the app itself.
namespace WindowCheck {

namespace {

bool failWith(const QStringList& found, const char* what, const char* file, int line)
{
    if (found.isEmpty())
        return true;
    QTest::qFail(qPrintable(QLatin1String(what) + QStringLiteral(":\n  ") + found.join(QStringLiteral("\n  "))), file,
                 line);
    return false;
}

} // namespace

bool verify(QWidget* window, const QString& step, const char* file, int line)
{
    return failWith(faults(window, step), "what the window shows is wrong", file, line);
}

bool verifyNamed(QWidget* window, const QString& step, const char* file, int line)
{
    return failWith(unnamedControls(window, step), "controls without a name", file, line);
}

} // namespace WindowCheck
