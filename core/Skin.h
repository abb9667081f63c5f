#pragma once
// The skin: the one process-wide set of colours, cable line patterns, pin spacings, fonts, badge
// and button images and texts with which the canvas, the module windows and the widgets draw.
// A skin is a folder with a key=value file named "skin"; the default skin of the plug-in's
// resources is always read first and the chosen skin laid over it.
//
// This part reads and applies skin files and needs no window toolkit, so headless tests and the
// fuzz build reach it. What needs the toolkit (getColour as a wxColour, the button images, the
// badge textures) is defined by the widget layer. Main (GUI) thread only; no lock.

#include <array>
#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/Singleton.h"

class wxColour;

namespace quorel {

// One colour as the skin file gives it, each component the file's number times 1/255.
struct SkinColour {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
    bool operator==(const SkinColour&) const = default;
};

// An 8-bit opaque colour made from a skin colour (components clamped into 0..255).
struct SkinColourBytes {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const SkinColourBytes&) const = default;
};

// Where skins are looked for: the plug-in's resource folder and the three user data folders
// (0 the current user's, 1 all users', 2 the network's; an entry may be empty or absent).
struct SkinRoots {
    std::string resources;
    std::vector<std::string> userDataFolders;
};

// The first candidate font file found: in the given folders by file name, then through the
// system's font matching by the candidate's stem ("Helvetica.dfont" asks for "Helvetica"),
// then "sans-serif", then any font file at all. Empty (logged) when the system has no font.
std::string findFont(const std::vector<std::string>& candidates, const std::vector<std::string>& folders);

// The default skin's file as the build holds it, for an install whose skin files are gone.
extern const std::string_view builtInSkinText;

class Skin : public Singleton<Skin> {
public:
    // Colour numbers of getColour.
    static constexpr uint32_t colourCount = 49;
    static constexpr uint32_t buttonUpColour = 19;
    static constexpr uint32_t buttonDownColour = 20;
    static constexpr uint32_t toolbarColour = 21;
    static constexpr uint32_t windowBackgroundColour = 22;
    static constexpr uint32_t applicationBackgroundColour = 23;
    static constexpr SkinColour fallbackColour{1.0f, 1.0f, 1.0f, 1.0f};

    // Skin files longer than this, and lines longer than maximumLineBytes, are refused (logged).
    static constexpr size_t maximumFileBytes = 1 << 20;
    static constexpr size_t maximumLineBytes = 4096;

    // With the roots set by setRoots (what the singleton's instance uses).
    Skin();
    explicit Skin(const SkinRoots& roots);
    ~Skin() override = default;
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    // The roots the next default-constructed skin scans. Main thread, before instance().
    static void setRoots(const SkinRoots& roots);

    // Reads the default skin and the named one over it; false (nothing applied) when either file
    // cannot be read.
    bool load(const std::string& name);

    // Applies the built-in copy of the default skin as load applies the default skin alone: the
    // look when no skin file can be read. Its images and fonts are looked for as load's are, but
    // for an install whose resources hold no "Skins" folder, or one without the default skin (an
    // empty folder), which one log line names instead of one line per file (and load then reads
    // nothing).
    void loadBuiltIn();
    bool resourceSkinsMissing() const;
    // What the user is told once, on the status line, about that install.
    static constexpr const char* skinsMissingNotice = "No Skins folder: built-in look used";
    static constexpr const char* defaultSkinMissingNotice = "No default skin: built-in look used";
    const char* missingSkinsNotice() const;

