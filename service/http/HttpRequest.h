// One request as the front read it: what routing, the throttle and the handlers all go by.
#pragma once

#include <any>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendrix::service {

struct HttpRequest {
    std::string method;
    // Decoded from %XX; the target's query is not part of it.
    std::string path;
    // The query's name=value pairs, decoded (also "+" as a space), in their order.
    std::vector<std::pair<std::string, std::string>> params;
    // The peer's numeric address, for the log.
    std::string peer;
    // Whom the caps and throttles count it for (see PeerIdentity).
    std::string key;
    // What the route's admission decoded from the request, so that the handler does not
    // decode it again.
    std::any routed;

    bool headOnly() const { return method == "HEAD"; }
    bool hasParam(std::string_view name) const;
    // The first value of that name, or empty.
    std::string param(std::string_view name) const;

    // Fills params from a query (without its "?").
    void readQuery(std::string_view query);
};

}  // namespace quendrix::service
