/*
 * Answers questions about the processor, system and machine from sysfs, /proc/cpuinfo, sysconf and
 * uname. The queries keep no state between calls, and those returning bool write their result only
 * on success. Clock speed and machine model each try a sysfs file first and fall back to a second
 * source.
 */
#include "platform/sysinfo/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <utility>

namespace quorel::sysinfo {

namespace {

// An empty first line counts as a failure, just like a file that cannot be opened.
bool readFirstLine(const char* path, std::string& line) {
    std::ifstream in(path);
    return static_cast<bool>(std::getline(in, line)) && !line.empty();
}

// For "core id : 3" this gives "3"; a line with no colon, or only blanks after it, gives an empty
// string.
std::string valueAfterColon(const std::string& line) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) return {};
    size_t start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
}

}  // namespace

bool cpuFrequencyHz(uint64_t& hertz) {
    std::string line;
    // The nominal maximum in kHz; virtual machines often have no cpufreq and give "cpu MHz" only.
    if (readFirstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", line)) {
        char* end = nullptr;
        unsigned long long kilohertz = std::strtoull(line.c_str(), &end, 10);
        // If no digits were read or the value is zero, the search goes on to /proc/cpuinfo. A
        // reading of 3600000 kHz becomes 3600000000 Hz.
        if (end != line.c_str() && kilohertz > 0) {
            hertz = kilohertz * 1000ull;
            return true;
        }
    }
    std::ifstream cpuinfo("/proc/cpuinfo");
    while (std::getline(cpuinfo, line)) {
        // rfind with position 0 tests for a prefix. The first matching line decides the result,
        // even if its value does not parse.
        if (line.rfind("cpu MHz", 0) != 0) continue;
        std::string value = valueAfterColon(line);
        char* end = nullptr;
        double megahertz = std::strtod(value.c_str(), &end);
        if (end == value.c_str() || megahertz <= 0.0) return false;
        hertz = static_cast<uint64_t>(megahertz * 1e6);
        return true;
    }
    return false;
}

bool activeCPUCount(int32_t& count) {
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (online <= 0) return false;
    count = static_cast<int32_t>(online);
    return true;
}

// Counts configured processors, including ones currently offline, so it can exceed activeCPUCount.
bool logicalCPUCount(int32_t& count) {
    long configured = ::sysconf(_SC_NPROCESSORS_CONF);
    if (configured <= 0) return false;
    count = static_cast<int32_t>(configured);
    return true;
}

bool physicalCPUCount(int32_t& count) {
    // Distinct (package, core) pairs of /proc/cpuinfo.
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::set<std::pair<std::string, std::string>> cores;
    std::string line, package, core;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("physical id", 0) == 0)
            package = valueAfterColon(line);
        else if (line.rfind("core id", 0) == 0)
            core = valueAfterColon(line);
        else if (line.empty() && !core.empty()) {
            // A blank line ends one logical processor's record. The set merges hardware threads:
            // records (0,0), (0,1), (0,0), (0,1) count as 2 cores.
            cores.emplace(package, core);
            package.clear();
            core.clear();
        }
    }
    // The last record may end without a blank line.
    if (!core.empty()) cores.emplace(package, core);
    // Without any "core id" line there is nothing to count, so the query fails rather than
    // answering 0.
    if (cores.empty()) return false;
    count = static_cast<int32_t>(cores.size());
    return true;
}

std::string osVersionString() {
    struct utsname names;
    if (::uname(&names) != 0) return "Linux";
    return std::string(names.sysname) + " " + names.release + " " + names.version;
}

bool machineModel(std::string& model) {
    std::string line;
    if (readFirstLine("/sys/devices/virtual/dmi/id/product_name", line)) {
        model = line;
        return true;
    }
    // With no DMI product name, the hardware architecture stands in, such as "x86_64".
    struct utsname names;
    if (::uname(&names) != 0) return false;
    model = names.machine;
    return true;
}

}  // namespace quorel::sysinfo
