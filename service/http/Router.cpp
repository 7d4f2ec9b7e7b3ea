// The routes by exact path, by folder, and the one for every other path.
#include "service/http/Router.h"

#include <algorithm>

namespace quendrix::service {

void Router::exact(std::string path, Route route)
{
    m_exact.insert_or_assign(std::move(path), std::move(route));
}

void Router::under(std::string prefix, Route route)
{
    m_under.emplace_back(std::move(prefix), std::move(route));
    // Kept sorted by prefix length, longest first, so find takes the most specific folder;
    // stable_sort keeps equal lengths in the order added.
    std::stable_sort(m_under.begin(), m_under.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

const Route& Router::find(std::string_view path) const
{
    if (auto found = m_exact.find(std::string(path)); found != m_exact.end())
        return found->second;
    for (const auto& [prefix, route] : m_under) {
        // A path shorter than the prefix yields a shorter substr and so no match; an empty prefix
        // matches every path.
        if (path.substr(0, prefix.size()) == prefix)
            return route;
    }
    return m_otherwise;
}

}  // namespace quendrix::service
