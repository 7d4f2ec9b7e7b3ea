// A loopback server for pages that report back what they could do, and a look at the web
// processes a test has started.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TestSite.h"
#include "WaitUntil.h"

typedef struct _WebKitWebView WebKitWebView;

namespace quendrix::test {

// Serves the pages given to it under /page/<name>; a page reports with
// GET /report?what=<name>&text=<value>. Every request's target is kept.
class ReportServer {
public:
    ReportServer();

    void addPage(const std::string& name, const std::string& html);
    std::string url(const std::string& path) const { return m_site.url(path); }
    // The last report of that name, if any came.
    std::optional<std::string> report(const std::string& what) const;
    std::vector<std::string> targets() const { return m_site.targets(); }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_pages;
    std::map<std::string, std::string> m_reports;
    TestSite m_site;  // last: it stops before what its routes use goes
};

// Runs a script in the view's page and gives its result as text; also as a click would,
// since WebKit runs such scripts as the user's gesture.
std::string evaluate(WebKitWebView* view, const std::string& script);
// The WebKit web processes below this process, however deep (bubblewrap sits between).
std::set<int> webProcesses();
// The mount namespace of a process, as its /proc link names it.
std::string mountNamespace(int pid);

}  // namespace quendrix::test
