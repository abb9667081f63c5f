#pragma once
// The "Media Pool" window: one list per kind of pooled file (audio, MIDI, phase-vocoder), one row
// per file and one column per item of its information. Files are added with a file dialog or by
// dropping them on a list, removed when no module uses them, sorted by any column, and an audio
// file can be shown in a waveform window. The window owns no file: it follows the pool as one of
// its users, so files loaded or unloaded elsewhere come and go here as well. Closing hides it; it
// lives as long as the main window. GUI thread: the pool calls fileAdded and fileRemoved
// synchronously from its load and unload.

#include <wx/bookctrl.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/listctrl.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/MediaPoolInterface.h"
#include "media/MediaFile.h"
#include "modules/audio/shared/AudioContextProvider.h"

class wxNotebook;
class StaticText;

namespace quorel {

class QButton;
class WaveViewFrame;

// Loads the files dropped on one of the window's lists; each list owns one.
class MediaPoolDropTarget : public wxFileDropTarget {
public:
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& paths) override;
};

class MediaPoolGUI : public wxFrame, public MediaPoolUser, public WaveViewParent {
public:
    enum {
        idAddFiles = 1001,
        idRemoveFiles = 1002,
        idNotebook = 1003,
        idAudioList = 1004,
        idMIDIList = 1005,
        idPVOCList = 1006,
        idSelectAll = 1007,
        idViewWaveform = 1008,
    };

    MediaPoolGUI(wxWindow* parent, const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(600, 400));
    ~MediaPoolGUI() override;

    // MediaPoolUser: a row in the kind's list, found again by its path in the first column.
    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    // WaveViewParent: the selection in the waveform window means nothing here.
    void waveSelectionChanged(WaveViewBase* view, int64_t startFrame, int64_t endFrame) override;
    void waveViewDestroyed(WaveViewBase* view) override;

    // What the dialog's confirmed paths lead to: each is loaded, and codes 3 to 5 are shown as
    // errors with the path; one failure does not stop the rest.
    void loadChosenFiles(const std::vector<std::string>& paths);

    void OnAddFiles(wxCommandEvent& event);
    void OnRemoveFiles(wxCommandEvent& event);
    void OnViewWaveform(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    void OnListKeyDown(wxListEvent& event);
    void OnItemSelected(wxListEvent& event);
    void OnItemDeselected(wxListEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);
    void OnClose(wxCloseEvent& event);

    wxListCtrl* list(int32_t kind) const;
    wxNotebook* notebook() const { return m_notebook; }
    QButton* button(int id) const;
    StaticText* ramLabel() const { return m_ramLabel; }
    uint64_t ramUsage() const { return m_ramUsage; }
    WaveViewFrame* waveFrame() const { return m_waveFrame; }
    const std::string& wavePath() const { return m_wavePath; }

    // "Audio Files RAM Usage: " and the size in bytes, kilobytes or megabytes.
    static std::string ramText(uint64_t bytes);
    // The sort's order of two rows' records at one column: -1, 0 or 1. Integers compare as
    // unsigned, reals as reals, texts byte by byte (a shorter prefix first); the first row's
    // record decides which.
    static int compareRecords(const std::vector<MediaFileInfo>& first, const std::vector<MediaFileInfo>& second,
                              int32_t column);

private:
    void buildPanel();
    void addRamUsage(const std::vector<MediaFileInfo>& records, bool add);
    long firstSelected(wxListCtrl* list) const;
    int32_t currentKind() const;
    void showInWaveView(const std::string& path);
    void enableButtons(bool remove, bool waveform);

    wxListCtrl* m_audioList = nullptr;
    wxListCtrl* m_midiList = nullptr;
    wxListCtrl* m_pvocList = nullptr;
    wxNotebook* m_notebook = nullptr;
    QButton* m_addButton = nullptr;
    QButton* m_removeButton = nullptr;
    QButton* m_waveformButton = nullptr;
    StaticText* m_ramLabel = nullptr;
    uint64_t m_ramUsage = 0;
    std::map<int32_t, bool> m_sortDescending[3];  // per list and column: the next click sorts descending
    WaveViewFrame* m_waveFrame = nullptr;
    bool m_waveFrameOpen = false;
    std::string m_wavePath;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
