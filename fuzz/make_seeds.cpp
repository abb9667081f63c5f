// Writes the seed corpus of the fuzz targets: real layouts made by the layout writer into
// <folder>/layout, and some of them packed as state chunks into <folder>/chunk.
//  - small patches with placeholders, a sub-group with pins, cables, names that need escaping;
//  - one small layout per module type the registry offers, with every parameter moved off its
//    default, some of the type's own data where it keeps any (curve points, value lists,
//    formula texts, strip names...) and two presets where it has presets, so that the fuzzer
//    starts inside each type's load path;
//  - a few layouts with many of those modules cabled in a chain.
// Small files mutate best, so the per-type layouts hold one module each.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/OutsideXML.h"
#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "core/LinkInfo.h"
#include "core/Parameter.h"
#include "core/UnknownDorvel.h"
#include "engine/DSPAdapter.h"
#include "fuzz/FuzzSupport.h"
#include "groups/PolyphonicDorvel.h"
#include "hosting/vst2/VSTFxBank.h"
#include "hosting/vst2/VSTScanCache.h"
#include "modules/audio/Envelope.h"
#include "modules/audio/Matrix2.h"
#include "modules/audio/Mixer.h"
#include "modules/control/DorvelComment.h"
#include "modules/control/DorvelFunction.h"
#include "modules/control/DorvelValueList.h"
#include "modules/midi/MIDIStepSequencer.h"
#include "osc/OSCPacket.h"
#include "persistence/Selection.h"
#include "persistence/StateChunk.h"
#include "persistence/XMLSerializer.h"
#include "registry/BasicDorvelsFactory.h"
#include "registry/Factory.h"

