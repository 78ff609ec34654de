#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

// Points the home, data, config and runtime folders at a fresh temporary folder for one test
// (or one test case), and the application folder globals at the app folder inside it.
// Restores nothing on purpose: each test process gets its own environment.
class TestEnvironment
{
public:
    TestEnvironment();

    QString root() const { return m_dir.path(); }
    QString appFolder() const;     // <data>/com.tessaline.upgrade, created
    QString bundleFolder() const;  // where writeBundle puts Info.plist

    // Writes an Info.plist with these string keys (on top of the build's own keys unless
    // `replace`), points TESSALINE_BUNDLE at it and reloads the bundle.
    void writeBundle(const QVariantMap& keys, bool replace = false, const QStringList& removeKeys = {});

    static QByteArray readAll(const QString& path);
    static void writeAll(const QString& path, const QByteArray& bytes);

private:
    QTemporaryDir m_dir;
};
