// A hosted unit's state in the layout ("ClassInfo"), the preset list behind "Preset Number",
// preset files and the two commands.

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "base/Base64.h"
#include "core/OSCCallback.h"
#include "core/Parameter.h"
#include "hosting/au/AUPresetFiles.h"
#include "platform/audiounit/PropertyList.h"
#include "tests/hosting/AUTestSupport.h"

namespace quorel::test {
namespace {

namespace fs = std::filesystem;

// Drives a hosted effect module through saving and restoring its state, choosing presets and
// writing preset files by command. Each test gets its own scan, and the AUModule objects made from
// its factory are changed through attributes, the preset parameter or command calls. Most results
// are read back from the unit, the disk or the captured log instead of the module's own answer.
// The preset files lie under the data folder that the scan installs, so a module sees the files
// that exist when it is made. Units stay registered for the whole process, and the factory has to
// be updated after a late registration.
class AUStateTest : public testing::Test {
protected:
    AUScanned scan;
    const std::string passType = AUScanned::typeOf("aufx", "Dpas", 2, 2);

    // Reads the value held by the unit, not the module's Parameter, so a check shows whether a
    // change really got through to the plug-in. The id has to exist in the unit, because the
    // result of the search is dereferenced directly.
    static float unitValue(AUModule& m, uint32_t id) {
        return m.unit()->findParameter(id, kAudioUnitScope_Global, 0)->value.load();
    }
    // Plays the part of a user picking an entry. The index is stored first because
    // parameterChanged gets the same Parameter and is what makes the module act on it; setValue
    // alone would leave the unit as it was.
    static void select(AUModule& m, int32_t index) {
        Parameter* preset = m.module->getParameter(Dorvel::idPresetNumber);
        preset->setValue(index);
        m.module->parameterChanged(Dorvel::idPresetNumber, preset);
    }
    // Lies under the folder that AUScanned hands out through the userDataFolder hook, which is why
    // files written here turn up in the preset list of a module made afterwards.
    std::string userFolder() const { return scan.data.str() + "/Audio/Presets/Dorvel Tests/Pass"; }
};

TEST_F(AUStateTest, ClassInfoAttributesRestoreTheUnit) {
    AUModule saved(*scan.factory, passType);
    ASSERT_TRUE(saved.opened);
    // The value 321 differs from the unit's default of 10, so a restore that did nothing would
    // show up below.
    saved.unit()->setParameter(2, kAudioUnitScope_Global, 0, 321.0f);
    saved.module->preSave();
    const std::string text = saved.module->getAttribute("ClassInfo");
    const std::string size = saved.module->getAttribute("ClassInfoSize");
    const std::string sum = saved.module->getAttribute("ClassInfoSum");
    // The text decodes, decompresses to exactly the size and sums to the sum.
    std::vector<uint8_t> decoded(base64DecodeCapacity(text.size()));
    size_t count = 0;
    int64_t checksum = 0;
    // The buffer has the capacity for the text, which may be more than the text yields. The
    // decompression below therefore takes count, not decoded.size().
    ASSERT_TRUE(base64Decode(text, count, checksum, decoded.data(), decoded.size()));
    EXPECT_EQ(std::to_string(checksum), sum);
    std::vector<uint8_t> xml(std::stoul(size));
    // uncompress reads length as the room available and writes back the bytes produced. A size
    // attribute that is too small fails with an error and one that is too large leaves length
    // below xml.size(), so both checks together prove the size exact.
    uLongf length = xml.size();
    ASSERT_EQ(uncompress(xml.data(), &length, decoded.data(), count), Z_OK);
    EXPECT_EQ(length, xml.size());
    EXPECT_NE(std::string(xml.begin(), xml.end()).find("<key>manufacturer</key>"), std::string::npos);

    AUModule loaded(*scan.factory, passType);
    ASSERT_TRUE(loaded.opened);
    loaded.module->setAttribute("ClassInfo", text);
    loaded.module->setAttribute("ClassInfoSize", size);
    loaded.module->setAttribute("ClassInfoSum", sum);
    // An attribute that has nothing to do with the state. The empty name list below shows that
    // postLoad drops it along with the three it uses.
    loaded.module->setAttribute("other", "x");
    loaded.module->postLoad();
    EXPECT_EQ(loaded.module->lastRestore(), DorvelAU::RestoreOutcome::restored);
    EXPECT_FLOAT_EQ(unitValue(loaded, 2), 321.0f);
    std::vector<std::string> names;
    loaded.module->getAttributeNames(names);
    EXPECT_TRUE(names.empty());
    // The unit already has the value here. The module's own Parameter is checked after the pump,
    // which delivers the unit's pending events to the module.
    loaded.pump();
    double value = 0;
    loaded.module->getParameter(2)->getValue(value);
    EXPECT_DOUBLE_EQ(value, 321.0);

    // A sum off by one leaves the unit alone and keeps the blob for the next save.
    AUModule edited(*scan.factory, passType);
    edited.module->setAttribute("ClassInfo", text);
    edited.module->setAttribute("ClassInfoSize", size);
    edited.module->setAttribute("ClassInfoSum", std::to_string(std::stoll(sum) + 1));
    edited.module->postLoad();
    EXPECT_EQ(edited.module->lastRestore(), DorvelAU::RestoreOutcome::sumMismatch);
    EXPECT_FLOAT_EQ(unitValue(edited, 2), 10.0f);
    // The sum computed from the text is logged as the loaded one, and the sum from the attribute
    // as the saved one.
    EXPECT_TRUE(logged(scan.log, " loaded sum:" + sum + " saved  sum:" + std::to_string(std::stoll(sum) + 1)));
    // The unit still holds its default state at this point. Writing that state here would replace
    // the only copy of the user's data, so the text must come out as it went in.
    edited.module->preSave();
    EXPECT_EQ(edited.module->getAttribute("ClassInfo"), text);
    // Damaged attributes give a clear log line and touch nothing, a huge size allocates nothing.
    for (const auto& [attribute, bad] : std::vector<std::pair<std::string, std::string>>{
             {"ClassInfoSize", "99999999999"}, {"ClassInfoSize", "0"}, {"ClassInfo", "!!!!"}, {"ClassInfoSize", "10"}}) {
        AUModule damaged(*scan.factory, passType);
        damaged.module->setAttribute("ClassInfo", text);
        damaged.module->setAttribute("ClassInfoSize", size);
        damaged.module->setAttribute("ClassInfoSum", sum);
        // Replaces one of three good attributes, so each row has a single kind of damage. The size
        // "10" is a proper number but far below the length of the XML, so it can only be noticed
        // while decompressing.
        damaged.module->setAttribute(attribute, bad);
        damaged.module->postLoad();
        EXPECT_NE(damaged.module->lastRestore(), DorvelAU::RestoreOutcome::restored) << attribute << "=" << bad;
        EXPECT_FLOAT_EQ(unitValue(damaged, 2), 10.0f);
    }
    // A blob of another unit is refused by the unit.
    AUModule other(*scan.factory, AUScanned::typeOf("aufx", "Dnul", 2, 2));
    // Text, size and sum agree with each other here, so the module's own checks pass and the
    // outcome is refused, not sumMismatch.
    other.module->setAttribute("ClassInfo", text);
    other.module->setAttribute("ClassInfoSize", size);
    other.module->setAttribute("ClassInfoSum", sum);
    other.module->postLoad();
    EXPECT_EQ(other.module->lastRestore(), DorvelAU::RestoreOutcome::refused);
}

TEST_F(AUStateTest, PresetNumberSelectsFactoryPresetsAndTheUserState) {
    AUModule m(*scan.factory, passType);
    ASSERT_TRUE(m.opened);
    Parameter* preset = m.module->getParameter(Dorvel::idPresetNumber);
    // Factory presets come first and the User entry last, so with two presets User has index 2,
    // which is also the parameter's maximum.
    EXPECT_EQ(preset->getChoices(), (std::vector<std::string>{"Clean", "Wide", "User"}));
    EXPECT_EQ(preset->getHardMax(), 2.0);
    select(m, 2);  // the User entry
    m.unit()->setParameter(2, kAudioUnitScope_Global, 0, 500.0f);
    select(m, 1);  // a factory preset: the unit's defaults
    EXPECT_FLOAT_EQ(unitValue(m, 2), 10.0f);
    AUPreset present{};
    uint32_t size = sizeof(present);
    ASSERT_EQ(AudioUnitGetProperty(m.unit(), kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &present, &size), noErr);
    EXPECT_EQ(present.presetNumber, 1);
    // The name comes back with a reference that belongs to the caller, so each successful query is
    // paired with a release.
    plistRelease(present.presetName);
    m.pump();  // the unit's notification clears the module's own mark
    EXPECT_FALSE(m.module->isSettingPreset());
    // Leaving the User entry made the module keep the unit's state, so 500 returns although the
    // factory preset had put the parameter back to 10.
    select(m, 2);  // back to the state before the factory preset
    EXPECT_FLOAT_EQ(unitValue(m, 2), 500.0f);
    // Selecting the entry that is already current takes a path of its own, seen here by its log
    // line.
    select(m, 2);
    EXPECT_TRUE(logged(scan.log, "//workaround weirdo infinite loop"));

    // A refused factory preset does not leave later selections ignored.
    m.unit()->failPresets = true;
    select(m, 0);
    // There is no pump before this check: after a refusal the mark has to be gone at once. If it
    // stayed set, the selection of entry 1 below would be ignored.
    EXPECT_FALSE(m.module->isSettingPreset());
    m.unit()->failPresets = false;
    select(m, 1);
    // The size is both input and output of the call, so it is set again before the record is
    // reused.
    size = sizeof(present);
    AudioUnitGetProperty(m.unit(), kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &present, &size);
    EXPECT_EQ(present.presetNumber, 1);
    plistRelease(present.presetName);
}

TEST_F(AUStateTest, PresetFilesAreListedSortedSavedAndRestored) {
    // Files of the unit, one in a sub-folder, one of another unit, one that is no list.
    AUModule maker(*scan.factory, passType);
    ASSERT_TRUE(maker.opened);
    fs::create_directories(userFolder() + "/Strings");
    // Folders without preset files add no entry to the list.
    fs::create_directories(userFolder() + "/Empty/Deeper");
    maker.unit()->setParameter(2, kAudioUnitScope_Global, 0, 42.0f);
    ASSERT_EQ(saveAUPresetFile(maker.unit(), userFolder() + "/beta.aupreset"), 0);
    ASSERT_EQ(saveAUPresetFile(maker.unit(), userFolder() + "/Alpha.aupreset"), 0);
    ASSERT_EQ(saveAUPresetFile(maker.unit(), userFolder() + "/Strings/gamma.AUPRESET"), 0);
    std::ofstream(userFolder() + "/broken.aupreset") << "<plist><dict><key>";
    AUModule otherUnit(*scan.factory, AUScanned::typeOf("aufx", "Dnul", 2, 2));
    ASSERT_EQ(saveAUPresetFile(otherUnit.unit(), userFolder() + "/foreign.aupreset"), 0);

    AUModule m(*scan.factory, passType);
    ASSERT_TRUE(m.opened);
    Parameter* preset = m.module->getParameter(Dorvel::idPresetNumber);
    // Indexes 0 and 1 are factory presets, 2 to 4 are files and 5 is User. The file with the
    // upper-case extension is listed, while the broken file and the one of the other unit are left
    // out.
    EXPECT_EQ(preset->getChoices(), (std::vector<std::string>{"Clean", "Wide", "Alpha", "beta", "gamma", "User"}));
    // The choice shows the bare name, and the label at the same index also carries the sub-folder.
    EXPECT_EQ(m.module->getPresetLabels().at(4), "Strings/gamma");
    select(m, 3);
    EXPECT_FLOAT_EQ(unitValue(m, 2), 42.0f);

    // Saving places the new file among the files and selects it.
    m.unit()->setParameter(2, kAudioUnitScope_Global, 0, 7.0f);
    ASSERT_EQ(m.module->savePresetFile(userFolder() + "/Aardvark.aupreset"), 0);
    EXPECT_EQ(preset->getChoices(),
              (std::vector<std::string>{"Clean", "Wide", "Aardvark", "Alpha", "beta", "gamma", "User"}));
    int32_t index = -1;
    preset->getValue(index);
    // The new file takes index 2 and pushes everything after it up by one: gamma moves from 4 to 5
    // and User from 5 to 6. The file map uses the same indexes as the choices and has to move with
    // them.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(m.module->getPresetFiles().at(2), userFolder() + "/Aardvark.aupreset");
    ASSERT_EQ(m.module->getPresetFiles().count(5), 1u);
    EXPECT_EQ(fs::path(m.module->getPresetFiles().at(5)).filename(), "gamma.AUPRESET");
    select(m, 6);
    // Index 3 was beta before the save and is Alpha now. Both files hold 42, and the unit held 7
    // until this selection.
    select(m, 3);
    EXPECT_FLOAT_EQ(unitValue(m, 2), 42.0f);
    EXPECT_EQ(restoreAUPresetFile(m.unit(), userFolder() + "/broken.aupreset"), auPresetObjectFailed);

    // A unit whose name has no ":" has no preset folder, but a file saved for it is listed.
    static const AudioComponent once = registerAUTestUnit(auTestCodes("aufx", "Dnoc"), "NoColon", [](AUTestUnit& u) { u.channelTable = {{2, 2}}; });
    (void)once;  // once per process: tests may repeat
    // The fixture scanned before this unit was registered, so the factory needs an update before
    // it can make a module of it.
    scan.factory->internalUpdate();
    AUModule plain(*scan.factory, AUScanned::typeOf("aufx", "Dnoc", 2, 2));
    ASSERT_TRUE(plain.opened);
    std::string folder;
    EXPECT_EQ(getAUPresetFolder(plain.unit(), auDomainUser, true, folder), auPresetNoColon);
    EXPECT_EQ(plain.module->savePresetFile(scan.data.file("Mine.aupreset")), 0);
    // This unit shows no factory presets, so the saved file is at index 0 and User follows
    // directly.
    EXPECT_EQ(plain.module->getParameter(Dorvel::idPresetNumber)->getChoices(),
              (std::vector<std::string>{"Mine", "User"}));
}

TEST_F(AUStateTest, SavePresetCommandWritesOneFileInTheUserFolder) {
    AUModule m(*scan.factory, passType);
    ASSERT_TRUE(m.opened);
    std::vector<std::string> commands;
    m.module->getCommands(commands);
    EXPECT_NE(std::find(commands.begin(), commands.end(), "aupreset_save"), commands.end());
    EXPECT_EQ(std::find(commands.begin(), commands.end(), "impulse_set"), commands.end());
    std::string help;
    ASSERT_TRUE(m.module->getCommandHelp("aupreset_save", help));
    EXPECT_EQ(help, "Save an aupreset file (preset name only):\n [string]");

    OSCArgument name;
    name.type = OSCArgument::typeString;
    name.stringValue = "Night";
    OSCArgument number;
    // Initialisation may have queued events of its own; clearing them lets the checks below count
    // from zero.
    m.context.events.clear();
    // An argument that is not a string and a call with two arguments both queue nothing.
    m.module->executeCommand("/dorvel/Pass_0/aupreset_save", {number});
    m.module->executeCommand("/dorvel/Pass_0/aupreset_save", {name, name});
    EXPECT_TRUE(m.context.events.empty());
    m.module->executeCommand("/dorvel/Pass_0/aupreset_save", {name});
    ASSERT_EQ(m.context.events.size(), 1u);
    const InstanceEvent& event = m.context.events[0].record;
    EXPECT_EQ(m.context.events[0].kind, InstanceEvent::moduleCommand);
    // executeCommand writes no file itself but queues an event with two texts. The test takes the
    // place of the queue's reader and hands both texts to handleCommand, which does the writing.
    EXPECT_TRUE(m.module->handleCommand(event.payload.texts.text1, event.payload.texts.text2));
    PlistObject* written = readAUPresetFile(userFolder() + "/Night.aupreset");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->find("name")->text(), "Night");
    written->release();

