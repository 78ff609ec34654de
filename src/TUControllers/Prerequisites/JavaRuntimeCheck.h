#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Whether a Java runtime is installed: `java -version` of the first runtime found (the one
// on PATH, else the one the Debian package installs), its standard error read directly (no
// shell, no file in between), the first line's version classified.
namespace JavaRuntimeCheck {

// Newer: a runtime after Java 8 (Debian 12 ships Java 17), which serves as well here.
enum class Verdict { Java8, Newer, Lower, Damaged, Unknown, Missing };

struct Result
{
    Verdict verdict = Verdict::Missing;
    QString version;  // as read from the first line; empty when none
    bool installed() const { return verdict == Verdict::Java8 || verdict == Verdict::Newer; }
};

// The Debian package that provides a Java runtime, and where its `java` lives.
inline constexpr const char* kDebianPackage = "default-jre";
inline constexpr const char* kDebianJava = "/usr/lib/jvm/default-java/bin/java";

// What `java -version` printed on standard error, classified: 1.0 to 1.7 lower, 1.8 Java 8;
// otherwise a text holding "unable to locate a java runtime" or "error" (any case) is a
// damaged installation, a version from 9 on newer, anything else unknown.
Result classify(const QString& versionOutput);
// The log text of a verdict ("you have java 8 installed.", ...).
QString describe(Verdict verdict);

// `java` on PATH, then the Debian package's; the first that exists is the one asked.
QStringList defaultCandidates();

// Runs `java -version` of the first candidate that exists; the completion runs later on the
// GUI thread. No candidate: Missing.
void isJavaAlreadyInstalled(QObject* context, std::function<void(const Result&)> completion,
                            const QStringList& candidates = defaultCandidates());

} // namespace JavaRuntimeCheck
