// The per-key counts of refusals and evictions and their summary lines.
#include "service/http/RefusalTally.h"

#include <algorithm>

namespace quendrix::service {

namespace {

// A flood from ever new remote addresses folds into one line past this many keys.
constexpr std::size_t kMaxKeys = 4096;
constexpr const char* kOtherKeys = "others";

}  // namespace

RefusalTally::RefusalTally(std::chrono::milliseconds interval) : m_interval(interval) {}

void RefusalTally::count(const std::string& key, std::string_view what, TimePoint now)
{
    auto found = m_keys.find(key);
    if (found == m_keys.end()) {
        // Once kMaxKeys keys are held, every new key counts under "others", so the map holds at
        // most kMaxKeys + 1 entries until due() or flush() frees room.
        const std::string& into = m_keys.size() < kMaxKeys ? key : std::string(kOtherKeys);
        found = m_keys.try_emplace(into).first;
        // The start is set only for a fresh entry, so an "others" entry that already exists keeps
        // the time of its first refusal.
        if (found->second.counts.empty())
            found->second.since = now;
    }
    auto& counts = found->second.counts;
    if (auto it = counts.find(what); it != counts.end())
        ++it->second;
    else
        counts.emplace(std::string(what), 1);
}

std::string RefusalTally::describe(const Tally& tally, TimePoint now)
{
    // Whole seconds, rounded down and shown as at least 1: a flush 300 ms after the first count
    // says "in 1 s".
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - tally.since).count();
    std::string line = "turned away in " + std::to_string(std::max<long long>(seconds, 1)) + " s:";
    for (const auto& [what, count] : tally.counts)
        line += " " + std::to_string(count) + " " + what + ",";
    // Drops the trailing comma. A stored tally always has at least one count, so the line never
    // ends at the colon, e.g. "turned away in 60 s: 3 408, 1 evicted".
    line.pop_back();
    return line;
}

std::vector<std::pair<std::string, std::string>> RefusalTally::due(TimePoint now)
{
    std::vector<std::pair<std::string, std::string>> lines;
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        // A key is due once its interval since its first count has passed; erasing it means its
        // next refusal starts a new tally.
        if (it->second.since + m_interval <= now) {
            lines.emplace_back(it->first, describe(it->second, now));
            it = m_keys.erase(it);
        } else {
            ++it;
        }
    }
    return lines;
}

RefusalTally::TimePoint RefusalTally::next() const
{
    auto next = TimePoint::max();
    for (const auto& [key, tally] : m_keys)
        next = std::min(next, tally.since + m_interval);
    return next;
}

std::vector<std::pair<std::string, std::string>> RefusalTally::flush(TimePoint now)
{
    std::vector<std::pair<std::string, std::string>> lines;
    // Unlike due(), every key is told and forgotten whatever its start time.
    for (const auto& [key, tally] : m_keys)
        lines.emplace_back(key, describe(tally, now));
    m_keys.clear();
    return lines;
}

}  // namespace quendrix::service
