#pragma once
// Moved to TUHelpers/CloudSession/CloudRequest.h; this forward goes once no branch in flight
// includes the old place. Nothing in src/ may include it (scripts/check-layers).
#include "TUHelpers/CloudSession/CloudRequest.h"
