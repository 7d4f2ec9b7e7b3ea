// What the service adds for the benchmarks when it runs with --bench: a log line with the
// wall-clock time in microseconds for every request it answers, and a script in every page
// that reports the page's paint timing back to /bench/paint, which logs it. The client and the
// browser it is compared with are measured from outside; nothing of this is in the client.
#pragma once

#include <string>

#include "service/ServiceLog.h"
#include "service/http/HttpRequest.h"
#include "service/http/HttpResponse.h"

namespace quendrix::service {

class BenchProbe {
public:
    // The page with the reporting script at the end of its head.
    static std::string withScript(std::string html);
    // The pages' policy, widened by the inline script and its report back to the service.
    static const char* contentSecurityPolicy();

    // Logs "bench seen <epoch us> <path>[ co=<n>]".
    static void seen(const HttpRequest& req, ServiceLog& log);
    // The answer of /bench/paint, which logs "bench paint <name> at=<epoch ms> page=<page>".
    static HttpResponse paint(const HttpRequest& req, ServiceLog& log);
};

}  // namespace quendrix::service
