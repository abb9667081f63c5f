// The control modules' text readers on arbitrary bytes: the map text of both map kinds (as the
// "mapContents" attribute, a preset or a map file hands it over), the value-list text and the
// musical-time reader. Each must finish, and what a map writes back must read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/MusicalTime.h"
#include "modules/control/IndexedValueList.h"
#include "modules/control/shared/MapText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorel;
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0: {
            const auto entries = maps::readSampleText(text);
            std::string written;
            maps::writeSampleText(entries, written);
            if (maps::readSampleText(written) != entries) std::abort();
            break;
        }
        case 1: {
            const auto entries = maps::readMIDIText(text);
            std::string written;
            maps::writeMIDIText(entries, written);
            std::string again;
            maps::writeMIDIText(maps::readMIDIText(written), again);
            if (again != written) std::abort();
            break;
        }
        case 2: {
            const std::vector<double> list = IndexedValueList::parseList(std::string(text));
            if (IndexedValueList::parseList(IndexedValueList::listText(list)).size() != list.size()) std::abort();
            break;
        }
        default: {
            MusicalTime time;
            time.setTimeSignature(1 + data[0] % 64, 1 << (data[0] % 6));
            MusicalTime::fromString(time, text);
            time.setPPQ(time.positionInQuarters);
            break;
        }
    }
    return 0;
}
