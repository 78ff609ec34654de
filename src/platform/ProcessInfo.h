#pragma once

#include <QString>

// Facts about this machine for the log header, read once per process without running
// a program: /proc/cpuinfo for the processor, QSysInfo for the system and host.
namespace ProcessInfo {
QString processor();               // processor model name, trimmed
QString cores();                   // physical cores, as text
QString threads();                 // hardware threads, as text
QString vendor();                  // "vendor_id" of the first processor, e.g. "GenuineIntel"
QString family();                  // "cpu family" of the first processor, e.g. "6"
QString operatingSystemName();     // "Linux"
QString operatingSystemVersionString();
QString hostName();

// Parses the text of /proc/cpuinfo; exposed for tests.
struct CpuFacts { QString model; int cores = 0; int threads = 0; QString vendor; QString family; };
CpuFacts parseCpuInfo(const QString& text);
} // namespace ProcessInfo
