/*
 * Builds a modal about box with a logo on the left, the credits and the skin's author on the
 * right, and an OK button below. The text is put together as UTF-8 by two functions that translate
 * each piece by itself, and is converted just before it goes into a control. All controls sit on
 * one panel, whose sizer sets the size of the dialog. A missing logo or skin leaves a gap in the
 * contents but does not keep the dialog from opening.
 */
#include "gui/main/AboutDialog.h"

#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Skin.h"
#include "gui/widgets/HyperLink.h"
#include "gui/widgets/ImageFiles.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/WindowHelpers.h"

namespace quorel {

namespace {

// FromUTF8 gives an empty string for bytes that are not valid UTF-8, so a badly encoded skin name
// would blank the whole line.
wxString text(const std::string& utf8) { return wxString::FromUTF8(utf8); }

// The libraries this build uses, in the order they are credited.
constexpr const char* libraryCredits[] = {
    "muParser, a fast mathematical parser library, by Ingo Berg (MIT licence)",
    "FreeType, a font engine, by The FreeType Project (David Turner, Robert Wilhelm and Werner Lemberg)",
    "FTGL, a font rendering library for OpenGL, by Henry Maddocks and Sam Hocevar",
    "libcurl, a multiprotocol file transfer library, by Daniel Stenberg and contributors",
    "libsndfile, by Erik de Castro Lopo (LGPL)",
    "wxWidgets, GUI library, by Julian Smart, Robert Roebling, Vadim Zeitlin, Stefan Csomor and the wxWidgets team",
};

}  // namespace

// The id is bound for menu events as well as for the button, as accelerator keys arrive as menu
// commands.
wxBEGIN_EVENT_TABLE(AboutDialog, ModalDialog)
    EVT_BUTTON(wxID_OK, AboutDialog::onOK)
    EVT_MENU(wxID_OK, AboutDialog::onOK)
wxEND_EVENT_TABLE()

std::string AboutDialog::creditsText() {
    std::string out = translate("Quorel Dorvel 0.9767");
    out += translate(" (VST version)");
    out += translate(" [64-bit processing version]");
    out += "\n\n";
    out += translate("Technologies:");
    // Each line is translated alone, so these literals are the lookup keys: changing a word here
    // detaches the line from its translation.
    for (const char* line : {"- VST and ASIO technologies are trademarks of Steinberg Media Technologies GmbH.",
                             "- ReWire technology is a trademark of Propellerhead Software, Stockholm, Sweden.",
                             "- OpenSound Control (OSC) from CNMAT, Berkeley, California."}) {
        out += "\n";
        out += translate(line);
    }
    out += "\n\n";
    out += translate("Libraries:");
    out += "\n";
    for (const char* line : libraryCredits) {
        out += "\n- ";
        out += translate(line);
    }
    out += "\n";
    return out;
}

std::string AboutDialog::skinCreditText() {
    // The skin may be absent. Its name and author then stay blank while the words around them
    // remain.
    const Skin* skin = Skin::existingInstance();
    std::string out = translate("Skin: ");
    if (skin != nullptr) out += skin->m_name;
    out += translate(" by ");
    if (skin != nullptr) out += skin->m_author;
    return out;
}

AboutDialog::AboutDialog(wxWindow* parent)
    : ModalDialog(parent, translate("About Quorel Dorvel"), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    applySkinBackground(panel);

    auto* ok = new QButton(panel, wxID_OK, text(translate("OK")), false);
    // The outer sizer has one column, with the contents in row 0 and the button in row 1; row 0
    // takes up any extra height.
    auto* outer = new wxFlexGridSizer(1, 5, 5);
    outer->AddGrowableRow(0);
    outer->AddGrowableCol(0);
    auto* content = new wxFlexGridSizer(2, 20, 20);
    auto* column = new wxFlexGridSizer(1, 0, 0);

    std::string logoPath;
    getBundleImagePath(logoFileName, logoPath);
    // wxImage can read a format only after its handler is registered, so this has to come before
    // the load.
    ensureImageHandlers();
    wxImage logo;
    if (logoPath.empty())
        logError() << "loading through stream failed! for: " << logoFileName;
    else
        loadImageFile(logoPath, logo, "loading through stream failed! for: ");
    // After a failed load the image is not valid, and an empty bitmap takes its place in the
    // layout.
    auto* bitmap = new wxStaticBitmap(panel, wxID_ANY, logo.IsOk() ? wxBitmap(logo) : wxBitmap(), wxDefaultPosition,
                                      wxDefaultSize, 0, "staticBitmap");
    content->Add(bitmap);

    column->Add(new StaticText(panel, wxID_ANY, text(creditsText())));

    const Skin* skin = Skin::existingInstance();
    // The link is added when the skin names an address, which then serves as both label and
    // target. Otherwise the credit stands alone.
    if (skin != nullptr && !skin->m_authorURL.empty()) {
        auto* row = new wxFlexGridSizer(2, 5, 5);
        row->Add(new StaticText(panel, wxID_ANY, text(skinCreditText())), 0, wxALIGN_CENTER_VERTICAL);
        auto* link = new wxHyperLink(panel, wxID_ANY, text(skin->m_authorURL), text(skin->m_authorURL));
        row->Add(link, 0, wxALIGN_CENTER | wxALL, 5);
        column->Add(row);
    } else {
        column->Add(new StaticText(panel, wxID_ANY, text(skinCreditText())));
    }
    content->Add(column);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(ok, 0, wxALIGN_CENTER | wxALL, 5);
    outer->Add(content);
    outer->Add(buttons, 0, wxALIGN_CENTER);

    panel->SetSizer(outer);
    // The size is taken from the sizer once every control has been added; computed earlier, it
    // would leave out whatever came later.
    outer->Fit(panel);
    SetClientSize(outer->GetMinSize());
    Centre(wxBOTH);
}

void AboutDialog::onOK(wxCommandEvent& event) {
    (void)event;
    // Ends the modal loop and makes wxID_OK its result, so it relies on the dialog having been
    // shown with ShowModal.
    EndModal(wxID_OK);
}

}  // namespace quorel