namespace {

using namespace quorel;

UnknownDorvel* addPlaceholder(DorvelGroup& group, DorvelInstance& instance, const std::string& type, uint32_t in,
                              uint32_t out) {
    auto* module = new UnknownDorvel(type);
    module->setPortCount(portInput, portSample, in);
    module->setPortCount(portOutput, portSample, out);
    module->setPortCount(portInput, portMIDI, 1);
    module->init(&instance, instance.getDSPInfo());
    module->createChannels();
    module->getOrCreateParameter(0);
    module->setParameter(0, "0.25");
    module->setAttribute("CustomData", "a < b & \"c\"");
    group.addDorvel(module);
    return module;
}

void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string layoutText(DorvelGroup& root, DorvelInstance& instance) {
    std::ostringstream text;
    XMLSerializer serializer;
    serializer.saveToStream(text, &root, &instance, true);
    return text.str();
}

void writeChunk(const std::filesystem::path& path, const std::string& layout) {
    std::unique_ptr<uint8_t[]> chunk;
    uint64_t chunkSize = 0;
    if (packStateChunk(reinterpret_cast<const uint8_t*>(layout.data()), layout.size(), chunk, chunkSize, nullptr))
        write(path, std::string(reinterpret_cast<const char*>(chunk.get()), chunkSize));
}

// ---- Every offered module type -----------------------------------------------------------------

std::vector<std::string> offeredTypeIds() {
    std::vector<ModuleInfo> infos;
    Factory::instance()->getBuiltInFactory()->getModuleInfos(infos);
    std::vector<std::string> ids;
    std::set<std::string> seen;
    for (const ModuleInfo& info : infos)
        if (seen.insert(info.typeId).second) ids.push_back(info.typeId);
    return ids;
}

std::string fileNameOf(std::string typeId) {
    if (typeId.rfind("com.quorel.", 0) == 0) typeId.erase(0, 11);
    for (char& c : typeId)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return typeId;
}

// A value off the default and inside the parameter's range: the layout then carries values the
// type's own parameter code has to take back, not only the defaults it makes itself.
void moveOffDefault(Dorvel& module, Parameter& p, size_t index) {
    if (p.getId() < 0) return;  // the module base's own parameters (preset number...)
    if (p.isChoice()) {
        const auto& choices = p.getChoices();
        if (choices.size() > 1) module.setParameterValue(&p, choices[1 + index % (choices.size() - 1)]);
        return;
    }
    switch (p.getType()) {
        case Parameter::typeBool: {
            bool value = false;
            p.getValue(value);
            module.setParameterValue(&p, !value);
            return;
        }
        case Parameter::typeInt: {
            int32_t value = 0;
            p.getValue(value);
            const double top = p.getHardMax();
            module.setParameterValue(&p, static_cast<int32_t>(value + 1 <= top ? value + 1 : p.getHardMin()));
            return;
        }
        case Parameter::typeDouble: {
            const double low = p.getHardMin();
            const double high = p.getHardMax();
            double value = 0.0;
            p.getValue(value);
            // Between the lowest value and the default where there is room: sizes and times
            // stay small, so that a seed loads quickly.
            const double share = 0.6 + 0.07 * static_cast<double>(index % 5);
            if (std::isfinite(low) && value > low)
                value = low + (value - low) * share;
            else if (std::isfinite(low) && std::isfinite(high) && high - low < 1e7)
                value = low + (high - low) * share * 0.1;
            else
                value += 1.25;
            module.setParameterValue(&p, value);
            return;
        }
        default:
            return;  // free texts are set by the type's own data below
    }
}

// The data some types keep besides parameter values, set as a user would.
void addOwnData(Dorvel& module) {
    if (auto* envelope = dynamic_cast<Envelope*>(&module)) {
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {0.125, 0.8}, {0.4, 0.35}, {0.75, 1.0}, {1.0, 0.0}})
            envelope->addPoint(x, y);
    } else if (dynamic_cast<DorvelValueList*>(&module) != nullptr) {
        module.setParameter(DorvelValueList::idValues, "1; 2.5; -3; 1e3; 0.125;");
        module.setParameter(DorvelValueList::idShuffledVersion, "2.5;1;0.125;-3;1000;");
        module.setAttribute(DorvelValueList::positionAttribute, "3");
    } else if (dynamic_cast<DorvelFunction*>(&module) != nullptr) {
        module.setParameter(DorvelFunction::idFormula, "sin(x)*y+z/2");
    } else if (dynamic_cast<DorvelComment*>(&module) != nullptr) {
        module.setParameter(DorvelComment::idComment, "Comment with <markup> & \"quotes\"\nand a second line");
    } else if (auto* mixer = dynamic_cast<Mixer*>(&module)) {
        mixer->setStripName(0, "Kick & <Snare>");
        mixer->setStripName(1, "Pad");
    } else if (auto* matrix = dynamic_cast<Matrix2*>(&module)) {
        matrix->setInputName(0, "Left in");
        matrix->setOutputName(1, "Bus \"B\"");
    }
}

Dorvel* makeModule(DorvelInstance& instance, const std::string& typeId) {
    Dorvel* module = nullptr;
    try {
        module = Factory::instance()->newInstance(&instance, typeId, "");
    } catch (const std::exception& error) {
        std::cerr << "make_seeds: " << typeId << ": " << error.what() << "\n";
        return nullptr;
    }
    if (module == nullptr) return nullptr;
    module->init(&instance, instance.getDSPInfo());
    std::vector<Parameter*> parameters;
    module->collectParameters(parameters);
    for (size_t i = 0; i < parameters.size(); ++i) moveOffDefault(*module, *parameters[i], i);
    addOwnData(*module);
    if (module->hasFlags(Dorvel::flagPresets)) {
        // Two presets that differ, so that the preset reader has values to take back as well.
        module->addPreset(false, true);
        for (size_t i = 0; i < parameters.size(); ++i) moveOffDefault(*module, *parameters[i], i + 2);
        module->addPreset(false, true);
        module->storeCurrentPreset();
    }
    module->prepareSave();  // what a save does first: own data into attributes
    return module;
}

