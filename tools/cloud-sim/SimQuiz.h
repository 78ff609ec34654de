#pragma once

// The quiz routes with a memory, as the cloud keeps them: the tracker returns what was last
// written for a quiz, firmware and transmitter; a submission is graded against the answer key
// (data/quiz/QuizAnswerKey.json); every failed grading adds a failed attempt to the ones the
// fixture already holds, so three more failures lock the quiz (more than three in all).

#include "SimRouteTable.h"

#include <QString>

namespace cloudsim {

void addQuizRoutes(RouteTable& routes, const QString& dataDir);

} // namespace cloudsim
