#pragma once
// HTTP(S) transfers of the group catalog and of group files, through libcurl. Only http and
// https are ever fetched (redirects included); the proxy comes from the standard environment
// variables. Blocking: runs on the calling thread (the one that drives the windows).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace quorel {

// Program version the User-Agent names ("Linux 0.9767").
inline constexpr const char* programVersionText = "0.9767";
std::string userAgentText();

// "host:port" (or "host") of the proxy the standard variables name for the URL's scheme
// (http_proxy / HTTP_PROXY; https_proxy / HTTPS_PROXY for https URLs); empty when none.
std::string getSystemHTTPProxy(const std::string& url);

// Bytes received into memory; a transfer that would grow it past cap is aborted.
struct MemoryBuffer {
    std::string bytes;
    size_t cap = 0;
    bool overflowed = false;
};
size_t curlWriteToMemory(char* data, size_t size, size_t count, void* buffer);

// Bytes received into an open file; a transfer that would write more than cap bytes is aborted.
struct FileSink {
    std::FILE* file = nullptr;
    uint64_t written = 0;
    uint64_t cap = 0;
    bool overflowed = false;
};
size_t curlWriteToFile(char* data, size_t size, size_t count, void* sink);

struct TransferResult {
    bool ok = false;
    int32_t curlCode = 0;  // libcurl's result code
    long status = 0;       // the HTTP status of the last response, 0 when none came
    std::string error;     // what went wrong, as shown to the user; empty on success
};

// Percent done while a download runs; return false to abort it.
using TransferProgress = std::function<bool(int32_t percent)>;

// Seconds; 0 leaves libcurl's default (no limit).
struct TransferTimeouts {
    long connectSeconds = 0;
    long totalSeconds = 0;
};

// A status of 400 or above, or a body beyond the cap, is a failure like any transfer error.
TransferResult fetchToMemory(const std::string& url, MemoryBuffer& buffer, const TransferTimeouts& timeouts = {});
TransferResult fetchToFile(const std::string& url, FileSink& sink, const TransferProgress& progress);

}  // namespace quorel
