#pragma once
// Moved to TUHelpers/Logger/TessalineLogger.h; this forward goes once no branch in flight
// includes the old place. Nothing in src/ may include it (scripts/check-layers).
#include "TUHelpers/Logger/TessalineLogger.h"
