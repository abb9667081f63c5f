#pragma once
// The graphical envelope: an output that follows a curve of points (time -> value) drawn in a
// curve editor. The trigger form (variant 0) runs along the curve from a trigger; the basic form
// (variant 1) reads the curve at the times carried by four position inputs. The points are kept
// in the attribute "mapContents" for layouts and presets.
//
// Threads: the point map changes only on the main thread, under the lock "ENV"; the audio thread
// only try-locks it. The editor reads the map on the main thread without the lock, and the
// display state (running flag, play positions, held values) as relaxed atomics.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "modules/audio/shared/CurveDB.h"

namespace quorel {

// A field the audio thread writes and the editor reads for drawing only: relaxed loads and
// stores, so neither side waits and the reads are not races.
template <typename T>
class RelaxedValue {
public:
    RelaxedValue(T initial = T{}) : value(initial) {}
    operator T() const { return value.load(std::memory_order_relaxed); }
    RelaxedValue& operator=(T next) {
        value.store(next, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> value;
};

class Envelope : public Dorvel, public CurveDB, public NonGuiIdleListener {
public:
    static constexpr int32_t idSpeed = 0;           // trigger form
    static constexpr int32_t idForceToZero = 1;     // trigger form
    static constexpr int32_t idOutputZeroPast = 0;  // basic form
    static constexpr uint32_t positionCount = 4;

    // variant 0: the trigger form; 1: the basic form.
    explicit Envelope(int variant = 0);
    ~Envelope() override;

    void preSave() override;
    void postLoad() override;
    void storeCurrentPreset() override;
    void recallPreset(int32_t index) override;
    void nameChannels() override;
    void process() override;
    void start() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    size_t addPreset(bool readonly, bool initFromModule) override;
    void copyPreset(size_t from, size_t to) override;

    void closeUI() override;

    // The editor's interface.
    const std::map<double, double>& getPoints() override { return points; }
    double getPlayPosition() { return running ? double(triggerPosition) : 0.0; }
    void getPlayPositions(std::vector<double>& positions);
    bool hasSeveralPositions() { return basicForm && numSampleIn > 1; }
    double getPosition() override { return getPlayPosition(); }
    void getPositions(std::vector<double>& positions) override { getPlayPositions(positions); }
    bool hasMultiplePositions() override { return hasSeveralPositions(); }
    void addPoint(double x, double y) override;
    void deletePoint(double x) override;
    void setSlideMode(bool flag) override { slideMode = flag; }
    bool getSlideMode() override { return slideMode; }
    // The panel whose open editor reloads after a preset recall; null when there is none.
    void setPanel(CurveEditorLink* link) { panel = link; }
    CurveEditorLink* getPanel() const { return panel; }

    // Main thread, from the non-GUI idle list: after a preset recall an open editor reloads
    // its points; the flag is cleared in any case.
    void notifyEditor();
    void onNonGuiIdle() override { notifyEditor(); }

    bool isBasicForm() const { return basicForm; }
    bool isRunning() const { return running; }
    bool editorRefreshPending() const { return editorRefresh; }
    double getTriggerValue() const { return triggerValue; }
    double getSpeed() const { return speed.load(std::memory_order_relaxed); }
    MutexOLD& pointLock() { return lock; }

protected:
    // The trigger form's block at a given speed (time units per second of audio).
    void processTriggered(double blockSpeed);
    void writeIdle(uint32_t from);

private:
    void processBasic();
    // True when x lies on the curve: on a point or between two; value is the curve's value.
    bool lookup(double x, double& value) const;
    // Main thread: waits for the lock in 10 ms steps (the audio thread never holds it long).
    void lockPatiently();
    std::string pointsText() const;
    void markPointsEdited();
    void copyPointsToPreset(size_t index);

    RelaxedValue<bool> running{false};
    MutexOLD lock{"ENV"};
    std::map<double, double> points;
    RelaxedValue<double> triggerPosition{0.0};
    RelaxedValue<double> playPositions[positionCount];
    RelaxedValue<double> triggerValue{0.0};
    CurveEditorLink* panel = nullptr;
    std::atomic<double> speed{1.0};  // set on any thread, read once per block
    bool editorRefresh = false;
    bool slideMode = false;
    std::atomic<bool> optionFlag{false};  // set on any thread, read once per block
    bool basicForm = false;
    RelaxedValue<double> heldOutputs[positionCount];
};

// The trigger form on the time axis of its sync source, in beats, running only while that
// source's transport plays.
class EnvelopeSynced : public Envelope {
public:
    EnvelopeSynced();
    void process() override;
};

}  // namespace quorel
