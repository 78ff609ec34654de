#pragma once

#include <QMap>
#include <QString>

#include <optional>

// The settings file "AppUserDefault.txt": one JSON object of string values in the
// application folder, reread and rewritten whole on every change. Every operation runs
// under one process-wide guard, so a set's reload–change–rewrite is never interleaved
// with another set or a get, and the in-memory copy `AppUserDefault` is never touched
// by two threads at once. The login window and the quiz screen both work through this.
namespace AppUserDefaultFile {
// False, with an error line in the log, when the file could not be written whole; the file
// then keeps its earlier content (the rewrite is atomic).
bool write(const QString& text);
QString read();
std::optional<QMap<QString, QString>> convertToDictionary(const QString& text);
void reload();
bool set(const QString& key, const QString& value);
QString get(const QString& key);
} // namespace AppUserDefaultFile
