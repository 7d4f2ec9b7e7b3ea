// The libcurl entry points that the HTTP client uses, and the two of libidn2 that it converts
// host names with, defined here so that the program does not depend on either library at load
// time: each loads its library at its first call and forwards to the library's own. libcurl
// and the two dozen it needs (Kerberos, LDAP, SSH, GnuTLS, libidn2 among them) cost every
// start some 20 ms and 3 MB, for a login window that sends nothing until asked. Without the
// library an exchange fails as one without a network does.
#define CURL_DISABLE_TYPECHECK
#include "net/CurlOnDemand.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <idn2.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <mutex>
#include <thread>

namespace quendrix {

namespace {

void* curlLibrary()
{
    // Never closed: curl_global_init's state lives in it.
    static void* const handle = dlopen(QUENDRIX_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

void* idnLibrary()
{
    // libcurl has it loaded already: this only finds it.
    static void* const handle = dlopen(QUENDRIX_IDN2_SONAME, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <typename Function>
Function entry(void* handle, const char* name)
{
    return handle != nullptr ? reinterpret_cast<Function>(dlsym(handle, name)) : nullptr;
}

// The library's own function of this name, looked up once.
#define QUENDRIX_CURL_ENTRY(name) \
    static const auto real = entry<decltype(&::name)>(curlLibrary(), #name)
#define QUENDRIX_IDN2_ENTRY(name) \
    static const auto real = entry<decltype(&::name)>(idnLibrary(), #name)

// The type of a function's first parameter, as the header in use declares it.
template <typename Result, typename First, typename... Rest>
First firstParameter(Result (*)(First, Rest...));
// libcurl 8's header (Debian 13) takes the handle of curl_url_get as const, 7.88's does not.
using UrlGetHandle = decltype(firstParameter(&::curl_url_get));

}  // namespace

void preloadCurl()
{
    static std::once_flag started;
    std::call_once(started, [] { std::thread([] { curlLibrary(); }).detach(); });
}

}  // namespace quendrix

using quendrix::curlLibrary;
using quendrix::entry;
using quendrix::idnLibrary;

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

CURLM* curl_multi_init(void)
{
    QUENDRIX_CURL_ENTRY(curl_multi_init);
    return real != nullptr ? real() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    QUENDRIX_CURL_ENTRY(curl_multi_cleanup);
    return real != nullptr ? real(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy)
{
    QUENDRIX_CURL_ENTRY(curl_multi_add_handle);
    return real != nullptr ? real(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy)
{
    QUENDRIX_CURL_ENTRY(curl_multi_remove_handle);
    return real != nullptr ? real(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    QUENDRIX_CURL_ENTRY(curl_multi_perform);
    return real != nullptr ? real(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_wait(CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeout,
                          int* ready)
{
    QUENDRIX_CURL_ENTRY(curl_multi_wait);
    return real != nullptr ? real(multi, extra, count, timeout, ready) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_timeout(CURLM* multi, long* milliseconds)
{
    QUENDRIX_CURL_ENTRY(curl_multi_timeout);
    return real != nullptr ? real(multi, milliseconds) : CURLM_BAD_HANDLE;
}

// Before 7.66 there is only curl_multi_wait, which returns at once when libcurl has no socket
// to wait on (a name lookup on its own thread, say): the rest of the wait, up to libcurl's own
// next timer, is slept here so that the caller's loop does not spin.
CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeout,
                          int* ready)
{
    QUENDRIX_CURL_ENTRY(curl_multi_poll);
    if (real != nullptr)
        return real(multi, extra, count, timeout, ready);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int events = 0;
    const CURLMcode rc = curl_multi_wait(multi, extra, count, timeout, &events);
    if (ready != nullptr)
        *ready = events;
    if (rc != CURLM_OK || events != 0)
        return rc;
    auto until = start + std::chrono::milliseconds(timeout);
    long due = -1;
    if (curl_multi_timeout(multi, &due) == CURLM_OK && due >= 0)
        until = std::min(until, Clock::now() + std::chrono::milliseconds(due));
    if (Clock::now() < until)
        std::this_thread::sleep_until(until);
    return rc;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued)
{
    QUENDRIX_CURL_ENTRY(curl_multi_info_read);
    return real != nullptr ? real(multi, queued) : nullptr;
}

// Null before 7.80: the caller words the code itself.
const char* curl_url_strerror(CURLUcode code)
{
    QUENDRIX_CURL_ENTRY(curl_url_strerror);
    return real != nullptr ? real(code) : nullptr;
}

// A name that cannot be converted without the library is refused as one without an ASCII form.
int idn2_lookup_u8(const uint8_t* src, uint8_t** lookupname, int flags)
{
    QUENDRIX_IDN2_ENTRY(idn2_lookup_u8);
    return real != nullptr ? real(src, lookupname, flags) : IDN2_MALLOC;
}

void idn2_free(void* ptr)
{
    QUENDRIX_IDN2_ENTRY(idn2_free);
    if (real != nullptr)
        real(ptr);
}

}  // extern "C"
