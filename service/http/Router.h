// Which handler answers which path: exact paths, one folder of names, and the rest. A route
// whose requests are costly also says when one may be answered, so that the front holds it
// until then, and what to answer at once when its address already has its share waiting.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "service/http/HttpRequest.h"
#include "service/http/HttpResponse.h"

namespace quendrix::service {

struct Route {
    using TimePoint = std::chrono::steady_clock::time_point;
    using Answer = std::function<HttpResponse(const HttpRequest&)>;

    Answer answer;
    // Set for throttled routes only. turn: when the request may be answered (now, or later);
    // book: that request waits for that time, so later ones wait longer; busy: the answer to
    // one that would wait while its address has its share waiting.
    std::function<TimePoint(const HttpRequest&, TimePoint now)> turn;
    std::function<void(const HttpRequest&, TimePoint at)> book;
    Answer busy;
};

class Router {
public:
    void exact(std::string path, Route route);
    // Paths that begin with the prefix, tried after the exact ones, longest prefix first.
    void under(std::string prefix, Route route);
    // Every other path.
    void otherwise(Route route) { m_otherwise = std::move(route); }

    const Route& find(std::string_view path) const;

private:
    std::unordered_map<std::string, Route> m_exact;
    std::vector<std::pair<std::string, Route>> m_under;
    Route m_otherwise;
};

}  // namespace quendrix::service
