#pragma once

#include "SimMessage.h"

namespace cloudsim {

// multipart/form-data (RFC 7578 on RFC 2046): fills request.parts from request.body, or
// request.multipartError when the body does not follow the format.
void parseMultipart(Request& request);

// The parts of a multipart body with this boundary; std::nullopt and *error when malformed.
std::optional<QList<FormPart>> parseMultipartBody(const QByteArray& body, const QByteArray& boundary, QString* error);

// The parameters of a header field value such as
// `form-data; name="file"; filename="a \"b\".txt"`: names lower-cased, quoted values unquoted.
HeaderList headerParameters(const QByteArray& fieldValue);

} // namespace cloudsim
