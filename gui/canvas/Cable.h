#pragma once
// The drawn form of one link: a stippled Bezier curve (a straight line with one segment) from
// an output pin to an input pin, coloured and stippled by the source port's kind.
//
// A cable whose two pins were found is in both pins' cable maps; it leaves them when it is
// destroyed, and a pin destroyed first clears itself from the cable. A cable with a missing
// pin is invisible, draws nothing and is never hit; it says so in the log once.

#include <cstdint>
#include <string>

#include "core/LinkInfo.h"
#include "gui/canvas/CableGeometry.h"
#include "gui/canvas/GLObject.h"

namespace quorel {

class Body;
class Connector;
class Scene;

class Cable : public GLObject {
public:
    Cable(Scene* scene, const LinkInfo& link);
    ~Cable() override;

    // Looks both pins up again (a rebuilt box has new pins); once a pin is missing the cable
    // stays invisible.
    bool isVisible() override;
    void applySkin() override;
    // Lights (or puts back) both pins quietly.
    void setSelected(bool flag) override;
    void setHover(bool flag) override;
    void render(int mode) override;
    void hit(int x, int y, std::vector<GLObject*>& out) override;
    bool hitReach(HitReach& out) const override;
    void hitBox(int x1, int y1, int x2, int y2, std::vector<GLObject*>& out) override;

    // A pin being destroyed.
    void forgetPin(const Connector* pin);
    // The cable made over for another record, out of the tree (the caller puts it back): off its
    // pins, then as a cable made now for the record (a fresh id, unlit, its pins looked up, or
    // the two given); false, invisible, when a pin is missing.
    bool reuseFor(const LinkInfo& record, Connector* from = nullptr, Connector* to = nullptr);

    bool hasBothPins() const { return source != nullptr && destination != nullptr; }
    ControlPoints controlPoints() const;
    LinkInfo link() const { return {sourceUID, static_cast<uint32_t>(sourcePort), destinationUID,
                                    static_cast<uint32_t>(destinationPort)}; }
    // link() == other, without making the record.
    bool carries(const LinkInfo& other) const {
        return static_cast<uint32_t>(sourcePort) == other.producerChannel &&
               static_cast<uint32_t>(destinationPort) == other.listenerChannel && sourceUID == other.producerId &&
               destinationUID == other.listenerId;
    }
    // carries(other) with the module named asUID in other read as the one named uid.
    bool carriesRenamed(const LinkInfo& other, const std::string& asUID, const std::string& uid) const {
        return static_cast<uint32_t>(sourcePort) == other.producerChannel &&
               static_cast<uint32_t>(destinationPort) == other.listenerChannel &&
               sourceUID == (other.producerId == asUID ? uid : other.producerId) &&
               destinationUID == (other.listenerId == asUID ? uid : other.listenerId);
    }
    const std::string& sourceModuleUID() const { return sourceUID; }
    const std::string& destinationModuleUID() const { return destinationUID; }
    Connector* getSource() const { return source; }
    Connector* getDestination() const { return destination; }
    Body* getSourceBody() const { return sourceBody; }
    Body* getDestinationBody() const { return destinationBody; }
    int32_t getStipple() const { return stipple; }
    double getScale() const { return scale; }
    float lineWidth() const { return static_cast<float>((selected ? 2.5 : 2.0) * scale); }

private:
    // Joins both pins (found under the record unless given) and takes their skin; false when one
    // is missing.
    bool attach(Connector* from = nullptr, Connector* to = nullptr);
    void findPins();
    // The curve's reach from its pins' places: between their x range and within the longest
    // tangent (120) of their y range, with a pin's size and the point tolerance around. Both pins
    // must be there.
    void curveReach(HitReach& out) const;
    // Logs a missing pin once per cable and kind of call.
    bool reportMissing(uint32_t callBit, const char* text);

    Connector* source = nullptr;       // not owned
    Connector* destination = nullptr;  // not owned
    Body* sourceBody = nullptr;
    Body* destinationBody = nullptr;
    std::string sourceUID;
    int32_t sourcePort = 0;
    std::string destinationUID;
    int32_t destinationPort = 0;
    int32_t stipple = 0;
    double scale = 1.0;
    Scene* scene;  // not owned
    uint32_t reported = 0;  // bits of the missing-pin lines already logged
};

}  // namespace quorel
