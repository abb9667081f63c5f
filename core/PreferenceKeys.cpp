/*
 * Builds composite key strings and reads preferences with fallbacks. Each reader puts a default in
 * a local variable, lets the store overwrite it and returns what is left. The two clamping readers
 * pass that result through their limits, so their callers get a value in range whatever was
 * stored.
 */
#include "core/PreferenceKeys.h"

#include "base/PluginLog.h"
#include "core/Preferences.h"

namespace quorel {

std::string bundleIdentifier = "com.quorel.dorvelvst";

namespace {

// An empty part still gets its separator: "" and "x" give ".x".
std::string joined(const std::string& first, const std::string& second) {
    return first + preferenceKeySeparator + second;
}

}  // namespace

std::string frameGeometryKey(const std::string& frameName, char which) {
    return joined(frameName, std::string(1, which));
}

std::string vstHostKey(const std::string& hostProduct, const char* setting) {
    return joined(joined(pref::vstHostsGroup, hostProduct), setting);
}

std::string vstDoublePrecisionKey(const std::string& vendor, const std::string& product) {
    // The suffix brings its own dot, so it is appended directly: "V" and "P" give
    // "V.P.disablevstdoubleprecision".
    return joined(vendor, product) + pref::disableVSTDoublePrecisionSuffix;
}

std::string reWireDeviceKey(const std::string& deviceName, const char* setting) {
    return joined(joined(pref::reWireDevicesGroup, deviceName), setting);
}

std::string midiCCSourceTypeKey(const std::string& sourceName) {
    return joined(joined(pref::midiCCSourcesGroup, sourceName), pref::midiCCSourceDefaultCCType);
}

int32_t readPreference(const PreferenceKey& key) {
    int32_t value = key.defaultNumber;
    readConfigInt(key.name, &value);
    return value;
}

bool preferenceOn(const PreferenceKey& key) {
    const int32_t value = readPreference(key);
    // A stored 2 is on for nonZeroFlag and off for every other kind.
    return key.kind == PreferenceKind::nonZeroFlag ? value != 0 : value == 1;
}

std::string readPreferenceText(const PreferenceKey& key) {
    std::string value = key.defaultText;
    readConfigString(key.name, &value);
    return value;
}

int32_t readPluginPreference(const PreferenceKey& pluginKey, const PreferenceKey& applicationKey) {
    int32_t value = pluginKey.defaultNumber;
    // With neither key stored, the plug-in key's default stands; the application key's default is
    // not consulted.
    if (!readConfigInt(pluginKey.name, &value)) readConfigInt(applicationKey.name, &value);
    return value;
}

int32_t readRefreshRate() {
    const int32_t rate = readPreference(pref::applicationRefreshRate);
    if (rate < pref::refreshRateMinimum) return pref::refreshRateMinimum;
    if (rate > pref::refreshRateMaximum) return pref::refreshRateMaximum;
    return rate;
}

int32_t readResamplerQuality() {
    int32_t quality = readPreference(pref::dspResamplerQuality);
    if (quality < pref::resamplerQualityMinimum) {
        // The bound is spelled out in this text and the one below; change them together with the
        // constants.
        logInfo() << "auto correcting resample quality from " << quality << " to 0.";
        quality = pref::resamplerQualityMinimum;
    } else if (quality > pref::resamplerQualityMaximum) {
        logInfo() << "auto correcting resample quality from " << quality << " to 10.";
        quality = pref::resamplerQualityMaximum;
    }
    return quality;
}

}  // namespace quorel
