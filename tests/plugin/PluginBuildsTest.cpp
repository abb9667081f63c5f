// The eight shared objects as a host sees them: loaded with dlopen, their exports, their GUI
// objects, and the effect record each entry point hands out.

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "plugin/BuildIdentity.h"
#include "tests/support/InstrumentedBuild.h"
#include "tests/support/LogCapture.h"

#ifndef DORVEL_PLUGIN_FOLDER
#define DORVEL_PLUGIN_FOLDER ""
#endif

namespace {

using EntryPoint = AEffect* (*)(audioMasterCallback);

struct BuildFile {
    const char* name;
    bool instrument;
    int32_t channels;
};

constexpr BuildFile buildFiles[] = {
    {"DORVELVSTP2", false, 2},   {"DORVELVSTP216", false, 16}, {"DORVELVSTP232", false, 32}, {"DORVELVSTP264", false, 64},
    {"DORVELVSTIP2", true, 2},   {"DORVELVSTIP216", true, 16}, {"DORVELVSTIP232", true, 32}, {"DORVELVSTIP264", true, 64},
};

std::string pathOf(const BuildFile& build) { return std::string(DORVEL_PLUGIN_FOLDER) + "/" + build.name + ".so"; }
std::string guiObjectOf(const BuildFile& build) {
    return std::string(DORVEL_PLUGIN_FOLDER) + "/" + build.name + "/DorvelGUI.bundle";
}

// The version node of a build's exports: DORVEL_ and its unique id's four characters.
std::string versionOf(const BuildFile& build) {
    const auto id = static_cast<uint32_t>(findBuildIdentity(build.instrument, build.channels).uniqueId);
    return std::string("DORVEL_") + char(id >> 24) + char(id >> 16) + char(id >> 8) + char(id);
}

// What the tests read of a shared object's ELF file: the dynamic section's needed libraries and
// soname, and the defined symbols of its symbol tables with the section each lies in.
struct ElfSymbol {
    std::string name, section;
    unsigned type = STT_NOTYPE, binding = STB_LOCAL;
    bool dynamic = false;  // from the dynamic symbol table
};
struct ElfFile {
    bool read = false;
    std::vector<std::string> needed;
    std::string soname;
    std::vector<ElfSymbol> symbols;
};

// A C++ name of internal linkage (a file's static, "L" before its name): each object has its own.
bool internalLinkage(const std::string& name) {
    size_t at = 2;
    if (name.compare(at, 2, "St") == 0) at += 2;
    else if (name.compare(at, 1, "N") == 0) ++at;
    while (at < name.size() && name[at] != 'L') {
        if (!std::isdigit(static_cast<unsigned char>(name[at]))) return false;
        size_t length = 0;
        while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) length = length * 10 + size_t(name[at++] - '0');
        at += length;
    }
    return at < name.size();
}

