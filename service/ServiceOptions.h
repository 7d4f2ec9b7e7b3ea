// The command line of quendrix-service.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quendrix::service {

struct ServiceOptions {
    std::string host;
    int port = 0;
    std::filesystem::path dataDir;
    bool help = false;
    bool bench = false;
};

class ServiceOptionParser {
public:
    // Defaults: the host and port of the client's compiled-in base URL, and the data folder
    // under $XDG_DATA_HOME (or ~/.local/share). On a bad command line: nullopt and error.
    static std::optional<ServiceOptions> parse(const std::vector<std::string>& args,
                                               std::string& error);
    static std::string usage();
};

}  // namespace quendrix::service
