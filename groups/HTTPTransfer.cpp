/*
 * Fetches a URL into memory or into an open file through libcurl, whose entry points are looked up
 * at run time. Both fetch functions follow one path: makeHandle loads the library if needed and
 * applies the common settings, the fetch adds its own write callback, perform runs the transfer
 * and fills the result, and the handle is cleaned up. The write callbacks enforce the cap by
 * taking fewer bytes than offered, which makes libcurl fail the transfer. The table of entry
 * points is the one state shared between transfers.
 */
#include "groups/HTTPTransfer.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <new>
#include <mutex>

#include "base/PluginLog.h"

namespace quorel {

namespace {

constexpr long maxRedirects = 5;

// A variable that is set but empty counts as unset, so the upper-case name is still tried and
// callers get either null or a non-empty text.
const char* environment(const char* lower, const char* upper) {
    const char* value = std::getenv(lower);
    if (value == nullptr || *value == '\0') value = std::getenv(upper);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

bool isHTTPS(const std::string& url) {
    return url.size() >= 8 && strncasecmp(url.c_str(), "https://", 8) == 0;
}

// libcurl, loaded at the first transfer: a host that never fetches from a catalog never maps it,
// nor the TLS, LDAP and SSH libraries it brings.
struct CurlLibrary {
    CURLcode (*globalInit)(long flags) = nullptr;
    CURL* (*init)() = nullptr;
    CURLcode (*setopt)(CURL* handle, CURLoption option, ...) = nullptr;
    CURLcode (*perform)(CURL* handle) = nullptr;
    CURLcode (*getinfo)(CURL* handle, CURLINFO info, ...) = nullptr;
    const char* (*strerror)(CURLcode code) = nullptr;
    void (*cleanup)(CURL* handle) = nullptr;
};
CurlLibrary s_curl;  // complete once loaded, else all null

template <typename F>
bool take(void* library, const char* name, F& target) {
    // A missing symbol leaves target null and returns false, which ends the chain of lookups in
    // initialiseOnce.
    target = reinterpret_cast<F>(::dlsym(library, name));
    return target != nullptr;
}

// True once libcurl is loaded and initialised; said once in the log when it cannot be.
bool initialiseOnce() {
    static std::once_flag once;
    // A failed load returns normally from the lambda, so call_once counts it as done and later
    // transfers fail at once without trying again.
    std::call_once(once, [] {
        void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        CurlLibrary loaded;
        if (library == nullptr || !take(library, "curl_global_init", loaded.globalInit) ||
            !take(library, "curl_easy_init", loaded.init) || !take(library, "curl_easy_setopt", loaded.setopt) ||
            !take(library, "curl_easy_perform", loaded.perform) || !take(library, "curl_easy_getinfo", loaded.getinfo) ||
            !take(library, "curl_easy_strerror", loaded.strerror) || !take(library, "curl_easy_cleanup", loaded.cleanup)) {
            const char* error = library == nullptr ? ::dlerror() : nullptr;
            logError() << "libcurl cannot be loaded: " << (error != nullptr ? error : "an entry point is missing");
            return;
        }
        loaded.globalInit(CURL_GLOBAL_DEFAULT);
        // Copied only after every lookup succeeded, so testing one pointer below is enough to know
        // that all of them are there.
        s_curl = loaded;
    });
    return s_curl.init != nullptr;
}

int progressCallback(void* data, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* progress = static_cast<const TransferProgress*>(data);
    // An empty function means nobody is watching; 0 tells libcurl to go on, and any other value
    // aborts the transfer.
    if (progress == nullptr || !*progress) return 0;
    // The size may be unknown until the end: the dialog then stays at zero.
    const int32_t percent =
        total > 0 ? static_cast<int32_t>(static_cast<float>(now) * 100.0f / static_cast<float>(total)) : 0;
    return (*progress)(percent) ? 0 : 1;
}

// The common settings of both transfers; the error buffer belongs to the caller.
// The catalog fetch names a proxy only when there is one; a download always says what it found.
CURL* makeHandle(const std::string& url, char* errors, bool logEmptyProxy) {
    if (!initialiseOnce()) return nullptr;
    CURL* handle = s_curl.init();
    if (handle == nullptr) return nullptr;
    // libcurl copies string options, so temporaries such as the User-Agent text may die after the
    // call. The error buffer is not copied and must outlive the handle.
    s_curl.setopt(handle, CURLOPT_URL, url.c_str());
    s_curl.setopt(handle, CURLOPT_USERAGENT, userAgentText().c_str());
    s_curl.setopt(handle, CURLOPT_ERRORBUFFER, errors);
    // An address from a catalog must never reach a file, a mail server or anything but the web.
    s_curl.setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    s_curl.setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    s_curl.setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    s_curl.setopt(handle, CURLOPT_MAXREDIRS, maxRedirects);
    // Keeps libcurl from using signals for its timeouts, which would disturb a host process
    // running several threads.
    s_curl.setopt(handle, CURLOPT_NOSIGNAL, 1L);
    const std::string proxy = getSystemHTTPProxy(url);
    if (!proxy.empty() || logEmptyProxy) logInfo() << "Proxy detected: " << proxy;
    if (!proxy.empty()) {
        s_curl.setopt(handle, CURLOPT_PROXY, proxy.c_str());
        if (const char* excluded = environment("no_proxy", "NO_PROXY")) s_curl.setopt(handle, CURLOPT_NOPROXY, excluded);
    }
    return handle;
}

TransferResult perform(CURL* handle, const char* errors) {
    TransferResult result;
    const CURLcode code = s_curl.perform(handle);
    // Asked for even after a failure, since a response may have arrived before the transfer broke
    // off; without one the status stays 0.
    s_curl.getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    result.curlCode = static_cast<int32_t>(code);
    if (code != CURLE_OK) {
        logError() << "CURLCode: " << static_cast<int>(code);
        result.error = errors[0] != '\0' ? std::string(errors) : std::string(s_curl.strerror(code));
        return result;
    }
    // libcurl itself reports success here, so the body of the error page has already gone through
    // the write callback. Callers must look at ok before using what was received.
    if (result.status >= 400) {
        logError() << "HTTP status: " << result.status;
        result.error = "the server answered with HTTP status " + std::to_string(result.status);
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace

std::string userAgentText() { return std::string("Linux ") + programVersionText; }

std::string getSystemHTTPProxy(const std::string& url) {
    const char* value = isHTTPS(url) ? environment("https_proxy", "HTTPS_PROXY") : environment("http_proxy", "HTTP_PROXY");
    if (value == nullptr) return {};
    std::string text = value;
    const size_t scheme = text.find("://");
    if (scheme != std::string::npos) text.erase(0, scheme + 3);
    const size_t at = text.rfind('@');
    if (at != std::string::npos) text.erase(0, at + 1);  // credentials stay out of the log
    const size_t slash = text.find('/');
    if (slash != std::string::npos) text.erase(slash);
    return text;
}

size_t curlWriteToMemory(char* data, size_t size, size_t count, void* target) {
    auto* buffer = static_cast<MemoryBuffer*>(target);
    const size_t delivered = size * count;
    // Checked before appending, so the buffer never exceeds its cap; a body of exactly cap bytes
    // still passes.
    if (buffer->bytes.size() + delivered > buffer->cap) {
        buffer->overflowed = true;
        return 0;
    }
    try {
        // An exception must not travel through libcurl's C code, so a failed allocation becomes a
        // short count that ends the transfer.
        buffer->bytes.append(data, delivered);
    } catch (const std::bad_alloc&) {
        buffer->overflowed = true;
        return 0;
    }
    return delivered;
}

size_t curlWriteToFile(char* data, size_t size, size_t count, void* target) {
    auto* sink = static_cast<FileSink*>(target);
    if (size == 0) return 0;
    if (sink->written + size * count > sink->cap) {
        sink->overflowed = true;
        return 0;
    }
    // On a full disk fwrite takes fewer items, and the smaller count returned makes libcurl stop.
    // libcurl passes a size of 1, so items and bytes are the same number.
    const size_t items = std::fwrite(data, size, count, sink->file);
    sink->written += items * size;
    return items;
}

TransferResult fetchToMemory(const std::string& url, MemoryBuffer& buffer, const TransferTimeouts& timeouts) {
    char errors[CURL_ERROR_SIZE] = {};
    CURL* handle = makeHandle(url, errors, false);
    // -1 is not a libcurl code; it marks a transfer that never began.
    if (handle == nullptr) return TransferResult{false, -1, 0, "libcurl could not be started"};
    if (timeouts.connectSeconds > 0) s_curl.setopt(handle, CURLOPT_CONNECTTIMEOUT, timeouts.connectSeconds);
    if (timeouts.totalSeconds > 0) s_curl.setopt(handle, CURLOPT_TIMEOUT, timeouts.totalSeconds);
    s_curl.setopt(handle, CURLOPT_WRITEFUNCTION, &curlWriteToMemory);
    s_curl.setopt(handle, CURLOPT_WRITEDATA, &buffer);
    TransferResult result = perform(handle, errors);
    // libcurl would only report a write error here, so the real cause replaces its text.
    if (!result.ok && buffer.overflowed) result.error = "the answer is larger than " + std::to_string(buffer.cap) + " bytes";
    s_curl.cleanup(handle);
    return result;
}

TransferResult fetchToFile(const std::string& url, FileSink& sink, const TransferProgress& progress) {
    char errors[CURL_ERROR_SIZE] = {};
    CURL* handle = makeHandle(url, errors, true);
    if (handle == nullptr) return TransferResult{false, -1, 0, "libcurl could not be started"};
    s_curl.setopt(handle, CURLOPT_WRITEFUNCTION, &curlWriteToFile);
    s_curl.setopt(handle, CURLOPT_WRITEDATA, &sink);
    // libcurl calls the progress function only when this option is switched off. No timeout is set
    // for a download; returning false from progress is how the caller ends one.
    s_curl.setopt(handle, CURLOPT_NOPROGRESS, 0L);
    s_curl.setopt(handle, CURLOPT_XFERINFOFUNCTION, &progressCallback);
    s_curl.setopt(handle, CURLOPT_XFERINFODATA, &progress);
    TransferResult result = perform(handle, errors);
    if (!result.ok && sink.overflowed) result.error = "the file is larger than " + std::to_string(sink.cap) + " bytes";
    s_curl.cleanup(handle);
    return result;
}

}  // namespace quorel
