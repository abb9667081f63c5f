#pragma once
// What the tests of the MIDI file and buffer modules share: files written by the system's own
// writer or by csvmidi, loaded into a fresh media pool, blocks run with the events of every output
// collected at their absolute sample positions, and written files read back through midicsv.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "media/MIDIFileWriter.h"
#include "media/MediaPool.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel::test::midifiles {

// An event at a position in quarter notes.
struct At {
    double time;
    int status, data1, data2;
};

// An event seen at an absolute sample position (block start + offset) on an output.
struct Heard {
    int64_t sample;
    int status, data1, data2;
    bool operator==(const Heard&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Heard& h) {
    return os << "{" << h.sample << " " << std::hex << h.status << std::dec << " " << h.data1 << " " << h.data2 << "}";
}

class FileFixture : public MediaTest {
protected:
    // A one-track file from the system's writer (960 ticks per quarter note), with tempo entries.
    std::string written(const std::string& name, const std::vector<At>& events,
                        const std::vector<std::pair<double, double>>& tempos = {{0.0, 120.0}}) {
        MIDIFileEvents list;
        for (const At& a : events)
            list.emplace(a.time, midi::ev(static_cast<uint8_t>(a.status), static_cast<uint8_t>(a.data1),
                                          static_cast<uint8_t>(a.data2)));
        MIDIFileSyncStates syncs;
        for (auto [time, bpm] : tempos) syncs.emplace(time, MIDIFileSyncEntry{4, 4, bpm});
        const std::string path = file(name);
        EXPECT_TRUE(writeMIDIFile(path, list, syncs, 1));
        return path;
    }
    // A file made by csvmidi from its CSV form.
    std::string fromCSV(const std::string& name, const std::string& csv) {
        const std::string text = file(name + ".csv");
        std::ofstream(text) << csv;
        const std::string path = file(name);
        EXPECT_TRUE(run("csvmidi " + quoted(text) + " " + quoted(path)));
        return path;
    }
    // Loads into the pool; the unique name the modules choose it by.
    std::string pooled(const std::string& path) {
        EXPECT_EQ(MediaPool::instance()->load(path), MediaPool::loaded) << path;
        return MediaPool::instance()->getUniqueName(path);
    }
    // midicsv's lines of a file, without the header's file-specific parts.
    static std::vector<std::string> csvLines(const std::string& path) {
        std::vector<std::string> lines;
        FILE* pipe = ::popen(("midicsv " + quoted(path) + " 2>/dev/null").c_str(), "r");
        if (pipe == nullptr) return lines;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            std::string line(buffer);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            lines.push_back(line);
        }
        ::pclose(pipe);
        return lines;
    }
};

}  // namespace quorel::test::midifiles
