#pragma once

#include "SimMessage.h"

namespace cloudsim {

// Bodies a real web server sends when things go wrong, for routes told to misbehave.
QByteArray htmlErrorPage(int status);   // the HTML page of a web server's error
QByteArray malformedJson();             // JSON cut off in the middle of a member
Response errorPage(int status);         // htmlErrorPage as a whole response

} // namespace cloudsim
