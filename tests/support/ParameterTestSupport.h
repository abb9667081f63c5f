#pragma once
// A parameter source that records what it is told, and an OSC client that records what it is
// asked to send, for the tests of the parameter model.

#include <string>
#include <utility>
#include <vector>

#include "core/OSCClientInterface.h"
#include "core/Parameter.h"
#include "core/ParameterSource.h"

namespace quorel::test {

class RecordingSource : public ParameterSource {
public:
    explicit RecordingSource(std::string sourceUid) : uid(std::move(sourceUid)) {}

    std::string getSourceUID() override { return uid; }
    void parameterChanged(int32_t id, Parameter* parameter) override { changes.emplace_back(id, parameter); }

    // Inserts a parameter the way a module does; the source owns it from then on.
    template <class P>
    P* add(P* parameter) {
        parameters[parameter->getId()] = parameter;
        return parameter;
    }
    Parameter* addDouble(int32_t id, double value, double min = 0.0, double max = 1.0, int32_t curve = 0) {
        return add(new Parameter(this, id, "d" + std::to_string(id), 0, true, value, min, max, 0.1, "", 3, curve, ""));
    }
    Parameter* addInt(int32_t id, int32_t value, int32_t min, int32_t max) {
        return add(new Parameter(this, id, "i" + std::to_string(id), value, 0, true, "", min, max, 0));
    }
    // Takes a parameter out of the map again (the test deletes it or hands it on).
    void release(int32_t id) { parameters.erase(id); }

    size_t linkTargetCount() const { return linkTargets.size(); }
    size_t editableFollowerCount() const { return editableFollowers.size(); }
    size_t choiceFollowerCount() const { return choiceFollowers.size(); }
    std::vector<Parameter*> choiceFollowersOf(int32_t id) const {
        std::vector<Parameter*> list;
        auto range = choiceFollowers.equal_range(id);
        for (auto it = range.first; it != range.second; ++it) list.push_back(it->second);
        return list;
    }

    std::string uid;
    std::vector<std::pair<int32_t, Parameter*>> changes;
};

class RecordingOSCClient : public OSCClientInterface {
public:
    void sendParameter(Parameter* parameter) override { sent.push_back(parameter); }
    std::vector<Parameter*> sent;

    // The process-wide test client, installed as the provider on first use.
    static RecordingOSCClient& installed() {
        static RecordingOSCClient* client = new RecordingOSCClient;
        setOSCClientProvider([]() -> OSCClientInterface* { return client; });
        return *client;
    }
};

}  // namespace quorel::test
