/*
 * Defines the five global name-and-value lists the header declares; each starts empty.
 */
#include "TUModels/ConfigurationRecords.h"

QList<StructGetFromPelAppConfig> GetFromPelAppConfig;
QList<StructPelAppVersion> PelAppVersion;
QList<StructAppConfig> AppConfig;
QList<StructLatestFirmwareVersionFromCloud> LatestFirmwareVersionFromCloud;
QList<StructLatestFirmwarePathFromCloud> LatestFirmwarePathFromCloud;
