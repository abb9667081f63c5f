#pragma once
// The module factory of hosted Audio Units: one module type per unit and channel
// configuration. Its constructor only reads the scan cache and the blacklist; units are opened
// and probed only by the two scans the user starts (rescan: everything; internalUpdate: what is
// new, changed or gone). Main thread only, no lock.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hosting/PluginFormat.h"
#include "hosting/au/AUScanCache.h"
#include "platform/audiounit/AudioComponent.h"

namespace quorel {

class AUFactory : public PluginFormat {
public:
    // cacheFolder: where the two files live (the user's data folder when empty).
    explicit AUFactory(const std::string& cacheFolder = std::string());
    ~AUFactory() override;

    void rescan() override;
    void clear() override;
    bool internalUpdate() override;

    // Legacy id "subtype_ins_outs" -> (current type id, this factory); a later record wins.
    LegacyTable buildLegacyIdMap();

    // The texts of one palette entry.
    static std::string typeIdOf(const AUInfo& info);
    static std::string displayNameOf(const AUInfo& info);
    static std::string menuPathOf(const AUInfo& info, int32_t sortByCompany);
    static const char* categoryOf(uint32_t type);
    // The configurations an open unit offers, as the probe finds them.
    static void tryChannelPairs(AudioUnit unit, const AudioComponentDescription& description,
                                const std::vector<std::pair<int32_t, int32_t>>& candidates, std::vector<AUInfo>& out,
                                const AUInfo& model);

    const AUInfoMap& getInfos() const { return infos; }
    const std::vector<AUComponentInfo>& getBlacklist() const { return blacklist; }
    const std::string& getCachePath() const { return cacheFile.path(); }
    const std::string& getBlacklistPath() const { return blacklistFile.path(); }
    // The text of the last scan's message ("" when none was shown).
    const std::string& getLastReport() const { return lastReport; }

    // Component types the scans list, in order.
    static constexpr uint32_t scannedTypes[] = {auCode("aufx"), auCode("aumu"), auCode("aumf"),
                                                auCode("aupn"), auCode("augn"), auCode("aumi")};

private:
    // One entry per cached configuration, in cache order.
    void describe() override;
    Dorvel* create(const PaletteEntry& entry) override;
    void enumerateComponents(uint32_t type, std::vector<AUComponentInfo>& list) const;
    void updateCache(const std::vector<AUComponentInfo>& components);
    void probeComponent(AudioComponent component, std::vector<AUInfo>& results);
    void saveCache();
    void saveBlacklist();
    bool isBlacklisted(const AUComponentInfo& component) const;

    AUInfoMap infos;
    std::map<std::string, AUInfo> typeInfos;
    RecordFile<AUInfoCoder> cacheFile;
    RecordFile<AUBlacklistCoder> blacklistFile;
    std::vector<AUComponentInfo> blacklist;
    uint32_t progress = 0;
    bool blacklisting = true;
    std::string lastReport;
};

// Fills the registry's Audio Unit hooks.
void installAUHooks();

}  // namespace quorel
