#pragma once
// What every pooled file shares: its kind and its information table, as the media pool window
// lists it.

#include <cstdint>
#include <string>
#include <vector>

namespace quorel {

enum class MediaKind : int32_t { Audio = 0, MIDI = 1, PVOC = 2 };

struct MediaFileInfo {
    static constexpr int32_t text = 0;
    static constexpr int32_t integer = 1;
    static constexpr int32_t real = 2;

    int32_t index = 0;  // position in its table, from 0 in the order appended
    std::string label;  // translated
    int32_t valueKind = text;
    int64_t intValue = 0;
    double realValue = 0.0;
    std::string textValue;  // text rows only
    std::string displayText;
};

class MediaFile {
public:
    virtual bool getInfo(std::vector<MediaFileInfo>& rows) = 0;
    virtual ~MediaFile() = default;
    virtual MediaKind getKind() const = 0;
};

// Row builders: the label passes through the message catalogue, the index is the row's position.
void addTextRow(std::vector<MediaFileInfo>& rows, const char* label, const std::string& value);
void addIntegerRow(std::vector<MediaFileInfo>& rows, const char* label, int64_t value, const std::string& shown);
void addRealRow(std::vector<MediaFileInfo>& rows, const char* label, double value, const std::string& shown);
// The two rows every kind starts with: "File" (the path) and "Filename" (its unique name).
void addPathRows(std::vector<MediaFileInfo>& rows, const std::string& path);

// printf into a std::string (the information rows' number formats).
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quorel
