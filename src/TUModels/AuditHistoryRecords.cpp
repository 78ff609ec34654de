/*
 * Defines the two global lists of audit rows the header declares.
 */
#include "TUModels/AuditHistoryRecords.h"

QList<StructAuditHistory> AuditHistory;
QList<StructQuizFailAttempts> QuizFailAttempts;