// Output sample port k of one module to input sample port k of the next, where both exist.
void cable(DorvelGroup& group, Dorvel& from, Dorvel& to) {
    std::vector<uint32_t> outs;
    for (const ChannelInfo& port : from.getPorts(portOutput))
        if (port.kind == portSample) outs.push_back(port.channelId);
    size_t k = 0;
    for (const ChannelInfo& port : to.getPorts(portInput))
        if (port.kind == portSample && k < outs.size() && k < 2)
            group.linkDorvels(LinkInfo{from.getUID(), outs[k++], to.getUID(), port.channelId}, true);
}

// A layout of a type with thousands of parameters (large matrices, the FIR table's points) keeps
// only its first ones: the loader gives the rest their defaults, and the fuzzer is not slowed by
// inputs of hundreds of kilobytes.
constexpr size_t largeLayout = 32 * 1024;
constexpr int keptParameters = 64;

std::string trimmed(const std::string& layout) {
    if (layout.size() <= largeLayout) return layout;
    TiXmlDocument document;
    document.Parse(layout.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    TiXmlElement* group = document.RootElement() ? document.RootElement()->FirstChildElement("DorvelGroup") : nullptr;
    TiXmlElement* module = group ? group->FirstChildElement("Dorvel") : nullptr;
    if (module == nullptr) return layout;
    int kept = 0;
    for (TiXmlElement* p = module->FirstChildElement("Parameter"); p != nullptr;) {
        TiXmlElement* next = p->NextSiblingElement("Parameter");
        int id = 0;
        if (p->QueryIntAttribute("id", &id) == TIXML_SUCCESS && id >= 0 && ++kept > keptParameters)
            module->RemoveChild(p);
        p = next;
    }
    std::ostringstream text;
    text << document;
    return text.str();
}

void writeModuleSeeds(const std::filesystem::path& folder, DorvelInstance& instance) {
    const std::vector<std::string> ids = offeredTypeIds();
    constexpr size_t perChain = 40;
    for (size_t first = 0; first < ids.size(); first += perChain) {
        DorvelGroup chain(nullptr);
        chain.init(&instance, instance.getDSPInfo());
        Dorvel* previous = nullptr;
        for (size_t i = first; i < std::min(ids.size(), first + perChain); ++i) {
            {
                DorvelGroup single(nullptr);
                single.init(&instance, instance.getDSPInfo());
                Dorvel* module = makeModule(instance, ids[i]);
                if (module == nullptr) continue;
                single.addDorvel(module);
                const std::string layout = layoutText(single, instance);
                write(folder / "layout" / ("type_" + fileNameOf(ids[i]) + ".dorvel"), trimmed(layout));
                if (layout.size() > largeLayout / 4) continue;  // the chains hold only the small types
            }
            Dorvel* module = makeModule(instance, ids[i]);
            if (module == nullptr) continue;
            chain.addDorvel(module);
            if (previous != nullptr) cable(chain, *previous, *module);
            previous = module;
        }
        const std::string name = "chain" + std::to_string(first / perChain);
        const std::string layout = layoutText(chain, instance);
        write(folder / "layout" / (name + ".dorvel"), layout);
        writeChunk(folder / "chunk" / (name + ".chunk"), layout);
    }
}

// Seeds of the MIDI module target, one per type selector: a chord, a controller, a program
// change, a sample value, a block, the note-offs and another block (the records of
// fuzz_midi_modules.cpp).
void writeMIDISeeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "midi");
    const std::vector<std::vector<uint8_t>> records = {
        {0, 0, 0x90, 60, 100, 0, 3, 0},  {0, 0, 0x91, 64, 90, 0, 5, 20}, {0, 1, 0xC0, 3, 0, 0, 9, 0},
        {0, 0, 0xB2, 64, 127, 0, 7, 0},  {2, 10, 0, 0, 0, 0, 0xF0, 0x3F}, {4, 0, 12, 4, 0, 0, 0, 0},
        {3, 0, 0, 0, 0, 0, 0, 0},        {1, 0, 0, 0x40, 0x1F, 0, 0, 1},  {0, 0, 0x80, 60, 0, 0, 1, 0},
        {0, 0, 0x91, 64, 0, 0, 2, 20},   {5, 0, 0, 0, 0, 0, 0, 0},        {3, 0, 0, 0, 0, 0, 0, 0}};
    for (int type = 0; type < 40; ++type) {
        std::string bytes(1, static_cast<char>(type));
        for (const auto& record : records) bytes.append(record.begin(), record.end());
        write(folder / "midi" / ("type" + std::to_string(type) + ".bin"), bytes);
    }
}

