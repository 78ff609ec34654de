#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// Points the home, data, config and runtime folders at a fresh temporary folder for one test
// (or one test case), and the application folder globals at the app folder inside it.
// Restores nothing on purpose: each test process gets its own environment. Only the
// application folder globals are taken back when it goes, so that a line logged later (a
// reply that arrives after its test, the teardown) does not make its folder again.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    QString root() const { return m_dir.path(); }
    // XDG_RUNTIME_DIR: the app's instance lock and socket, and the tests' own local sockets.
    // A folder of its own, short enough for a socket's path whatever TMPDIR is.
    QString runtimeFolder() const { return m_runtime.path(); }
    QString appFolder() const;     // <data>/com.tessaline.upgrade, created
    QString bundleFolder() const;  // where writeBundle puts Info.plist

    // Writes an Info.plist with these string keys (on top of the build's own keys unless
    // `replace`), points TESSALINE_BUNDLE at it and reloads the bundle.
    void writeBundle(const QVariantMap& keys, bool replace = false, const QStringList& removeKeys = {});
    // The bundle with every cloud host (API, sign-in, upload, web, error log) at `base`.
    void writeCloudBundle(const QString& base);
    // The app's daily logs in this environment, joined.
    QString dailyLogs() const;

    // For a QTemporaryDir that holds local sockets, whose paths hold at most 107 bytes.
    static QString socketFolderTemplate();

    static QByteArray readAll(const QString& path);
    static void writeAll(const QString& path, const QByteArray& bytes);

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
    std::optional<QUrl> m_previousFolder;
    std::optional<QUrl> m_previousSettings;
};