ElfFile readElf(const std::string& path) {
    ElfFile elf;
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_shoff + size_t(header->e_shnum) * sizeof(Elf64_Shdr) > bytes.size())
        return elf;
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header->e_shoff);
    auto inFile = [&](const Elf64_Shdr& s) { return s.sh_type == SHT_NOBITS || s.sh_offset + s.sh_size <= bytes.size(); };
    auto text = [&](const Elf64_Shdr& table, size_t offset) {
        return offset < table.sh_size ? std::string(bytes.data() + table.sh_offset + offset) : std::string();
    };
    const Elf64_Shdr& sectionNames = sections[header->e_shstrndx];
    for (size_t i = 0; i < header->e_shnum; ++i) {
        const Elf64_Shdr& s = sections[i];
        if (!inFile(s) || s.sh_link >= header->e_shnum) continue;
        const Elf64_Shdr& strings = sections[s.sh_link];
        if (s.sh_type == SHT_DYNAMIC) {
            const auto* entries = reinterpret_cast<const Elf64_Dyn*>(bytes.data() + s.sh_offset);
            for (size_t n = 0; n < s.sh_size / sizeof(Elf64_Dyn); ++n) {
                if (entries[n].d_tag == DT_NEEDED) elf.needed.push_back(text(strings, entries[n].d_un.d_val));
                if (entries[n].d_tag == DT_SONAME) elf.soname = text(strings, entries[n].d_un.d_val);
            }
        } else if (s.sh_type == SHT_SYMTAB || s.sh_type == SHT_DYNSYM) {
            const auto* symbols = reinterpret_cast<const Elf64_Sym*>(bytes.data() + s.sh_offset);
            for (size_t n = 0; n < s.sh_size / sizeof(Elf64_Sym); ++n) {
                const Elf64_Sym& symbol = symbols[n];
                if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx >= header->e_shnum) continue;
                elf.symbols.push_back({text(strings, symbol.st_name),
                                       text(sectionNames, sections[symbol.st_shndx].sh_name),
                                       unsigned(ELF64_ST_TYPE(symbol.st_info)), unsigned(ELF64_ST_BIND(symbol.st_info)),
                                       s.sh_type == SHT_DYNSYM});
            }
        }
    }
    elf.read = true;
    return elf;
}

// Answers every request, the version included, with 0.
VstIntPtr versionZeroHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

VstIntPtr plainHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetSampleRate: return 44100;
    case audioMasterGetBlockSize: return 512;
    default: return 0;
    }
}

// The defined dynamic symbols of a shared object, read with nm; empty when nm is missing.
std::set<std::string> exportedSymbols(const std::string& path, bool& available) {
    std::set<std::string> symbols;
    const std::string command = "nm -D --defined-only '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    available = pipe != nullptr;
    if (!pipe) return symbols;
    char line[1024];
    while (std::fgets(line, sizeof(line), pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const size_t space = text.find_last_of(' ');
        if (space != std::string::npos) symbols.insert(text.substr(space + 1));
    }
    available = pclose(pipe) == 0 && !symbols.empty();
    return symbols;
}

class PluginBuildsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(DORVEL_PLUGIN_FOLDER).empty()) GTEST_SKIP() << "built without the plug-in targets";
        // The builds' start-up writes folders and preferences: keep them inside the test's folder.
        std::filesystem::create_directories(folder.str() + "/data");
        std::filesystem::create_directories(folder.str() + "/config");
        setenv("XDG_DATA_HOME", (folder.str() + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder.str() + "/config").c_str(), 1);
    }
    quorel::test::TempFolder folder;
};

// Besides the entry points a build exports what its GUI object takes from it, all in a version
// node of the build's own, so that no other build's object binds to them.
TEST_F(PluginBuildsTest, EachBuildExportsItsEntryPointsInAVersionOfItsOwn) {
    for (const BuildFile& build : buildFiles) {
        SCOPED_TRACE(build.name);
        const std::string path = pathOf(build);
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        EXPECT_NE(dlsym(handle, "VSTPluginMain"), nullptr);
        EXPECT_NE(dlsym(handle, "main_macho"), nullptr);
        EXPECT_NE(dlsym(handle, "main"), nullptr);
        EXPECT_EQ(dlsym(handle, "_ZN15DorvelVSTPlugin11objectCountEv"), nullptr) << "library internals stay hidden";

        bool available = false;
        const std::set<std::string> symbols = exportedSymbols(path, available);
        if (available) {
            const std::string version = versionOf(build);
            for (const char* entry : {"VSTPluginMain", "main", "main_macho"})
                EXPECT_EQ(symbols.count(entry + ("@@" + version)), 1u) << entry;
            for (const std::string& symbol : symbols) {
                if (symbol != version) {
                    EXPECT_NE(symbol.find("@@" + version), std::string::npos) << symbol;
                }
            }
        }
        // Never unloaded (nodelete): closing leaves the entry point valid for a later open.
        dlclose(handle);
        void* again = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(again, nullptr) << "the object stayed loaded";
        if (again) dlclose(again);
    }
}

