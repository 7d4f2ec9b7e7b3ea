#include "browser/WebKitLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace quendrix {

namespace {

std::atomic<bool> s_preloaded{false};

const WebKitLibrary* load()
{
    // Never closed: its types stay registered with GObject for the rest of the process.
    void* handle = dlopen(QUENDRIX_WEBKIT_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return nullptr;
    static WebKitLibrary library;
    bool complete = true;
#define QUENDRIX_WEBKIT_RESOLVE(member, symbol)                                          \
    library.member = reinterpret_cast<decltype(library.member)>(dlsym(handle, #symbol)); \
    complete = complete && library.member != nullptr;
    QUENDRIX_WEBKIT_ENTRIES(QUENDRIX_WEBKIT_RESOLVE)
#undef QUENDRIX_WEBKIT_RESOLVE
    return complete ? &library : nullptr;
}

}  // namespace

const WebKitLibrary* WebKitLibrary::get()
{
    static const WebKitLibrary* const library = load();
    return library;
}

void WebKitLibrary::preload()
{
    static std::once_flag started;
    std::call_once(started, [] {
        // Detached: a process that ends meanwhile waits in its exit for the loader to finish.
        std::thread([] {
            // Only the mapping: the entries are looked up by get(), on the toolkit's thread.
            dlopen(QUENDRIX_WEBKIT_SONAME, RTLD_NOW | RTLD_LOCAL);
            s_preloaded = true;
        }).detach();
    });
}

bool WebKitLibrary::preloaded()
{
    return s_preloaded;
}

}  // namespace quendrix
