#pragma once

// Every cloud record, its coding and the process-wide values that hold decoded replies. Like
// every global, those values belong to the GUI thread, where replies arrive; the decoders
// themselves touch no global and may run anywhere.

#include "TUModels/AuditHistoryRecords.h"
#include "TUModels/ConfigurationRecords.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "TUModels/FirmwareReviewChangeRecords.h"
#include "TUModels/JsonCoding.h"
#include "TUModels/QuizRecords.h"
#include "TUModels/StructTuaMessage.h"
