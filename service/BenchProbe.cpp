// The benchmarks' probe: the timing script in the pages and the log lines of what it saw.
#include "service/BenchProbe.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace quendrix::service {

namespace {

// Paint entries carry their time since the page's time origin; origin plus start time is the
// wall-clock time of the paint, which the benchmark sets against the time of its click.
constexpr std::string_view kScript =
    "<script>(function(){"
    "var co=new URLSearchParams(location.search).get('co');"
    "var page=location.pathname+(co===null?'':'?co='+co);"
    "function report(e){fetch('/bench/paint?name='+encodeURIComponent(e.name)+'&at='+"
    "(performance.timeOrigin+e.startTime).toFixed(3)+'&page='+encodeURIComponent(page),"
    "{cache:'no-store'}).catch(function(){});}"
    "try{new PerformanceObserver(function(list){list.getEntries().forEach(report);})"
    ".observe({type:'paint',buffered:true});}catch(e){}"
    "})();</script>";

std::string microsecondsNow()
{
    using namespace std::chrono;
    return std::to_string(
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

bool plainWord(std::string_view text)
{
    if (text.empty() || text.size() > 40)
        return false;
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || c == '-'))
            return false;
    }
    return true;
}

// "/form/..." with at most a channel number; anything else is not logged as it came.
bool plainPage(std::string_view text)
{
    if (text.empty() || text.size() > 40 || text.front() != '/')
        return false;
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
              c == '_' || c == '?' || c == '=' || c == '-'))
            return false;
    }
    return true;
}

}  // namespace

std::string BenchProbe::withScript(std::string html)
{
    const auto head = html.find("</head>");
    if (head != std::string::npos)
        html.insert(head, kScript);
    return html;
}

const char* BenchProbe::contentSecurityPolicy()
{
    return "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; "
           "connect-src 'self'; form-action 'self'; base-uri 'none'";
}

void BenchProbe::seen(const HttpRequest& req, ServiceLog& log)
{
    std::string what = "bench seen " + microsecondsNow() + ' ' + req.path;
    // The channel is the only parameter that tells requests apart; the others carry
    // tokens and cipher text.
    if (req.hasParam("co"))
        what += " co=" + req.param("co").substr(0, 4);
    log.line(req.peer, what);
}

HttpResponse BenchProbe::paint(const HttpRequest& req, ServiceLog& log)
{
    const std::string name = req.param("name");
    const std::string at = req.param("at");
    const std::string page = req.param("page");
    char* end = nullptr;
    const double ms = std::strtod(at.c_str(), &end);
    if (!plainWord(name) || !plainPage(page) || at.empty() || *end != '\0' || !std::isfinite(ms))
        return HttpResponse::bare(400);
    log.line(req.peer, "bench paint " + name + " at=" + at + " page=" + page);
    HttpResponse res = HttpResponse::bare(204);
    res.setHeader("Cache-Control", "no-store");
    return res;
}

}  // namespace quendrix::service
