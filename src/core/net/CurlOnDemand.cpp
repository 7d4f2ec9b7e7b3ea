// The libcurl entry points that the HTTP client uses, defined here so that the program does
// not depend on the library at load time: each loads libcurl at its first call and forwards
// to the library's own. The library and the two dozen it needs (Kerberos, LDAP, SSH, GnuTLS)
// cost every start some 20 ms and 3 MB, for a login window that sends nothing until asked.
// Without the library an exchange fails as one without a network does.
#define CURL_DISABLE_TYPECHECK
#include "net/CurlOnDemand.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>
#include <thread>

namespace quendrix {

namespace {

void* library()
{
    // Never closed: curl_global_init's state lives in it.
    static void* const handle = dlopen(QUENDRIX_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <typename Function>
Function entry(const char* name)
{
    void* handle = library();
    return handle != nullptr ? reinterpret_cast<Function>(dlsym(handle, name)) : nullptr;
}

// The library's own function of this name, looked up once.
#define QUENDRIX_CURL_ENTRY(name) static const auto real = entry<decltype(&::name)>(#name)

// The type of a function's first parameter, as the header in use declares it.
template <typename Result, typename First, typename... Rest>
First firstParameter(Result (*)(First, Rest...));
// libcurl 8's header (Debian 13) takes the handle of curl_url_get as const, 7.88's does not.
using UrlGetHandle = decltype(firstParameter(&::curl_url_get));

}  // namespace

void preloadCurl()
{
    static std::once_flag started;
    std::call_once(started, [] { std::thread([] { library(); }).detach(); });
}

}  // namespace quendrix

using quendrix::entry;

extern "C" {

CURLcode curl_global_init(long flags)
{
    QUENDRIX_CURL_ENTRY(curl_global_init);
    return real != nullptr ? real(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void)
{
    QUENDRIX_CURL_ENTRY(curl_easy_init);
    return real != nullptr ? real() : nullptr;
}

// Every option takes one argument, whose type its number tells.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    QUENDRIX_CURL_ENTRY(curl_easy_setopt);
    if (real == nullptr)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = real(curl, option, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = real(curl, option, va_arg(arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = real(curl, option, va_arg(arguments, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = real(curl, option, va_arg(arguments, curl_off_t));
    else
        result = real(curl, option, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

CURLcode curl_easy_perform(CURL* curl)
{
    QUENDRIX_CURL_ENTRY(curl_easy_perform);
    return real != nullptr ? real(curl) : CURLE_FAILED_INIT;
}

// Every item is read into the place its one pointer argument shows.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    QUENDRIX_CURL_ENTRY(curl_easy_getinfo);
    if (real == nullptr)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    void* place = va_arg(arguments, void*);
    va_end(arguments);
    return real(curl, info, place);
}

void curl_easy_cleanup(CURL* curl)
{
    QUENDRIX_CURL_ENTRY(curl_easy_cleanup);
    if (real != nullptr)
        real(curl);
}

const char* curl_easy_strerror(CURLcode code)
{
    QUENDRIX_CURL_ENTRY(curl_easy_strerror);
    return real != nullptr ? real(code) : "libcurl is not available";
}

CURLHcode curl_easy_header(CURL* easy, const char* name, size_t index, unsigned int origin,
                           int request, struct curl_header** hout)
{
    QUENDRIX_CURL_ENTRY(curl_easy_header);
    return real != nullptr ? real(easy, name, index, origin, request, hout) : CURLHE_NOT_BUILT_IN;
}

void curl_free(void* p)
{
    QUENDRIX_CURL_ENTRY(curl_free);
    if (real != nullptr)
        real(p);
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* data)
{
    QUENDRIX_CURL_ENTRY(curl_slist_append);
    return real != nullptr ? real(list, data) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list)
{
    QUENDRIX_CURL_ENTRY(curl_slist_free_all);
    if (real != nullptr)
        real(list);
}

CURLU* curl_url(void)
{
    QUENDRIX_CURL_ENTRY(curl_url);
    return real != nullptr ? real() : nullptr;
}

void curl_url_cleanup(CURLU* handle)
{
    QUENDRIX_CURL_ENTRY(curl_url_cleanup);
    if (real != nullptr)
        real(handle);
}

CURLUcode curl_url_get(quendrix::UrlGetHandle handle, CURLUPart what, char** part,
                       unsigned int flags)
{
    QUENDRIX_CURL_ENTRY(curl_url_get);
    return real != nullptr ? real(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags)
{
    QUENDRIX_CURL_ENTRY(curl_url_set);
    return real != nullptr ? real(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

const char* curl_url_strerror(CURLUcode code)
{
    QUENDRIX_CURL_ENTRY(curl_url_strerror);
    return real != nullptr ? real(code) : "libcurl is not available";
}

}  // extern "C"
