// An answer's head and body as they go on the wire, and the bare answers of a status.
#include "service/http/HttpResponse.h"

namespace quendrix::service {

void HttpResponse::setHeader(std::string name, std::string value)
{
    // Names are not checked for duplicates, so each call adds another header line.
    headers.emplace_back(std::move(name), std::move(value));
}

std::string_view HttpResponse::reason(int status)
{
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Content Too Large";
        case 414:
            return "URI Too Long";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        default:
            // Any status not listed above, including 503, gets this phrase.
            return "Service Unavailable";
    }
}

HttpResponse HttpResponse::bare(int status)
{
    HttpResponse response;
    response.status = status;
    // The Allow header lists the only two methods the server routes, GET and HEAD.
    if (status == 405)
        response.setHeader("Allow", "GET, HEAD");
    return response;
}

std::string HttpResponse::wire(bool headOnly) const
{
    // The Server header appears on every answer, ahead of the caller's own headers.
    std::string text = "HTTP/1.1 " + std::to_string(status) + ' ' + std::string(reason(status)) +
                       "\r\nServer: quendrix-service\r\n";
    if (!contentType.empty())
        text += "Content-Type: " + contentType + "\r\n";
    for (const auto& [name, value] : headers)
        text += name + ": " + value + "\r\n";
    // A 204 carries no length, every other answer its exact one.
    if (status != 204)
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // Every answer tells the client the connection ends with it.
    text += "Connection: close\r\n\r\n";
    if (!headOnly && status != 204)
        text += body;
    return text;
}

}  // namespace quendrix::service