    // The colour of that number; numbers above 48 give the fallback colour.
    SkinColour colour(uint32_t number) const;
    // The colour of a colour key ("cable.midi.color"); unknown keys give the fallback colour.
    SkinColour colour(std::string_view key) const;
    // The colour number of a colour key, -1 for a key the skin does not have.
    static int32_t colourNumber(std::string_view key);
    // The colour of a number colourNumber gave: -1 gives the fallback colour, as its key does.
    SkinColour colourOf(int32_t number) const {
        return number < 0 ? fallbackColour : colour(static_cast<uint32_t>(number));
    }
    // The line pattern of a stipple key ("cable.magnitude.stipple"); unknown keys are solid.
    int32_t stipple(std::string_view key) const;
    // Its 8-bit form: each component times 255, truncated, clamped into 0..255.
    SkinColourBytes colourBytes(uint32_t number) const;
    // The same as an opaque wxColour (defined by the widget layer).
    wxColour getColour(uint32_t number) const;
    // Whether the module window background (colour 22) is set by the skin.
    bool hasWindowBackground() const { return !(colour(windowBackgroundColour) == fallbackColour); }

    // Makes the mute and passthrough badge textures; the canvas's GL context must be current
    // (defined by the widget layer). Answers the first failure (logged), or the notice of a missing
    // "Skins" folder; "" when none.
    std::string loadStateImages();

    // Appends the skin names in ascending byte order (the preferences' skin choice).
    void getSkinNames(std::vector<std::string>& names) const;
    void listNames(std::vector<std::string>& names) const { getSkinNames(names); }
    // Records a skin found in, or installed into, the data folder numbered folder (-1 resources).
    void addSkin(const std::string& name, int32_t folder);
    const std::map<std::string, int32_t>& skins() const { return skinFolders; }

    // The key=value lines of one skin file, as load reads them: comments, blank lines and lines
    // without "=" skipped, key and value trimmed, later lines winning. Lines that are too long or
    // hold control bytes are skipped with a log line naming origin.
    static void readEntries(std::istream& in, std::map<std::string, std::string>& entries, const std::string& origin,
                            bool skipWindowBackgrounds);
    // Four components from "r,g,b,a" (a missing one repeats the last), each times 1/255.
    static SkinColour parseColour(const std::string& text);
    // "DOTTED" 0x0101, "DASHED" 0x00FF, "DASH_DOT_DASH" 0x1C47, anything else 0xFFFF.
    static int32_t parseStipple(const std::string& text);
    // Applies a key map to the fields (what load does after reading the files).
    void parseEntries(const std::map<std::string, std::string>& entries);
    // How fonts are found (findFont); the fuzz build replaces it to keep the system out.
    static std::string (*fontFinder)(const std::vector<std::string>& candidates, const std::vector<std::string>& folders);

    // Fields read by the canvas, the windows and the widgets.
    std::string m_skinFolder;
    std::string m_passthroughImage;
    std::string m_muteImage;
    std::string m_defaultPath;
    std::string m_defaultSkin;  // empty when the scan found no default skin in the resources
    std::string m_normalFont;  // full font file paths; empty: draw no text of that kind
    std::string m_groupsFont;
    std::string m_hudFont;
    std::string m_stateFont;
    std::string m_buttonUpImagePath;  // full paths of the images named by "qbutton.up"/".down"
    std::string m_buttonDownImagePath;
    std::string m_name;
    std::string m_author;
    std::string m_authorURL;
    std::string m_description;
    std::array<int32_t, 5> m_stipples{};  // sample, MIDI, frequency, magnitude, discrete
    uint16_t m_connectorHoverDelta = 0;
    int32_t m_connectorInSpacing = 0;
    int32_t m_connectorOutSpacing = 0;
    // Counts the loads that applied their keys, so images made from the skin know when to reload.
    uint32_t loadCount = 0;

protected:
    std::map<std::string, int32_t> skinFolders;  // std::string orders bytes as unsigned values

private:
    void scanSkins();
    std::string folderOf(int32_t index) const;  // resources for -1, else the user data folder
    void loadFonts(const std::map<std::string, std::string>& entries);

    SkinRoots roots;
    std::array<SkinColour, colourCount> colours{};
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<Skin>;

}  // namespace quorel