// A host that never opens the editor loads no toolkit: the builds need none of its libraries.
// Each build's GUI object lies in its resource folder, needs the build by its soname and keeps
// no writable data of its own that the build has too (one copy of every service per build); no
// export is a process-wide unique symbol, which the loader would share among all the builds.
TEST_F(PluginBuildsTest, EachBuildLeavesTheToolkitToItsOwnGuiObject) {
    const char* toolkit[] = {"libwx_", "libgtk", "libgdk", "libGL", "libOpenGL", "libftgl", "libX11"};
    for (const BuildFile& build : buildFiles) {
        SCOPED_TRACE(build.name);
        const ElfFile shared = readElf(pathOf(build));
        ASSERT_TRUE(shared.read);
        EXPECT_EQ(shared.soname, std::string(build.name) + ".so");
        for (const std::string& library : shared.needed)
            for (const char* prefix : toolkit) EXPECT_NE(library.rfind(prefix, 0), 0u) << library;
        for (const ElfSymbol& symbol : shared.symbols) {
            if (symbol.dynamic) {
                EXPECT_NE(symbol.binding, unsigned(STB_GNU_UNIQUE)) << "shared by every build: " << symbol.name;
            }
        }

        const ElfFile gui = readElf(guiObjectOf(build));
        ASSERT_TRUE(gui.read) << guiObjectOf(build);
        EXPECT_NE(std::find(gui.needed.begin(), gui.needed.end(), shared.soname), gui.needed.end());
        std::set<std::string> buildSymbols;
        for (const ElfSymbol& symbol : shared.symbols) buildSymbols.insert(symbol.name);
        for (const ElfSymbol& symbol : gui.symbols) {
            // The toolkit's class registry is process-wide and keyed by name: every build's object
            // would register the same class names (and take them out again by name).
            EXPECT_FALSE(symbol.name.ends_with("12ms_classInfoE")) << "a toolkit class info of our own: " << symbol.name;
            if (symbol.dynamic) continue;
            const bool writable = symbol.section == ".data" || symbol.section == ".bss" || symbol.section == ".tdata" ||
                                  symbol.section == ".tbss";
            const bool global = symbol.name.rfind("_Z", 0) == 0 && symbol.name.find("_GLOBAL__N_") == std::string::npos &&
                                !internalLinkage(symbol.name);
            if (writable && global && (symbol.type == STT_OBJECT || symbol.type == STT_TLS)) {
                EXPECT_EQ(buildSymbols.count(symbol.name), 0u) << "a second copy in the GUI object: " << symbol.name;
            }
        }
    }
}

// Hosts scan their plug-in folders recursively and take a shared object whose handle answers a VST
// entry point, through its dependencies too: of an install, only the builds may. Each file is
// tried in a fresh process, as a host's scanner does (no build is loaded there before it).
TEST_F(PluginBuildsTest, NoOtherFileOfTheInstallAnswersAnEntryPoint) {
    DORVEL_REQUIRE_UNINSTRUMENTED_BUILD("Python");
    const std::string probe =
        "import ctypes, sys\n"
        "try:\n"
        "    handle = ctypes.CDLL(sys.argv[1])\n"
        "except OSError:\n"
        "    print('unloadable')\n"
        "    sys.exit(0)\n"
        "print('entry' if any(hasattr(handle, n) for n in ('VSTPluginMain', 'main', 'main_macho')) else 'none')\n";
    std::set<std::string> builds;
    for (const BuildFile& build : buildFiles) builds.insert(pathOf(build));
    std::set<std::string> answering, builtAnswering;
    int sharedObjects = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             DORVEL_PLUGIN_FOLDER, std::filesystem::directory_options::follow_directory_symlink)) {
        if (!entry.is_regular_file()) continue;
        char magic[4] = {};
        std::ifstream(entry.path(), std::ios::binary).read(magic, sizeof magic);
        if (std::memcmp(magic, ELFMAG, SELFMAG) != 0) continue;
        ++sharedObjects;
        const std::string command = "python3 -c \"" + probe + "\" '" + entry.path().string() + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string answer;
        char line[256];
        while (std::fgets(line, sizeof line, pipe) != nullptr) answer += line;
        ASSERT_EQ(pclose(pipe), 0) << entry.path() << ": " << answer;
        if (answer == "entry\n") (builds.count(entry.path().string()) != 0 ? builtAnswering : answering).insert(entry.path().string());
    }
    EXPECT_EQ(answering, std::set<std::string>{});
    EXPECT_EQ(builtAnswering, builds) << "the builds themselves answer";
    EXPECT_GT(sharedObjects, static_cast<int>(builds.size())) << "the GUI objects and the formula library were tried too";
}

