/*
 * Connects the GUI library to the process-wide hooks. installGuiServices stores function pointers
 * for the skin, command manager, message, question, file and translation requests, then runs the
 * installers for windows, module windows, plug-in windows, the toolkit runtime, the editor content
 * and progress dialogs. The three presenters look for a running GUI application at the moment of
 * the call, not at installation, and return a neutral answer when there is none. Texts cross this
 * border as UTF-8 in both directions. loadSkin prepares the folders before it asks for the Skin
 * instance.
 */
#include "gui/widgets/GuiServices.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/translation.h>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/ServiceHooks.h"
#include "base/Translation.h"
#include "core/Skin.h"
#include "gui/main/CommandManager.h"
#include "gui/main/MainWindowEditorContent.h"
#include "gui/prefs/PrefDialog.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/VST2Window.h"
#include "gui/windows/VST3GUI.h"
#include "gui/windows/WindowHelpers.h"
#include "platform/ui/toolkit/ToolkitRuntime.h"
#include "plugin/DorvelApp.h"

namespace quorel {

namespace {

// A real box only once the toolkit runs in this process (the editor started it); before that
// the message stays in the log.
int presentMessage(const std::string& text, int level) {
    if (wxTheApp == nullptr || !wxTheApp->IsGUI()) {
        if (level != MessageError) logInfo() << "Message not shown (no GUI): " << text;
        return 0;
    }
    long style = wxOK;
    if (level == MessageError) style |= wxICON_ERROR;
    else if (level == MessageInformation) style |= wxICON_INFORMATION;
    wxMessageDialog box(nullptr, wxString::FromUTF8(text), wxString::FromUTF8(messageBoxCaption), style);
    return box.ShowModal();
}

bool presentQuestion(const std::string& caption, const std::string& text) {
    // No GUI counts as "no", the same result as pressing No, so a caller must make false the
    // answer that changes nothing.
    if (wxTheApp == nullptr || !wxTheApp->IsGUI()) return false;
    wxMessageDialog box(nullptr, wxString::FromUTF8(text), wxString::FromUTF8(caption), wxYES_NO | wxICON_QUESTION);
    return box.ShowModal() == wxID_YES;
}

std::string presentFileChooser(const OpenFileRequest& request) {
    // An empty path stands for both a missing GUI and a cancelled dialog; callers can't tell them
    // apart.
    if (wxTheApp == nullptr || !wxTheApp->IsGUI()) return std::string();
    wxFileDialog dialog(nullptr, wxString::FromUTF8(request.title), wxString::FromUTF8(request.folder),
                        wxString::FromUTF8(request.fileName),
                        request.wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr)
                                                 : wxString::FromUTF8(request.wildcard),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return std::string();
    return dialog.GetPath().utf8_string();
}

std::string translateThroughCatalogue(std::string_view text) {
    if (wxTranslations::Get() == nullptr) return std::string(text);
    // The view need not end in a null character, so its length goes along with the pointer. Text
    // without a catalogue entry comes back unchanged from the lookup.
    const wxString source = wxString::FromUTF8(text.data(), text.size());
    return wxGetTranslation(source).utf8_string();
}

}  // namespace

void loadSkin(const std::string& name) {
    // The folders are set only while no Skin exists. Later calls skip this and load another name
    // into the same instance, keeping the first folders. Without a current application the roots
    // stay at their defaults.
    if (!Skin::isCreated()) {
        SkinRoots roots;
        if (const DorvelApp* app = currentDorvelApp()) {
            roots.resources = app->resourcesFolder;
            roots.userDataFolders = app->userDataFolders;
        }
        Skin::setRoots(roots);
    }
    Skin* skin = Skin::instance();
    // Without a readable skin file the patch is still drawn and worked with: the built-in look
    // serves until a skin loads. A skin that loaded once stays when a later one cannot.
    if (skin != nullptr && !skin->load(name) && skin->loadCount == 0) skin->loadBuiltIn();
}

void closeSkin() { Skin::destroy(); }

void installGuiServices() {
    ServiceHooks& hooks = serviceHooks();
    hooks.loadSkin = &loadSkin;
    hooks.closeSkin = &closeSkin;
    hooks.closeCommandManager = &closeCommandManager;
    setMessagePresenter(&presentMessage);
    setQuestionPresenter(&presentQuestion);
    setFileChooser(&presentFileChooser);
    setTranslator(&translateThroughCatalogue);
    installWindowHooks();
    installModuleWindows();
    installVSTWindows();
    installVST3Windows();
    ui::installToolkitRuntime();
    installMainWindowEditorContent();
    installProgressDialogs();
}

}  // namespace quorel