    // The extension is recognised in any case, so the name is used as given and no second
    // extension is added.
    EXPECT_TRUE(m.module->handleCommand("AU_SavePreset", "Upper.AUPRESET"));
    EXPECT_TRUE(fs::exists(userFolder() + "/Upper.AUPRESET"));
    // The file name stays within 255 bytes with its extension.
    EXPECT_TRUE(m.module->handleCommand("AU_SavePreset", std::string(300, 'n')));
    // The extension takes 9 bytes, so 246 of the 300 letters remain: 246 + 9 = 255.
    EXPECT_TRUE(fs::exists(userFolder() + "/" + std::string(246, 'n') + ".aupreset"));
    const size_t files = std::distance(fs::directory_iterator(userFolder()), fs::directory_iterator());
    // The result is true for refused names too, since it says that the command was known, not that
    // a file was written. The entry count and the look into the parent folder show that nothing
    // was created.
    for (const char* bad : {"", "..", ".", "../escape", "a/b"}) EXPECT_TRUE(m.module->handleCommand("AU_SavePreset", bad));
    EXPECT_EQ(std::distance(fs::directory_iterator(userFolder()), fs::directory_iterator()), static_cast<long>(files));
    EXPECT_FALSE(fs::exists(scan.data.str() + "/Audio/Presets/Dorvel Tests/escape.aupreset"));