// Seeds of the media file targets: a small WAV, a two-track MIDI file and a phase-vocoder file,
// each also as a pool input (its first byte chooses the extension).
void writeMediaSeeds(const std::filesystem::path& folder) {
    for (const char* name : {"midifile", "pvoc", "media"}) std::filesystem::create_directories(folder / name);
    auto word = [](std::string& out, uint32_t v, bool big) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(big ? v >> (24 - 8 * i) : v >> (8 * i)));
    };
    std::string wav = "RIFF";
    word(wav, 36 + 32, false);
    wav += "WAVEfmt ";
    word(wav, 16, false);
    wav += std::string("\x01\x00\x01\x00", 4);
    word(wav, 44100, false);
    word(wav, 88200, false);
    wav += std::string("\x02\x00\x10\x00", 4);
    wav += "data";
    word(wav, 32, false);
    for (int i = 0; i < 16; ++i) wav += std::string(1, static_cast<char>(i * 16)) + std::string(1, static_cast<char>(i));
    std::string midi = "MThd";
    word(midi, 6, true);
    midi += std::string("\x00\x01\x00\x02\x01\xE0", 6);
    const std::string tempoTrack("\x00\xFF\x51\x03\x07\xA1\x20\x00\xFF\x58\x04\x03\x02\x18\x08\x83\x60\xFF\x2F\x00", 20);
    const std::string noteTrack("\x00\x90\x3C\x64\x81\x70\x3C\x00\x00\xB0\x07\x40\x00\xFF\x2F\x00", 16);
    for (const std::string& track : {tempoTrack, noteTrack}) {
        midi += "MTrk";
        word(midi, static_cast<uint32_t>(track.size()), true);
        midi += track;
    }
    std::string pvoc;
    for (uint32_t v : {517730u, 56u, 0xFFFFFFFFu, 36u, 0x472C4400u, 1u, 8u, 2u, 40u, 7u, 0u, 0u, 1u, 0u}) word(pvoc, v, false);
    pvoc += std::string(2 * 40, '\x01');
    write(folder / "midifile" / "two_tracks.mid", midi);
    write(folder / "pvoc" / "two_frames.pv", pvoc);
    write(folder / "media" / "wav.bin", std::string(1, '\0') + wav);
    write(folder / "media" / "mid.bin", std::string(1, '\1') + midi);
    write(folder / "media" / "pv.bin", std::string(1, '\2') + pvoc);
}

// Seeds of the OSC packet target: datagrams our own writer makes (one message per bundle, as
// the client sends them, a single message, nested bundles), plus an untyped and an escaped one.
void writeOSCSeeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "osc");
    auto save = [&](const std::string& name, const OSCPacketBuffer& buffer) {
        write(folder / "osc" / (name + ".osc"),
              std::string(reinterpret_cast<const char*>(buffer.data()), buffer.getPacketSize()));
    };
    OSCPacketBuffer gain;
    gain.openBundle(OSCTimeTag::immediately());
    gain.writeMessage("/Mixer/gain", {OSCOutArgument::ofFloat(0.5f)});
    gain.closeBundle();
    save("bundle_float", gain);
    OSCPacketBuffer labelled;
    labelled.openBundle({});
    labelled.writeMessage("/Mod/param", {OSCOutArgument::ofFloat(1.0f), OSCOutArgument::ofText("1.0 dB")});
    labelled.closeBundle();
    save("bundle_float_text", labelled);
    OSCPacketBuffer single;
    single.writeMessage("/*/[a-c]?/{x,y}", {OSCOutArgument::ofInt(7), OSCOutArgument::ofText("t")});
    save("single_pattern", single);
    OSCPacketBuffer nested;
    nested.openBundle({});
    nested.writeMessage("/m1", {OSCOutArgument::ofInt(1)});
    nested.openBundle({});
    nested.writeMessage("/m2", {});
    nested.writeMessage("/m3", {OSCOutArgument::ofText("abc")});
    nested.closeBundle();
    nested.writeMessage("/m4", {OSCOutArgument::ofFloat(-2.0f)});
    nested.closeBundle();
    save("nested", nested);
    OSCPacketBuffer format;
    format.writeMessage("/synth/freq", {OSCOutArgument::ofText("val=%5.2lf"), OSCOutArgument::ofText("val=0.25")});
    save("format_and_text", format);
    write(folder / "osc" / "untyped.osc", std::string("/u\0\0\0\0\0\x07" "abcd\0\0\0\0", 16));
    write(folder / "osc" / "escaped.osc", std::string("/e\0\0,,abc\0\0\0", 12));
}

