// Request heads that two readers of HTTP could read apart (smuggling, desync), each with the
// status the service refuses it with. The head reader's unit test and the service's own
// table both go through them; fuzz/corpus/request_head holds them as seeds.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quendrix::service {

struct HeadCase {
    const char* what;
    std::string bytes;
    int status;
};

inline void PrintTo(const HeadCase& head, std::ostream* out)
{
    *out << head.what;
}

std::vector<HeadCase> desyncHeads();

// The case's name as a test name.
std::string caseName(const char* what);

}  // namespace quendrix::service
