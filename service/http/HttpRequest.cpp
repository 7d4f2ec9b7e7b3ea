// The query's parameters of a request: reading them once and looking them up.
#include "service/http/HttpRequest.h"

#include "service/http/PercentCoding.h"

namespace quendrix::service {

// A name given without "=" still counts as present, with an empty value.
bool HttpRequest::hasParam(std::string_view name) const
{
    for (const auto& [key, value] : params) {
        if (key == name)
            return true;
    }
    return false;
}

// An empty result cannot tell an absent name from an empty value, so check hasParam when that
// matters.
std::string HttpRequest::param(std::string_view name) const
{
    for (const auto& [key, value] : params) {
        if (key == name)
            return value;
    }
    return {};
}

void HttpRequest::readQuery(std::string_view query)
{
    while (!query.empty()) {
        auto end = query.find('&');
        auto pair = query.substr(0, end);
        // For "a=1&&b" this yields ("a","1"), skips the empty piece, then yields ("b","").
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        if (pair.empty())
            continue;
        // Only the first "=" splits the pair, so "x=a=b" gives the value "a=b".
        auto equals = pair.find('=');
        if (equals == std::string_view::npos)
            params.emplace_back(percentDecoded(pair, true), std::string());
        else
            params.emplace_back(percentDecoded(pair.substr(0, equals), true),
                                percentDecoded(pair.substr(equals + 1), true));
    }
}

}  // namespace quendrix::service