// A bank and a program image as the hosted VST2 module writes them; cache files as the scanner
// writes them, the three files cut by NUL bytes; a state that restores into the chunk plug-in.
void writeVST2Seeds(const std::filesystem::path& folder) {
    for (const char* name : {"fxbank", "vst2caches", "vst2state"}) std::filesystem::create_directories(folder / name);
    for (bool program : {false, true}) {
        VSTFxBank image;
        image.createImage(2, 3, program);
        image.writeInt(VSTFxBank::offFxID, 0x44745061);
        image.writeName(program ? VSTFxBank::offName : VSTFxBank::bankHeaderSize + VSTFxBank::offName, "Seed");
        const std::vector<uint8_t> bytes = image.bigEndianCopy();
        write(folder / "fxbank" / (program ? "program.fxp" : "bank.fxb"), std::string(bytes.begin(), bytes.end()));
    }
    VSTPluginRecord record{"/usr/lib/vst/a.so", "a", "Eff", "Ven", "", "1148473441", "DtPa", false, true, -1, -1};
    std::string text = formatRecordLine(record);
    record.typeId += "_1_2";
    record.numInputs = 1;
    record.numOutputs = 2;
    text += formatRecordLine(record);
    const VSTFileStamp stamp{"123", "456"};
    text += '\0' + formatFileListLine(record.dll, stamp, ':') + '\0' + formatFileListLine(record.dll, stamp, ',');
    write(folder / "vst2caches" / "caches", text);
    write(folder / "vst2state" / "chunk", std::string("\x03" "B0.375"));
    write(folder / "vst2state" / "texts", std::string("\x01") + "eJwLdA5xBQADEgFc" + '\0' + "4" + '\0' + "0" + '\0' + "yes");
}

// The step sequencer's state: its saved attributes (first byte 0, texts ended by NULs) and a
// sequence file (first byte 1).
void writeStepSequencerSeeds(const std::filesystem::path& folder, DorvelInstance& instance) {
    std::filesystem::create_directories(folder / "stepsequencer");
    MIDIStepSequencer module;
    module.init(&instance, instance.getDSPInfo());
    for (int32_t step = 0; step < 32; step += 3) module.setCell(0, step, 60 + step % 12, 100);
    module.setCell(0, 1, 60, -2);
    module.setSequenceOfChannel(1, 5);
    module.resizePlayList(3);
    module.preSave();
    std::string attributes(1, '\0');
    for (const char* name : {"sequences", "sequencesCompressed", "sequencesCompressedSize", "sequencesSum",
                             "seqsPlaying", "seqsPlayingSum", "playListStartEvent", "playListEndEvent",
                             "playListSize", "defaultBPM", "defaultNumSteps", "playList"})
        attributes += module.getAttribute(name) + '\0';
    write(folder / "stepsequencer" / "attributes", attributes);
    const std::vector<uint8_t> image = module.sequenceFileImage();
    write(folder / "stepsequencer" / "sequences.dmsd", std::string(1, '\1') + std::string(image.begin(), image.end()));
}

