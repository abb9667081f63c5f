#pragma once
// Three monitors that keep a scrolling text log of their one input and show it as the text of
// parameter 1 ("MIDI Activity" or "Discrete Activity"):
// - the MIDI Monitor: one raw line per message (block counter, offset, bytes, channel, kind);
// - the MIDI Monitor2: one decoded line per message;
// - the Discrete Monitor: one line per value event.
// The MIDI monitors come as a terminal form (no output, logged on the clock tick) and a
// passthrough form (the input copied to one MIDI output, also while frozen). "Freeze" stops the
// logging; "Clear Buffer" empties the lines at the next block and springs back.
//
// Threads: the log and its text are built on the audio thread into fixed buffers and handed
// over whole to the non-GUI idle side, which sets parameter 1 and springs "Clear Buffer" back.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "modules/midi/shared/MonitorText.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class TextMonitor : public Dorvel, public ClockListener, public NonGuiIdleListener {
public:
    static constexpr int32_t idFreeze = 0;
    static constexpr int32_t idActivity = 1;
    static constexpr int32_t idClearBuffer = 2;

    ~TextMonitor() override;

    void initialize() override;
    void resetStaticDSP() override;
    void dspInfoChanged() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;
    void clockTick(int64_t cycleId, int32_t phase) override;
    void onNonGuiIdle() override;

    bool isTerminal() const { return terminalForm; }

protected:
    struct Shape {
        const char* typeId;
        const char* typeName;
        const char* instanceName;
        const char* activityName;
        const char* initialText;
        size_t lineCount;
        size_t lineBytes;
        size_t textBytes;
        const char* leftOutText;  // logged on the idle side when lines did not fit the text
    };
    TextMonitor(const Shape& shape, bool terminal, bool discrete);

    // Logs the block's input (unless frozen) and rebuilds the text when a line came in.
    void logBlock();
    // The line of input event k into line (bytes). An event the monitor has no text for repeats
    // the text of the one before.
    virtual void formatLine(size_t k, char* line, size_t bytes) = 0;
    virtual size_t inputCount() const = 0;
    // The lines, oldest first, into out (capacity bytes, always terminated).
    virtual void buildText(char* out, size_t capacity) = 0;

    LineRing ring;
    size_t lineBytes;

private:
    bool terminalForm = true;
    bool discreteInput = false;
    TerminalClock clockLink;
    DorvelContext* idleContext = nullptr;
    TextHandOver text;
    std::unique_ptr<char[]> line;
    std::atomic<bool> freeze{false};
    std::atomic<bool> clearRequested{false};
    std::atomic<bool> clearConsumed{false};
    // Times the text began to leave lines out (a rebuild that did after one that did not), so a
    // full text is logged once, not at every block.
    std::atomic<uint64_t> leftOut{0};
    const char* leftOutText;
    bool rebuildLeftOut = false;   // audio thread
    bool previousLeftOut = false;  // audio thread

protected:
    void countLeftOut() { rebuildLeftOut = true; }
};

// The two MIDI monitors: the text is a header (MIDI Monitor only) and the non-empty lines, each
// but the newest followed by a newline, never past 4094 characters.
class MIDIMonitorBase : public TextMonitor {
protected:
    MIDIMonitorBase(const Shape& shape, bool terminal, const char* header);
    size_t inputCount() const override;
    void buildText(char* out, size_t capacity) override;

    // Keeps its text from one message to the next: a message without an entry repeats it.
    char eventText[64] = {};

private:
    const char* header;
};

class MIDIMonitor : public MIDIMonitorBase {
public:
    static constexpr const char* monitorHeader = "Tick     BO  ST D1 D2 CH Event";
    // 1 the terminal form, anything else the passthrough form.
    explicit MIDIMonitor(int terminal = 1);

protected:
    void formatLine(size_t k, char* line, size_t bytes) override;
};

class MIDIMonitor2 : public MIDIMonitorBase {
public:
    explicit MIDIMonitor2(int terminal = 1);

protected:
    void formatLine(size_t k, char* line, size_t bytes) override;
};

// Lines of value events, with a newline between every two lines (empty ones too); a line that
// would not fit the 2048-byte text with its newline is left out.
class DiscreteMonitor : public TextMonitor {
public:
    DiscreteMonitor();

protected:
    void formatLine(size_t k, char* line, size_t bytes) override;
    size_t inputCount() const override;
    void buildText(char* out, size_t capacity) override;

private:
    char eventText[512] = {};
};

}  // namespace quorel
