// Which handler answers which path: exact paths, one folder of names, and the rest. A route
// whose requests are costly also says when one may be answered, so that the front holds it
// until then, and what to answer at once when its key already has its share waiting.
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
    // A password is hashed: the request runs in the lane of such requests, a few at a time
    // per key and in all, so that nothing else waits behind them.
    bool costly = false;
    // Set for throttled routes only. admit: reserves the request's turn and returns it (now,
    // or later), noting in the request what it decoded; release: gives the reservation back
    // for a request refused or abandoned before it ran; busy: the answer at once to one
    // that would wait while its key already has its share waiting.
    std::function<TimePoint(HttpRequest&, TimePoint now)> admit;
    std::function<void(const HttpRequest&, TimePoint now)> release;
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
