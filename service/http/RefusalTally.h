// Refusals and evictions counted per key, told as one summary line per key and interval
// (a minute in the service), so that the log shows who is turned away without a line per
// connection that a flood could fill the disk with.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quendrix::service {

class RefusalTally {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit RefusalTally(std::chrono::milliseconds interval);

    // One refusal or eviction of that kind ("408", "503", "evicted"...).
    void count(const std::string& key, std::string_view what, TimePoint now);
    // The keys whose interval has ended, each with its line; they are then forgotten.
    std::vector<std::pair<std::string, std::string>> due(TimePoint now);
    // When the next line is due; TimePoint::max() with nothing counted.
    TimePoint next() const;
    // Everything counted so far, due or not.
    std::vector<std::pair<std::string, std::string>> flush(TimePoint now);

private:
    struct Tally {
        TimePoint since;
        std::map<std::string, std::size_t, std::less<>> counts;
    };
    static std::string describe(const Tally& tally, TimePoint now);

    std::chrono::milliseconds m_interval;
    std::unordered_map<std::string, Tally> m_keys;
};

}  // namespace quendrix::service
