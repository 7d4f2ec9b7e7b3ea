// The articles a new database starts with, a handful per channel.
#pragma once

#include <vector>

#include "service/store/ArticleStore.h"

namespace quendrix::service {

class ArticleSeed {
public:
    static std::vector<Article> articles();
};

}  // namespace quendrix::service
