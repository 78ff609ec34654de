/*
 * Canned failure bodies: an XHTML error page with the status and its reason phrase in the title
 * and heading, a JSON text that stops inside a string, and that error page wrapped as a text/html
 * Response with the same status.
 */
#include "SimPages.h"

namespace cloudsim {

QByteArray htmlErrorPage(int status)
{
    const QByteArray title = QByteArray::number(status) + " - " + reasonPhrase(status);
    return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\r\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n<head>\r\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"/>\r\n"
           "<title>" + title + "</title>\r\n</head>\r\n<body>\r\n"
           "<div id=\"header\"><h1>Server Error</h1></div>\r\n"
           "<div id=\"content\"><div class=\"content-container\"><fieldset>\r\n"
           "<h2>" + title + "</h2>\r\n"
           "<h3>There is a problem with the resource you are looking for, and it cannot be displayed.</h3>\r\n"
           "</fieldset></div></div>\r\n</body>\r\n</html>\r\n";
}

QByteArray malformedJson()
{
    // The text ends inside a string value, with no closing quote, brace or bracket, so a JSON
    // parser rejects it.
    return R"([{"MessageCode":"5000012","Language":"en","MessageDescription":"Cloud not resp)";
}

Response errorPage(int status)
{
    return Response{status, "text/html", {}, htmlErrorPage(status)};
}

} // namespace cloudsim
