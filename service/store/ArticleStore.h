// The channel articles shown on the pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/store/Database.h"

namespace quendrix::service {

struct Article {
    std::int64_t id = 0;
    int channel = 0;
    std::string title;
    std::string source;
    std::string published;  // YYYY-MM-DD
    std::string summary;
    std::string body;  // paragraphs separated by blank lines
};

class ArticleStore {
public:
    explicit ArticleStore(Database& db);

    // For seeding inside a transaction whose lock the caller holds.
    void insertLocked(const Article& article);

    // Newest first.
    std::vector<Article> inChannel(int channel, int limit);
    std::vector<Article> latestOfChannels(int firstChannel, int limit);
    std::optional<Article> find(std::int64_t id);
    // Articles whose title, summary or body holds the keyword and whose source holds the
    // source text; an empty text matches everything. Both are taken literally (% and _ too).
    std::vector<Article> search(std::string_view keyword, std::string_view source, int limit);

private:
    Database& m_db;
};

}  // namespace quendrix::service
