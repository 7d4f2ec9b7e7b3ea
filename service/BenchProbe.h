// What the service adds for the benchmarks when it runs with --bench: a log line with the
// wall-clock time in microseconds for every request it sees, and a script in every page that
// reports the page's paint timing back to /bench/paint, which logs it. The client and the
// browser it is compared with are measured from outside; nothing of this is in the client.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

#include "service/ServiceLog.h"

namespace quendrix::service {

class BenchProbe {
public:
    // The page with the reporting script at the end of its head.
    static std::string withScript(std::string html);
    // The pages' policy, widened by the inline script and its report back to the service.
    static const char* contentSecurityPolicy();

    // Logs "bench seen <epoch us> <path>[ co=<n>]" for every request, before routing, and
    // serves /bench/paint, which logs "bench paint <name> at=<epoch ms> page=<page>".
    static void install(httplib::Server& server, ServiceLog& log);
};

}  // namespace quendrix::service
