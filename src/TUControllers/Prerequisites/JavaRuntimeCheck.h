#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Whether a Java 8 runtime is on PATH: `java -version`, its standard error read directly
// (no shell, no file in between), the first line's version classified.
namespace JavaRuntimeCheck {

enum class Verdict { Java8, Lower, Damaged, Unknown, Missing };

struct Result
{
    Verdict verdict = Verdict::Missing;
    QString version;  // as read from the first line; empty when none
    bool installed() const { return verdict == Verdict::Java8; }
};

// What `java -version` printed on standard error, classified: 1.0 to 1.7 lower, 1.8 Java 8;
// otherwise a text holding "unable to locate a java runtime" or "error" (any case) is a
// damaged installation, anything else unknown.
Result classify(const QString& versionOutput);
// The log text of a verdict ("you have java 8 installed.", ...).
QString describe(Verdict verdict);

// Runs `java -version` found on PATH; the completion runs later on the GUI thread.
void isJavaAlreadyInstalled(QObject* context, std::function<void(const Result&)> completion);

} // namespace JavaRuntimeCheck
