#pragma once
// The About box: the product's name and version, the technologies and libraries it credits and
// the author of the skin in use, with a link to the author's page when the skin names one (the
// link opens only http and https addresses). Built whole in the constructor; shown modally by
// its caller, which destroys it afterwards. OK ends it with wxID_OK. GUI thread.

#include <string>

#include "gui/widgets/EntryDialogs.h"

namespace quorel {

class AboutDialog : public ModalDialog {
public:
    static constexpr const char* logoFileName = "dorvel128.png";

    explicit AboutDialog(wxWindow* parent);
    ~AboutDialog() override = default;

    // The main text, each piece translated on its own.
    static std::string creditsText();
    // "Skin: <name> by <author>" for the skin in use (empty name and author without a skin).
    static std::string skinCreditText();

private:
    void onOK(wxCommandEvent& event);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
