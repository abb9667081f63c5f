#pragma once
// The modal "Group Properties" dialog: a group's port counts per kind, its name, author, version
// and display path. It only shows and reads values; the grouping and edit-group commands apply
// them. GUI thread only.

#include <cstdint>
#include <string>

#include "gui/widgets/EntryDialogs.h"

class TextBox;

namespace quorel {

class DorvelGroup;

class GroupConfigDialog : public ModalDialog {
public:
    GroupConfigDialog(wxWindow* parent, DorvelGroup* group);

    // Each field as a count from 0 to 128 (see parseClippedNumber).
    void getValues(uint32_t& sampleIn, uint32_t& midiIn, uint32_t& discreteIn, uint32_t& frequencyIn,
                   uint32_t& magnitudeIn, uint32_t& sampleOut, uint32_t& midiOut, uint32_t& discreteOut,
                   uint32_t& frequencyOut, uint32_t& magnitudeOut) const;
    std::string getGroupName() const;
    std::string getAuthor() const;
    std::string getDisplayPath() const;

    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    uint16_t major = 1;
    uint16_t minor = 0;

    // Inputs samples, MIDI, discrete, frequencies, magnitudes, then the outputs alike.
    TextBox* countField(int index) const { return counts[index]; }
    TextBox* majorField() const { return majorBox; }
    TextBox* minorField() const { return minorBox; }
    TextBox* nameField() const { return nameBox; }
    TextBox* displayPathField() const { return pathBox; }

private:
    DorvelGroup* group;
    TextBox* counts[10] = {};
    TextBox* authorBox = nullptr;
    TextBox* nameBox = nullptr;
    TextBox* pathBox = nullptr;
    TextBox* majorBox = nullptr;
    TextBox* minorBox = nullptr;
};

}  // namespace quorel
