#include "TUModels/StructTuaMessage.h"

QList<StructTuaMessage> TuaMessage;
QList<StructTuaMessage> TuaMessageOriginal;
