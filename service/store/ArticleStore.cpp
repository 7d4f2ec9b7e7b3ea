// The queries of the articles: latest, per channel, by id, by keyword.
#include "service/store/ArticleStore.h"

namespace quendrix::service {

namespace {

// The trailing space lets each query append its WHERE clause directly. read() depends on this
// column order.
constexpr std::string_view kColumns =
    "SELECT id, channel, title, source, published, summary, body FROM articles ";

Article read(const Statement& st)
{
    // channel is narrowed to int; the table's CHECK keeps it within 0 to 9.
    return Article{st.integer(0), static_cast<int>(st.integer(1)),
                   st.text(2),    st.text(3),
                   st.text(4),    st.text(5),
                   st.text(6)};
}

std::vector<Article> readAll(Statement& st)
{
    std::vector<Article> articles;
    while (st.step())
        articles.push_back(read(st));
    return articles;
}

// A LIKE pattern that matches the text anywhere, with the text's own wildcards escaped.
std::string containing(std::string_view text)
{
    // Example: "50%_" becomes "%50\%\_%", which matches that text literally anywhere. An empty
    // text gives "%%", which matches every value, since these columns are NOT NULL.
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + '%';
}

}  // namespace

ArticleStore::ArticleStore(Database& db) : m_db(db) {}

void ArticleStore::insertLocked(const Article& article)
{
    // id is left out so SQLite assigns a new one, and article.id is ignored. A channel outside 0
    // to 9 is rejected by the table's CHECK.
    m_db.prepare(
            "INSERT INTO articles(channel, title, source, published, summary, body) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, std::int64_t{article.channel})
        .bind(2, article.title)
        .bind(3, article.source)
        .bind(4, article.published)
        .bind(5, article.summary)
        .bind(6, article.body)
        .run();
}

std::vector<Article> ArticleStore::inChannel(int channel, int limit)
{
    auto lock = m_db.lock();
    auto st = m_db.prepare(std::string(kColumns) +
                           "WHERE channel = ?1 ORDER BY published DESC, id DESC LIMIT ?2");
    st.bind(1, std::int64_t{channel}).bind(2, std::int64_t{limit});
    return readAll(st);
}

std::vector<Article> ArticleStore::latestOfChannels(int firstChannel, int limit)
{
    auto lock = m_db.lock();
    // A firstChannel of 0 covers every channel; 1 leaves out channel 0.
    auto st = m_db.prepare(std::string(kColumns) +
                           "WHERE channel >= ?1 ORDER BY published DESC, id DESC LIMIT ?2");
    st.bind(1, std::int64_t{firstChannel}).bind(2, std::int64_t{limit});
    return readAll(st);
}

std::optional<Article> ArticleStore::find(std::int64_t id)
{
    auto lock = m_db.lock();
    // id is the primary key, so at most one row comes back.
    auto st = m_db.prepare(std::string(kColumns) + "WHERE id = ?1");
    st.bind(1, id);
    if (!st.step())
        return std::nullopt;
    return read(st);
}

std::vector<Article> ArticleStore::search(std::string_view keyword, std::string_view source,
                                          int limit)
{
    auto lock = m_db.lock();
    auto st = m_db.prepare(std::string(kColumns) +
                           "WHERE (title LIKE ?1 ESCAPE '\\' OR summary LIKE ?1 ESCAPE '\\' "
                           "OR body LIKE ?1 ESCAPE '\\') AND source LIKE ?2 ESCAPE '\\' "
                           "ORDER BY published DESC, id DESC LIMIT ?3");
    // ?1 is bound once and serves all three columns. The ESCAPE clause names the backslash that
    // containing() inserts. SQLite's LIKE ignores case for ASCII letters only.
    st.bind(1, containing(keyword)).bind(2, containing(source)).bind(3, std::int64_t{limit});
    return readAll(st);
}

}  // namespace quendrix::service
