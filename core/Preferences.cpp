/*
 * Reads and writes single settings through the cf layer, keeping no copy of its own. Each function
 * first turns the key and the domain name into platform strings and gives up, with an error line,
 * when that fails. The readers then fetch the stored value, check its kind and size, and assign to
 * the caller's variable as the very last step, which is what keeps a preset default intact on any
 * failure. The writers hand over a value only when every conversion succeeded, and flushConfig
 * synchronizes the domain.
 */
#include "core/Preferences.h"

#include <cmath>
#include <cstdint>

#include "base/PluginLog.h"
#include "platform/cf/PreferenceDomain.h"
#include "platform/cf/TextEncoding.h"

namespace quorel {

namespace {

// A read value must fit a 2048-byte buffer with its terminator.
constexpr size_t maximumStringBytes = 2047;

// Accepts the integer and real kinds; any other kind gives false. On false, out is left untouched.
bool exactInt32(const cf::PreferenceValue& value, int32_t& out) {
    if (value.kind == cf::PreferenceValue::Kind::integer) {
        // The range is tested before the narrowing cast, so 2147483648 is refused instead of
        // turning into another number.
        if (value.integer < INT32_MIN || value.integer > INT32_MAX) return false;
        out = static_cast<int32_t>(value.integer);
        return true;
    }
    if (value.kind == cf::PreferenceValue::Kind::real) {
        const double number = value.real;
        // The range test is written as a negation so that NaN, for which both comparisons are
        // false, is refused too. It must stay ahead of the cast, since converting an out-of-range
        // double to an integer is undefined. 48000.0 passes; 0.5 fails because trunc gives 0.
        if (!(number >= INT32_MIN && number <= INT32_MAX) || std::trunc(number) != number) return false;
        out = static_cast<int32_t>(number);
        return true;
    }
    return false;
}

}  // namespace

bool readConfigInt(const std::string& key, int32_t* value) {
    std::string platformKey;
    if (!cf::toPlatformString(key, platformKey)) {
        logError() << "Could not create read config int key for: " << key.c_str();
        return false;
    }
    std::string domain;
    if (!cf::toPlatformString(preferenceDomain, domain)) {
        logError() << "Could not create read config name for: " << preferenceDomain;
        return false;
    }
    if (value == nullptr) {
        logError() << "readConfigInt without a result variable for: " << key;
        return false;
    }
    cf::PreferenceValue stored;
    // An absent key is an ordinary case and adds no error line here.
    if (!cf::copyPreferenceValue(domain, platformKey, stored)) return false;
    int32_t number = 0;
    if (!exactInt32(stored, number)) return false;
    *value = number;
    return true;
}

// Nothing is returned, so a caller cannot tell a missing key from a stored text equal to its
// default.
void readConfigString(const std::string& key, std::string* value) {
    std::string platformKey;
    if (!cf::toPlatformString(key, platformKey)) {
        logError() << "Could not create read config string key for: " << key.c_str();
        return;
    }
    std::string domain;
    if (!cf::toPlatformString(preferenceDomain, domain)) {
        logError() << "Could not create read config name for: " << preferenceDomain;
        return;
    }
    if (value == nullptr) {
        logError() << "readConfigString without a result variable for: " << key;
        return;
    }
    cf::PreferenceValue stored;
    if (!cf::copyPreferenceValue(domain, platformKey, stored)) return;
    // A longer text is refused whole, not cut: 2047 bytes are taken, 2048 leave the variable
    // alone.
    if (stored.kind != cf::PreferenceValue::Kind::string || stored.text.size() > maximumStringBytes) return;
    *value = stored.text;
}

void writeConfigInt(const std::string& key, int32_t value) {
    std::string platformKey;
    // Failures are collected in flags instead of returning at once, so a bad key and a bad domain
    // are both logged in one call.
    const bool keyMade = cf::toPlatformString(key, platformKey);
    if (!keyMade) logError() << "Could not create write config int key for: " << key.c_str();
    std::string domain;
    const bool domainMade = cf::toPlatformString(preferenceDomain, domain);
    if (!domainMade) logError() << "Cound not create write config int configCFStr for: " << preferenceDomain;
    if (keyMade && domainMade) cf::setPreferenceValue(domain, platformKey, cf::PreferenceValue::ofInteger(value));
}

void writeConfigString(const std::string& key, const std::string& value) {
    std::string platformKey;
    const bool keyMade = cf::toPlatformString(key, platformKey);
    if (!keyMade) logError() << "Could not create write config string key for: " << key.c_str();
    std::string domain;
    const bool domainMade = cf::toPlatformString(preferenceDomain, domain);
    if (!domainMade) logError() << "Could not create write config string domain for: " << preferenceDomain;
    std::string platformValue;
    const bool valueMade = cf::toPlatformString(value, platformValue);
    if (!valueMade) logError() << "Could not create write config string value for: " << value.c_str();
    if (keyMade && domainMade && valueMade)
        cf::setPreferenceValue(domain, platformKey, cf::PreferenceValue::ofString(std::move(platformValue)));
}

void flushConfig() {
    logInfo() << "flushConfig called";
    std::string domain;
    if (!cf::toPlatformString(preferenceDomain, domain)) {
        logError() << "flushConfig could not create configCFSTR for: " << preferenceDomain;
        return;
    }
    // A failed synchronize shows only in the log; the caller gets no result.
    if (!cf::synchronizePreferences(domain)) logError() << "CFPreferencesSynchronize failed!";
}

}  // namespace quorel
