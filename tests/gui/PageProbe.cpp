// The report server and the web process look-ups of the page tests.
#include "PageProbe.h"

#include <dirent.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace quendrix::test {

ReportServer::ReportServer()
    : m_site({{"/page/(.+)",
               [this](const httplib::Request& request, httplib::Response& response) {
                   // Both routes lock m_mutex because httplib answers on its own worker threads
                   // while the test thread adds pages and reads reports.
                   std::lock_guard lock(m_mutex);
                   // matches[1] is the name after /page/: for /page/probe it is "probe".
                   const auto page = m_pages.find(request.matches[1]);
                   if (page == m_pages.end()) {
                       // A name never given to addPage gets a 404 with no body.
                       response.status = 404;
                       return;
                   }
                   response.set_content(page->second, "text/html; charset=utf-8");
               }},
              {"/report", [this](const httplib::Request& request, httplib::Response& response) {
                   std::lock_guard lock(m_mutex);
                   // A later report with the same what replaces the earlier one, so report() gives
                   // only the last value.
                   m_reports[request.get_param_value("what")] = request.get_param_value("text");
                   response.status = 204;
               }}})
{
}

void ReportServer::addPage(const std::string& name, const std::string& html)
{
    std::lock_guard lock(m_mutex);
    // Adding a name again replaces its page.
    m_pages[name] = html;
}

std::optional<std::string> ReportServer::report(const std::string& what) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_reports.find(what);
    if (found == m_reports.end())
        return std::nullopt;
    return found->second;
}

std::string evaluate(WebKitWebView* view, const std::string& script)
{
    struct Result {
        bool done = false;
        std::string text;
    } result;
    // The callback and waitUntil share result on this stack frame, so the wait must finish before
    // returning; -1 marks the script as NUL-terminated.
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            auto* result = static_cast<Result*>(data);
            // A failed or throwing script finishes with no value: text stays empty, yet done is
            // still set so the wait ends.
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(source), async, nullptr)) {
                gchar* text = jsc_value_to_string(value);
                result->text = text;
                g_free(text);
                g_object_unref(value);
            }
            result->done = true;
        },
        &result);
    waitUntil([&] { return result.done; });
    return result.text;
}

std::set<int> webProcesses()
{
    std::map<int, int> parents;
    std::set<int> named;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
        // Only all-digit entries are processes; entries such as self or sys are skipped.
        if (std::strspn(entry->d_name, "0123456789") != std::strlen(entry->d_name))
            continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // stat reads "pid (comm) state ppid ..."; the name may hold spaces or parentheses, so the
        // fields are read after the last ')'.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        // Zombies are left out as exited processes.
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2 || state == 'Z')
            continue;
        const int pid = std::stoi(entry->d_name);
        parents[pid] = parent;
        // The kernel keeps at most 15 characters of a process name, so only that much of
        // WebKitWebProcess can be matched.
        if (line.compare(open + 1, 15, "WebKitWebProces") == 0)
            named.insert(pid);
    }
    if (proc != nullptr)
        closedir(proc);
    std::set<int> found;
    for (const int pid : named) {
        // Walks up from each web process's parent until it meets this process, reaches init (1) or
        // reaches a parent not seen in /proc (0): for web process 900 under bwrap 850 under us at
        // 800, it checks 850 and then 800 matches.
        for (int up = parents[pid]; up > 1; up = parents.count(up) ? parents[up] : 0) {
            if (up == getpid()) {
                found.insert(pid);
                break;
            }
        }
    }
    return found;
}

std::string mountNamespace(int pid)
{
    std::error_code error;
    // Errors give an empty path; two processes share a mount namespace when their strings are
    // equal.
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/mnt", error)
        .string();
}

}  // namespace quendrix::test
