#pragma once

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// The settings file "AppUserDefault.txt": one JSON object of string values in the
// application folder, reread and rewritten whole on every change. Every operation runs
// under one process-wide guard, so a set's reload–change–rewrite is never interleaved
// with another set or a get, and the in-memory copy `AppUserDefault` is never touched
// by two threads at once. The login window and the quiz screen both work through this.
namespace AppUserDefaultFile {
using Dictionary = QMap<QString, QString>;

// False, with an error line in the log, when the file could not be written whole; the file
// then keeps its earlier content (the rewrite is atomic).
bool write(const QString& text);
QString read();
std::optional<Dictionary> convertToDictionary(const QString& text);

// The operations a reload, a set and a get are made of. A screen that works on the file
// passes its own members, so each step leaves that screen's trace line; the guard is held
// across the whole set or get all the same.
struct Steps
{
    std::function<QString()> read;
    std::function<std::optional<Dictionary>(const QString&)> convertToDictionary;
    std::function<void()> reload;
    std::function<void(const QString&)> write;
};
Steps plainSteps();  // the functions above, without a screen's trace lines

void reload(const Steps& steps = plainSteps());
void set(const QString& key, const QString& value, const Steps& steps = plainSteps());
QString get(const QString& key, const Steps& steps = plainSteps());
} // namespace AppUserDefaultFile