    // The impulse command exists for the convolution unit only.
    static const AudioComponent once = registerAUTestUnit({auCode("aufx"), auCode("CKSI"), auCode("Knuf"), 0, 0}, "Knufinke: SIR2",
                       [](AUTestUnit& u) { u.channelTable = {{2, 2}}; });
    (void)once;  // once per process: tests may repeat
    scan.factory->internalUpdate();
    // The type id is built by hand because AUScanned::typeOf fills in the tests' own manufacturer
    // code.
    AUInfo info;
    info.manufacturer = auCode("Knuf");
    info.type = auCode("aufx");
    info.subtype = auCode("CKSI");
    info.ins = info.outs = 2;
    AUModule sir(*scan.factory, AUFactory::typeIdOf(info));
    ASSERT_TRUE(sir.opened);
    EXPECT_TRUE(sir.module->isSIR2());
    commands.clear();
    sir.module->getCommands(commands);
    EXPECT_NE(std::find(commands.begin(), commands.end(), "impulse_set"), commands.end());
    ASSERT_TRUE(sir.module->getCommandHelp("impulse_set", help));
    EXPECT_EQ(help, "Set SIR2 impulse file:\n [string]");
    EXPECT_FALSE(m.module->getCommandHelp("impulse_set", help));
}

}  // namespace
}  // namespace quorel::test
