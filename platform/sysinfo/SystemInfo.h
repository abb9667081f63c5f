#pragma once
// What the system probe asks of the machine. Each query answers false when the system cannot say.

#include <cstdint>
#include <string>

namespace quorel::sysinfo {

bool cpuFrequencyHz(uint64_t& hertz);
bool activeCPUCount(int32_t& count);
bool physicalCPUCount(int32_t& count);
bool logicalCPUCount(int32_t& count);
// The operating system as it describes itself (name, release and version).
std::string osVersionString();
bool machineModel(std::string& model);

}  // namespace quorel::sysinfo