TEST_F(PluginBuildsTest, EntryPointsRefuseAHostWithoutVersion) {
    for (const BuildFile& build : buildFiles) {
        void* handle = dlopen(pathOf(build).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        for (const char* symbol : {"VSTPluginMain", "main_macho", "main"}) {
            auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, symbol));
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry(versionZeroHost), nullptr) << build.name << " " << symbol;
        }
        dlclose(handle);
    }
}

TEST_F(PluginBuildsTest, EachBuildHandsOutItsOwnRecord) {
    for (const BuildFile& build : buildFiles) {
        SCOPED_TRACE(build.name);
        const BuildIdentity identity = findBuildIdentity(build.instrument, build.channels);
        void* handle = dlopen(pathOf(build).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, "VSTPluginMain"));
        ASSERT_NE(entry, nullptr);
        AEffect* e = entry(plainHost);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->magic, kEffectMagic);
        EXPECT_EQ(e->uniqueID, identity.uniqueId);
        EXPECT_EQ(e->numParams, 512);
        EXPECT_EQ(e->numPrograms, 0);
        EXPECT_EQ(e->numInputs, build.channels);
        EXPECT_EQ(e->numOutputs, build.channels);
        EXPECT_EQ((e->flags & effFlagsIsSynth) != 0, build.instrument);
        // An editor where a display is named (the toolkit itself starts only at the first editor call).
        const char* display = std::getenv("DISPLAY");
        EXPECT_EQ((e->flags & effFlagsHasEditor) != 0, display != nullptr && *display != '\0');
        char name[kVstMaxEffectNameLen + 1] = {};
        e->dispatcher(e, effGetEffectName, 0, 0, name, 0.0f);
        EXPECT_EQ(std::string(name), identity.effectName());
        char parameter[64] = {};
        e->dispatcher(e, effGetParamName, 511, 0, parameter, 0.0f);
        EXPECT_STREQ(parameter, "Param512");
        EXPECT_EQ(e->dispatcher(e, effCanDo, 0, 0, const_cast<char*>("receiveVstTimeInfo"), 0.0f), 1);
        EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f), 1);
        dlclose(handle);
    }
}

TEST_F(PluginBuildsTest, StateCallBeforeTheFirstResumeStartsLazily) {
    void* handle = dlopen(pathOf(buildFiles[0]).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, "VSTPluginMain"));
    AEffect* e = entry(plainHost);
    ASSERT_NE(e, nullptr);
    void* data = nullptr;
    const VstIntPtr size = e->dispatcher(e, effGetChunk, 0, 0, &data, 0.0f);
    ASSERT_GT(size, 8) << "the default patch as a chunk";
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, "CroD", 4) == 0 || std::memcmp(data, "DorC", 4) == 0, true);
    const std::string copy(static_cast<const char*>(data), static_cast<size_t>(size));
    EXPECT_EQ(e->dispatcher(e, effSetChunk, 0, size, const_cast<char*>(copy.data()), 0.0f), 1);
    EXPECT_EQ(e->dispatcher(e, effSetChunk, 0, 4, const_cast<char*>(copy.data()), 0.0f), 0) << "cut short";
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    dlclose(handle);
}

}  // namespace