// What "Replace with Paste" reads: one module copied alone, here a polyphonic container and
// both kinds of DSP adapter around a small group, each a selection of its own.
void writeReplaceSelectionSeeds(const std::filesystem::path& folder, DorvelInstance& instance) {
    DorvelGroup root(nullptr);
    root.init(&instance, instance.getDSPInfo());
    auto wrapped = [&](const std::string& name) {
        auto* group = new DorvelGroup(nullptr);
        group->init(&instance, instance.getDSPInfo());
        group->setChannels(1, 2, 1, 0, 0, 0, 0, 0, 0, 0);
        group->applyName(name);
        Dorvel* inner = addPlaceholder(*group, instance, "com.example.Voice", 1, 1);
        group->linkDorvels(LinkInfo{group->getUID(), 0, inner->getUID(), 0}, true);
        group->linkDorvels(LinkInfo{inner->getUID(), 0, group->getUID(), 1}, true);
        return group;
    };
    std::vector<std::pair<std::string, Dorvel*>> seeds;
    auto* poly = new PolyphonicDorvel(&instance, wrapped("Voices"), 3);
    poly->init(&instance, instance.getDSPInfo());
    seeds.emplace_back("replace_poly", poly);
    const DSPInfo& outer = *instance.getDSPInfo();
    DSPInfo oneSample(static_cast<int32_t>(outer.sampleRateInt), 1, static_cast<int32_t>(outer.fftSize),
                      static_cast<int32_t>(outer.fftOverlap), outer.higherPrecision, false);
    DSPInfo doubled(static_cast<int32_t>(outer.sampleRateInt) * 2, static_cast<int32_t>(outer.blockSize) * 2,
                    static_cast<int32_t>(outer.fftSize), static_cast<int32_t>(outer.fftOverlap), outer.higherPrecision,
                    true);
    auto* single = new DSPAdapter(&instance, wrapped("One sample"), &oneSample, 0, 1.0);
    single->init(&instance, instance.getDSPInfo());
    seeds.emplace_back("replace_adapter1", single);
    auto* resampling = new DSPAdapter(&instance, wrapped("Double rate"), &doubled, 1, 2.0);
    resampling->init(&instance, instance.getDSPInfo());
    seeds.emplace_back("replace_adapter2x", resampling);
    for (const auto& [name, module] : seeds) {
        root.addDorvel(module);
        std::ostringstream selection;
        SelectionSerializer().saveSingleSelection(*module, selection);
        write(folder / "layout" / (name + ".xml"), selection.str());
    }
}

