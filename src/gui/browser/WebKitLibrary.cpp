// The WebKitGTK loader: which library the client takes, its entries, and why none would do.
#include "browser/WebKitLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace quendrix {

namespace {

std::atomic<bool> s_preloaded{false};
std::string s_failure;

struct Candidate {
    const char* soname;
    const char* package;
};

// 4.1 first: it is the one maintained where both are installed. The switch narrows the
// choice to one API; a value it does not know leaves both.
std::vector<Candidate> candidates()
{
    const Candidate api41{WebKitLibrary::kSoname41, WebKitLibrary::kPackage41};
    const Candidate api40{WebKitLibrary::kSoname40, WebKitLibrary::kPackage40};
    const char* wanted = std::getenv(WebKitLibrary::kApiVariable);
    if (wanted != nullptr && std::strcmp(wanted, "4.0") == 0)
        return {api40};
    if (wanted != nullptr && std::strcmp(wanted, "4.1") == 0)
        return {api41};
    return {api41, api40};
}

// The first candidate that loads. Once one has loaded no other is tried, even when it lacks
// an entry: 4.1 brings libsoup 3 and 4.0 libsoup 2, which abort a process that has both.
void* openFirst(const char** soname, std::string* failure)
{
    for (const Candidate& candidate : candidates()) {
        if (void* handle = dlopen(candidate.soname, RTLD_NOW | RTLD_LOCAL)) {
            *soname = candidate.soname;
            return handle;
        }
        if (failure != nullptr) {
            const char* error = dlerror();
            *failure += std::string(failure->empty() ? "" : "; ") +
                        (error != nullptr ? error : candidate.soname);
        }
    }
    return nullptr;
}

const WebKitLibrary* load()
{
    static WebKitLibrary library;
    // Never closed: its types stay registered with GObject for the rest of the process.
    void* handle = openFirst(&library.soname, &s_failure);
    if (handle == nullptr) {
        std::fprintf(stderr, "quendrix: the page engine (WebKitGTK) cannot be loaded: %s\n",
                     s_failure.c_str());
        return nullptr;
    }
    std::string missing;
#define QUENDRIX_WEBKIT_RESOLVE(member, symbol)                                          \
    library.member = reinterpret_cast<decltype(library.member)>(dlsym(handle, #symbol)); \
    if (library.member == nullptr)                                                       \
        missing += std::string(missing.empty() ? "" : ", ") + #symbol;
    QUENDRIX_WEBKIT_ENTRIES(QUENDRIX_WEBKIT_RESOLVE)
#undef QUENDRIX_WEBKIT_RESOLVE
#define QUENDRIX_WEBKIT_RESOLVE_OPTIONAL(member, symbol) \
    library.member = reinterpret_cast<decltype(library.member)>(dlsym(handle, #symbol));
    QUENDRIX_WEBKIT_OPTIONAL_ENTRIES(QUENDRIX_WEBKIT_RESOLVE_OPTIONAL)
#undef QUENDRIX_WEBKIT_RESOLVE_OPTIONAL
    if (!missing.empty()) {
        s_failure = std::string(library.soname) + " lacks " + missing;
        std::fprintf(stderr, "quendrix: the page engine (WebKitGTK) is too old: %s\n",
                     s_failure.c_str());
        return nullptr;
    }
    return &library;
}

}  // namespace

const WebKitLibrary* WebKitLibrary::get()
{
    static const WebKitLibrary* const library = load();
    return library;
}

bool WebKitLibrary::isMainDocument(WebKitWebView* view,
                                   WebKitResponsePolicyDecision* decision) const
{
    if (response_policy_decision_is_main_frame_main_resource != nullptr)
        return response_policy_decision_is_main_frame_main_resource(decision) != FALSE;
    // The view's address follows its provisional load and each redirect, so while the main
    // document's answer is decided it is that answer's request; a frame's differs. Fragments
    // never reach the network and are left out.
    const char* request = uri_request_get_uri(response_policy_decision_get_request(decision));
    const char* loading = web_view_get_uri(view);
    if (request == nullptr || loading == nullptr)
        return false;
    const std::string_view a(request);
    const std::string_view b(loading);
    return a.substr(0, a.find('#')) == b.substr(0, b.find('#'));
}

const std::string& WebKitLibrary::failure()
{
    get();
    return s_failure;
}

std::string WebKitLibrary::packages()
{
    std::string names;
    for (const Candidate& candidate : candidates())
        names += std::string(names.empty() ? "" : " 或 ") + candidate.package;
    return names;
}

void WebKitLibrary::preload()
{
    static std::once_flag started;
    std::call_once(started, [] {
        // Detached: a process that ends meanwhile waits in its exit for the loader to finish.
        std::thread([] {
            // Only the mapping: the entries are looked up by get(), on the toolkit's thread.
            const char* soname = nullptr;
            openFirst(&soname, nullptr);
            s_preloaded = true;
        }).detach();
    });
}

bool WebKitLibrary::preloaded()
{
    return s_preloaded;
}

}  // namespace quendrix