// Deeply nested texts for every XML reader: groups in groups as the writer nests them, at the
// reader's limit and one past it, and bare elements past the parser's limit, plainly and hidden
// behind character references that swallow their end tags.
void writeDeepSeeds(const std::filesystem::path& folder, DorvelInstance& instance) {
    for (const char* name : {"layout", "chunk", "catalog", "auplist", "xmlnesting"})
        std::filesystem::create_directories(folder / name);
    for (size_t levels : {XMLSerializer::maxGroupNesting, XMLSerializer::maxGroupNesting + 1}) {
        DorvelGroup root(nullptr);
        root.init(&instance, instance.getDSPInfo());
        DorvelGroup* inner = &root;
        for (size_t level = 1; level < levels; ++level) {
            auto* group = new DorvelGroup(inner);
            group->init(&instance, instance.getDSPInfo());
            inner->addDorvel(group);
            inner = group;
        }
        addPlaceholder(*inner, instance, "com.example.Deep", 1, 1);
        const std::string layout = layoutText(root, instance);
        const std::string name = "groups" + std::to_string(levels);
        write(folder / "layout" / (name + ".dorvel"), layout);
        writeChunk(folder / "chunk" / (name + ".chunk"), layout);
        write(folder / "xmlnesting" / (name + ".dorvel"), layout);
    }
    auto repeated = [](const std::string& piece, size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i) text += piece;
        return text;
    };
    const size_t past = maxXMLNesting + 1;
    const std::string elements = "<BoardLayout>" + repeated("<DorvelGroup>", past);
    const std::string references = "<BoardLayout>" + repeated("<DorvelGroup>&#x</DorvelGroup>x;", past);
    for (const auto& [name, text] : {std::pair{"deep_elements", elements}, std::pair{"deep_references", references}}) {
        write(folder / "layout" / (std::string(name) + ".dorvel"), text);
        writeChunk(folder / "chunk" / (std::string(name) + ".chunk"), text);
        write(folder / "xmlnesting" / name, text);
    }
    write(folder / "catalog" / "deep", "<Catalog>" + repeated("<CatalogEntry>", past));
    write(folder / "auplist" / "deep", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" +
                                           repeated("<array>", past) + "</plist>\n");
    write(folder / "xmlnesting" / "utf8",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + repeated("<a>\xE0</a><b x=\"\xE0\"y\"/><!x \">", past));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds <corpus folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder / "layout");
    std::filesystem::create_directories(folder / "chunk");
    writeVST2Seeds(folder);
    DorvelInstance& instance = fuzz::sharedInstance();
    writeStepSequencerSeeds(folder, instance);
    writeDeepSeeds(folder, instance);

    for (int size = 0; size < 4; ++size) {
        DorvelGroup root(nullptr);
        root.init(&instance, instance.getDSPInfo());
        root.setName("Seed & <patch> " + std::to_string(size));
        Dorvel* previous = nullptr;
        for (int i = 0; i < size * 3; ++i) {
            Dorvel* module = addPlaceholder(root, instance, "com.example.Seed" + std::to_string(i % 3), 1, 1);
            if (previous) root.linkDorvels(LinkInfo{previous->getUID(), 0, module->getUID(), 0}, true);
            previous = module;
        }
        if (size >= 2) {
            auto* group = new DorvelGroup(&root);
            group->init(&instance, instance.getDSPInfo());
            root.addDorvel(group);
            group->setChannels(1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
            Dorvel* inner = addPlaceholder(*group, instance, "com.example.Inner", 1, 1);
            group->linkDorvels(LinkInfo{group->getUID(), 0, inner->getUID(), 0}, true);
            group->linkDorvels(LinkInfo{inner->getUID(), 0, group->getUID(), 0}, true);
        }
        const std::string layout = layoutText(root, instance);
        write(folder / "layout" / ("patch" + std::to_string(size) + ".dorvel"), layout);
        writeChunk(folder / "chunk" / ("patch" + std::to_string(size) + ".chunk"), layout);

        if (previous != nullptr) {
            std::ostringstream selection;
            SelectionSerializer().saveSingleSelection(*previous, selection);
            write(folder / "layout" / ("selection" + std::to_string(size) + ".xml"), selection.str());
        }
        // What the canvas's cut, copy, delete and grouping put on the clipboard or keep for
        // undo: the selected boxes, once with the selected cables between them, once without.
        if (size >= 2) {
            std::vector<SelectedObject> boxes, boxesAndCables;
            for (const auto& entry : root.getMembers()) {
                const SelectedObject box{SelectedObject::Kind::moduleBox, entry.second, {}};
                boxes.push_back(box);
                boxesAndCables.push_back(box);
            }
            for (const LinkInfo& link : root.getLinkList())
                boxesAndCables.push_back(SelectedObject{SelectedObject::Kind::cable, nullptr, link});
            std::ostringstream copied, cut;
            SelectionSerializer().saveSelection(boxes, copied);
            SelectionSerializer().saveSelection(boxesAndCables, cut);
            write(folder / "layout" / ("copied" + std::to_string(size) + ".xml"), copied.str());
            write(folder / "layout" / ("cut" + std::to_string(size) + ".xml"), cut.str());
        }
    }
    writeReplaceSelectionSeeds(folder, instance);
    writeModuleSeeds(folder, instance);
    writeMIDISeeds(folder);
    writeMediaSeeds(folder);
    writeOSCSeeds(folder);
    return 0;
}
