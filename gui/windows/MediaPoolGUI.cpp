/*
 * Shows the media pool's files in three lists, one per kind, on the pages of a notebook. The frame
 * registers with the pool as a user of each kind, and rows come and go in fileAdded and
 * fileRemoved, so the handlers for adding, dropping and removing files only talk to the pool. Each
 * row carries an id into a table of file information shared by all such windows, which sorting and
 * the memory total read. A single wave window, opened on demand, follows the selection in the
 * audio list. Closing only hides the frame; the destructor unregisters it and deletes the wave
 * window.
 */
#include "gui/windows/MediaPoolGUI.h"

#include <wx/accel.h>
#include <wx/filedlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "base/MessageBox.h"
#include "base/Translation.h"
#include "core/Preferences.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/MediaFileChooser.h"
#include "gui/windows/OSCWindowShared.h"
#include "gui/windows/WaveViews.h"
#include "gui/windows/WindowHelpers.h"
#include "media/MediaPool.h"
#include "media/QxAudioFile.h"

namespace quorel {

using oscwindow::tr;

// The three lists share their handlers, which tell the lists apart by the event's id.
wxBEGIN_EVENT_TABLE(MediaPoolGUI, wxFrame)
    EVT_MENU(MediaPoolGUI::idAddFiles, MediaPoolGUI::OnAddFiles)
    EVT_MENU(MediaPoolGUI::idRemoveFiles, MediaPoolGUI::OnRemoveFiles)
    EVT_MENU(MediaPoolGUI::idViewWaveform, MediaPoolGUI::OnViewWaveform)
    EVT_MENU(MediaPoolGUI::idSelectAll, MediaPoolGUI::OnSelectAll)
    EVT_LIST_KEY_DOWN(MediaPoolGUI::idAudioList, MediaPoolGUI::OnListKeyDown)
    EVT_LIST_KEY_DOWN(MediaPoolGUI::idMIDIList, MediaPoolGUI::OnListKeyDown)
    EVT_LIST_KEY_DOWN(MediaPoolGUI::idPVOCList, MediaPoolGUI::OnListKeyDown)
    EVT_LIST_ITEM_SELECTED(MediaPoolGUI::idAudioList, MediaPoolGUI::OnItemSelected)
    EVT_LIST_ITEM_SELECTED(MediaPoolGUI::idMIDIList, MediaPoolGUI::OnItemSelected)
    EVT_LIST_ITEM_SELECTED(MediaPoolGUI::idPVOCList, MediaPoolGUI::OnItemSelected)
    EVT_LIST_ITEM_DESELECTED(MediaPoolGUI::idAudioList, MediaPoolGUI::OnItemDeselected)
    EVT_LIST_ITEM_DESELECTED(MediaPoolGUI::idMIDIList, MediaPoolGUI::OnItemDeselected)
    EVT_LIST_ITEM_DESELECTED(MediaPoolGUI::idPVOCList, MediaPoolGUI::OnItemDeselected)
    EVT_LIST_COL_CLICK(MediaPoolGUI::idAudioList, MediaPoolGUI::OnColumnClick)
    EVT_LIST_COL_CLICK(MediaPoolGUI::idMIDIList, MediaPoolGUI::OnColumnClick)
    EVT_LIST_COL_CLICK(MediaPoolGUI::idPVOCList, MediaPoolGUI::OnColumnClick)
    EVT_NOTEBOOK_PAGE_CHANGED(MediaPoolGUI::idNotebook, MediaPoolGUI::OnPageChanged)
    EVT_CLOSE(MediaPoolGUI::OnClose)
wxEND_EVENT_TABLE()

namespace {

constexpr int32_t anyMediaKind = 3;  // the file chooser's kind whose folder is "Application.mediaDir"

// The information of every listed file of every window, by row id (the rows' item data), kept
// for the sort. Row ids are never reused. GUI thread only.
std::map<int64_t, std::vector<MediaFileInfo>> s_rowInfo;
// A row's index changes when the list is sorted or a row above it is deleted, so information is
// looked up by this counter's value instead.
int64_t s_nextRowId = 0;

// Column headings, translated when the lists are built. Their order must match the order of the
// records that getInfo returns, since fileAdded puts record i into column i.
constexpr const char* audioColumns[] = {"File",      "Filename",  "Type",      "Sample Rate", "Channels", "Encoding",
                                        "Frames",    "File Size", "RAM Usage", "BPM",         "Time Sig", "Beats"};
constexpr const char* midiColumns[] = {"File",           "Filename",  "Tracks", "Mesures", "Quarter Notes",
                                       "Time Signature", "Mean BPM"};
constexpr const char* pvocColumns[] = {"File", "Filename", "Sample Rate", "FFT Size", "Number of frames"};

// The path in the C library's multibyte encoding; one that cannot be converted is empty.
std::string multibytePath(const wxString& path) {
    // The converted buffer has to live until the string has copied it, hence the named local.
    const wxCharBuffer converted = path.fn_str();
    return converted.data() != nullptr ? std::string(converted.data()) : std::string();
}

MediaKind kindOf(int32_t kind) { return static_cast<MediaKind>(kind); }

// Counted from the rows: after a selected row is deleted, the generic list's own count of
// selected rows is one too high.
int selectedCount(wxListCtrl* rows) {
    int count = 0;
    if (rows == nullptr) return 0;
    // Starting from -1 includes row 0 in the search. Each further call continues after the row
    // just found, until -1 ends the loop.
    for (long row = rows->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = rows->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        ++count;
    return count;
}

// Sort data: the column, and whether the order is descending, in one number.
wxIntPtr sortKey(int32_t column, bool descending) { return static_cast<wxIntPtr>(column) * 2 + (descending ? 1 : 0); }

// Comparison callback of the list control, which passes the two rows' item data and the sort key.
// Rows without an entry in the table compare as equal.
int wxCALLBACK compareRows(wxIntPtr first, wxIntPtr second, wxIntPtr key) {
    const auto a = s_rowInfo.find(static_cast<int64_t>(first));
    const auto b = s_rowInfo.find(static_cast<int64_t>(second));
    if (a == s_rowInfo.end() || b == s_rowInfo.end()) return 0;
    // Undoes sortKey: key 5 is column 2 (5 / 2) in descending order (5 & 1), so the result is
    // negated.
    const int result = MediaPoolGUI::compareRecords(a->second, b->second, static_cast<int32_t>(key / 2));
    return (key & 1) != 0 ? -result : result;
}

}  // namespace

// Loads dropped files into the pool one at a time, so a file that cannot be used gets a message
// and the rest still go in. The rows are not added here but by the pool's call to fileAdded.
bool MediaPoolDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& paths) {
    MediaPool* pool = MediaPool::instance();
    for (const wxString& path : paths) {
        const int32_t result = pool->load(multibytePath(path));
        if (result == MediaPool::notAudio || result == MediaPool::loadFailed)
            showMessage(translate("Unsupported file format") + " " + path.utf8_string(), MessageError);
    }
    return true;
}

// The panel is built first, because restoring the geometry must come after the sizers have fitted
// the frame, or the fit would replace the saved size. The lists must also exist before files can
// be added to them. Files already in the pool then go through fileAdded, the same way as later
// ones, and so are counted in the memory total as well.
MediaPoolGUI::MediaPoolGUI(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxFrame(parent, wxID_ANY, tr("Media Pool"), position, size, oscwindow::frameStyle(true), "MediaPool") {
    wxAcceleratorEntry selectAll(wxACCEL_ALT, 'A', idSelectAll);
    SetAcceleratorTable(wxAcceleratorTable(1, &selectAll));
    buildPanel();
    oscwindow::FrameGeometry geometry(*this);
    restoreWindowGeometry(geometry);

    MediaPool* pool = MediaPool::instance();
    for (int32_t kind = 0; kind < kindCount; ++kind) pool->addUser(kindOf(kind), this);
    for (int32_t kind = 0; kind < kindCount; ++kind)
        for (const std::string& path : pool->getPaths(kindOf(kind))) fileAdded(path, std::string(), kind);
}

// Saves the geometry while the frame still has it, then takes the frame off the pool's user lists
// so that no notification reaches a destroyed window.
MediaPoolGUI::~MediaPoolGUI() {
    oscwindow::FrameGeometry geometry(*this);
    saveWindowGeometry(geometry);
    // existingInstance may return null, and then there is no pool left to unregister from.
    if (MediaPool* pool = MediaPool::existingInstance())
        for (int32_t kind = 0; kind < kindCount; ++kind) pool->removeUser(kindOf(kind), this);
    if (m_waveFrameOpen && m_waveFrame != nullptr) {
        // The view must forget its owner before it is deleted, since the owner is this frame,
        // already being destroyed.
        m_waveFrame->view()->forgetOwner();
        delete m_waveFrame;
    }
    m_waveFrame = nullptr;
    m_waveFrameOpen = false;
}

// Creates the notebook with its lists, the three buttons and the memory label, and stores the
// pointers that the other methods use.
void MediaPoolGUI::buildPanel() {
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    applySkinBackground(panel);
    const wxFont small = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Smaller();
    auto* column = new wxBoxSizer(wxVERTICAL);

    m_notebook = new wxNotebook(panel, idNotebook, wxDefaultPosition, wxSize(650, 250), 0, "notebook");
    m_notebook->SetFont(small);
    // Describes one notebook page. The first field points to the member that is to receive the new
    // list.
    struct Page {
        wxListCtrl** list;
        int id;
        const char* title;
        const char* const* columns;
        size_t columnCount;
    };
    // The page order matters: currentKind uses the page index directly as the media kind.
    const Page pages[] = {
        {&m_audioList, idAudioList, "Audio", audioColumns, std::size(audioColumns)},
        {&m_midiList, idMIDIList, "MIDI", midiColumns, std::size(midiColumns)},
        {&m_pvocList, idPVOCList, "PVOC", pvocColumns, std::size(pvocColumns)},
    };
    // The notebook sizes its pages; a page as large as the notebook itself would ask for more
    // height than the notebook has once its tabs are counted.
    for (const Page& page : pages) {
        auto* list = new wxListCtrl(m_notebook, page.id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT,
                                    wxDefaultValidator, "listCtrl");
        list->SetFont(small);
        // A window owns its drop target and deletes it, so each list needs one of its own.
        list->SetDropTarget(new MediaPoolDropTarget);
        for (size_t i = 0; i < page.columnCount; ++i) list->InsertColumn(static_cast<long>(i), tr(page.columns[i]));
        list->SetColumnWidth(0, 120);
        m_notebook->AddPage(list, tr(page.title));
        *page.list = list;
    }
    column->Add(m_notebook, 1, wxEXPAND | wxALL, 5);

    auto* buttons = new wxFlexGridSizer(0, 3, 5, 5);
    m_addButton = new QButton(panel, idAddFiles, tr("Add file(s)"), false);
    m_removeButton = new QButton(panel, idRemoveFiles, tr("Remove files"), false);
    m_waveformButton = new QButton(panel, idViewWaveform, tr("View Waveform"), false);
    for (QButton* button : {m_addButton, m_removeButton, m_waveformButton})
        buttons->Add(button, 0, wxALL | wxALIGN_RIGHT | wxALIGN_BOTTOM, 5);
    // No row is selected yet. Selecting one enables the buttons through OnItemSelected.
    m_removeButton->Enable(false);
    m_waveformButton->Enable(false);
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL, 0);

    m_ramLabel = new StaticText(panel, wxID_ANY, tr("Audio Files RAM Usage: ") + "0 kb");
    column->Add(m_ramLabel, 0, wxALL, 5);
    column->SetMinSize(400, 200);
    panel->SetSizer(column);
    column->Fit(panel);

    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(frameSizer);
}

// The list of a media kind, or null for any other number. Callers pass in numbers computed from
// event ids and page indexes, so they check for null.
wxListCtrl* MediaPoolGUI::list(int32_t kind) const {
    switch (kind) {
        case kindAudio:
            return m_audioList;
        case kindMIDI:
            return m_midiList;
        case kindPhaseVocoder:
            return m_pvocList;
        default:
            return nullptr;
    }
}

QButton* MediaPoolGUI::button(int id) const {
    switch (id) {
        case idAddFiles:
            return m_addButton;
        case idRemoveFiles:
            return m_removeButton;
        case idViewWaveform:
            return m_waveformButton;
        default:
            return nullptr;
    }
}

// Picks the unit by powers of 1024: 1023 stays in bytes, 1536 is written as 1.5 kilobytes and
// 1048576 as 1 megabytes. The divisions are done in floating point to keep the fraction.
std::string MediaPoolGUI::ramText(uint64_t bytes) {
    std::ostringstream out;
    out << translate("Audio Files RAM Usage: ");
    if (bytes < 1024)
        out << bytes << " " << translate("bytes");
    else if (bytes >= 1048576)
        out << static_cast<double>(bytes) / 1048576.0 << " " << translate("megabytes");
    else
        out << static_cast<double>(bytes) / 1024.0 << " " << translate("kilobytes");
    return out.str();
}

// Orders two files by one column and returns -1, 0 or 1. The type of the value is read from the
// first record only, so both files must hold the same type in a given column.
int MediaPoolGUI::compareRecords(const std::vector<MediaFileInfo>& first, const std::vector<MediaFileInfo>& second,
                                 int32_t column) {
    // A file that gave no information has no records, so a column beyond either vector compares as
    // equal instead of being read.
    if (column < 0 || static_cast<size_t>(column) >= first.size() || static_cast<size_t>(column) >= second.size())
        return 0;
    const MediaFileInfo& a = first[static_cast<size_t>(column)];
    const MediaFileInfo& b = second[static_cast<size_t>(column)];
    auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    // Compared as unsigned, so a negative number would sort after all the others.
    if (a.valueKind == MediaFileInfo::integer)
        return order(static_cast<uint64_t>(a.intValue), static_cast<uint64_t>(b.intValue));
    if (a.valueKind == MediaFileInfo::real) return order(a.realValue, b.realValue);
    // Text is compared byte by byte over the shorter length, then by length: "ab" comes before
    // "abc", and "Z" before "a". Nothing is compared when one side is empty, and the empty one
    // comes first.
    const size_t shorter = std::min(a.textValue.size(), b.textValue.size());
    const int bytes = shorter > 0 ? std::memcmp(a.textValue.data(), b.textValue.data(), shorter) : 0;
    if (bytes != 0) return bytes < 0 ? -1 : 1;
    return order(a.textValue.size(), b.textValue.size());
}

// Adds a file's memory use to the running total or takes it off again, and rewrites the label.
// fileRemoved passes the records stored when the row was added, so the same amount is subtracted
// as was added.
void MediaPoolGUI::addRamUsage(const std::vector<MediaFileInfo>& records, bool add) {
    const std::string ramLabel = translate("RAM Usage");
    for (const MediaFileInfo& record : records) {
        // The record is recognised by its translated label, so this word must be translated here
        // just as it is in the file's information.
        if (record.label != ramLabel) continue;
        const auto bytes = static_cast<uint64_t>(record.intValue);
        m_ramUsage = add ? m_ramUsage + bytes : m_ramUsage - bytes;
        m_ramLabel->SetLabel(wxString::FromUTF8(ramText(m_ramUsage)));
    }
}

// Called for a new file, and by the constructor for files already there. Appends a row, fills its
// columns and stores the records under a new row id.
void MediaPoolGUI::fileAdded(const std::string& path, const std::string&, int32_t kind) {
    wxListCtrl* rows = list(kind);
    if (rows == nullptr) return;
    std::vector<MediaFileInfo> records;
    MediaPool* pool = MediaPool::instance();
    if (MediaFile* file = pool->findFile(path)) file->getInfo(records);
    // The count before insertion is the index of the new last row.
    const long row = rows->GetItemCount();
    for (size_t i = 0; i < records.size(); ++i) {
        const wxString text = wxString::FromUTF8(records[i].displayText);
        // The first column creates the row, and the others can only be set once it exists.
        if (i == 0)
            rows->InsertItem(row, text);
        else
            rows->SetItem(row, static_cast<int>(i), text);
    }
    // A file without information still gets a row showing its path, because fileRemoved finds rows
    // by the text of the first column.
    if (records.empty()) rows->InsertItem(row, wxString::FromUTF8(path));
    if (kind == kindAudio) addRamUsage(records, true);
    s_rowInfo[s_nextRowId] = records;
    // Ties the row to its records. The list control moves this number with the row when it sorts.
    rows->SetItemData(row, static_cast<wxIntPtr>(s_nextRowId));
    ++s_nextRowId;
    rows->EnsureVisible(row);
}

// Finds the file's row by the path in its first column and removes the row with its stored
// information. An unlisted path changes nothing.
void MediaPoolGUI::fileRemoved(const std::string& path, const std::string&, int32_t kind) {
    wxListCtrl* rows = list(kind);
    if (rows == nullptr) return;
    const wxString wanted = wxString::FromUTF8(path);
    long row = -1;
    for (long i = 0; i < rows->GetItemCount(); ++i) {
        if (rows->GetItemText(i, 0) == wanted) {
            row = i;
            break;
        }
    }
    if (row < 0) return;
    // The id has to be read before the row is deleted, as it is the only link to the stored
    // records.
    const auto id = static_cast<int64_t>(rows->GetItemData(row));
    if (const auto found = s_rowInfo.find(id); found != s_rowInfo.end()) {
        if (kind == kindAudio) addRamUsage(found->second, false);
        s_rowInfo.erase(found);
    }
    rows->DeleteItem(row);
    // An emptied list has nothing left to remove or view. Only the page in front matters, because
    // the buttons are set afresh by OnPageChanged when another page is shown.
    if (currentKind() == kind && rows->GetItemCount() == 0) {
        m_removeButton->Enable(false);
        if (kind == kindAudio) m_waveformButton->Enable(false);
    }
}

// The pool window has no use for the range selected in the wave view.
void MediaPoolGUI::waveSelectionChanged(WaveViewBase*, int64_t, int64_t) {}

// Drops the pointer to the wave window once its view is gone, so that the next request opens a new
// one instead of using the old pointer.
void MediaPoolGUI::waveViewDestroyed(WaveViewBase*) {
    m_waveFrameOpen = false;
    m_waveFrame = nullptr;
    m_wavePath.clear();
}

// The notebook's pages were added in the order of the media kinds, so the page index is the kind.
int32_t MediaPoolGUI::currentKind() const { return m_notebook->GetSelection(); }

// Index of the first selected row, or -1 when there is none or no list.
long MediaPoolGUI::firstSelected(wxListCtrl* rows) const {
    return rows != nullptr ? rows->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
}

void MediaPoolGUI::enableButtons(bool remove, bool waveform) {
    m_removeButton->Enable(remove);
    m_waveformButton->Enable(waveform);
}

// Loads each path and shows one message per failure, then goes on with the next. Result codes
// other than the three named here bring up no message.
void MediaPoolGUI::loadChosenFiles(const std::vector<std::string>& paths) {
    MediaPool* pool = MediaPool::instance();
    for (const std::string& path : paths) {
        const char* text = nullptr;
        switch (pool->load(path)) {
            case MediaPool::notFound:
                text = "File not found";
                break;
            case MediaPool::notAudio:
                text = "This is not an audio file";
                break;
            case MediaPool::loadFailed:
                text = "Load failed";
                break;
            default:
                break;
        }
        if (text != nullptr) showMessage(translate(text) + " : " + path, MessageError);
    }
}

void MediaPoolGUI::OnAddFiles(wxCommandEvent&) {
    const std::string folder = lastMediaFolder(anyMediaKind);
    std::string filter;
    MediaPool::instance()->getAllFilter(filter);
    wxFileDialog dialog(this, tr("Choose media file(s)"), wxString::FromUTF8(folder), wxString(),
                        wxString::FromUTF8(filter), wxFD_OPEN | wxFD_MULTIPLE, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    // A cancelled dialog leaves the remembered folder unchanged.
    if (dialog.ShowModal() != wxID_OK) return;
    writeConfigString(mediaKindInfo(anyMediaKind).folderKey, dialog.GetDirectory().utf8_string());
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    std::vector<std::string> paths;
    for (const wxString& path : chosen) paths.push_back(multibytePath(path));
    loadChosenFiles(paths);
}

// Unloads the selected files of the page in front. Files that the pool refuses to give up stay
// listed and are reported.
void MediaPoolGUI::OnRemoveFiles(wxCommandEvent&) {
    wxListCtrl* rows = list(currentKind());
    MediaPool* pool = MediaPool::instance();
    // The search restarts from the top after each file, because a removed row shifts those below
    // it: with rows 1 and 3 selected, removing row 1 turns row 3 into row 2. The loop ends because
    // each pass either removes the row found or deselects it.
    for (long row = firstSelected(rows); row >= 0; row = firstSelected(rows)) {
        const std::string path = rows->GetItemText(row, 0).utf8_string();
        if (pool->unload(path)) {
            // The pool's fileRemoved took the row away.
            if (path == m_wavePath && m_waveFrameOpen && m_waveFrame != nullptr) {
                m_waveFrame->view()->layer().setAudioDataProvider(nullptr);
                m_wavePath.clear();
                m_waveFrame->SetTitle(wxEmptyString);
                m_waveFrame->view()->Refresh(false);
            }
            continue;
        }
        // Without this the same row would be found again and the loop would not end.
        rows->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        showMessage(path + translate(" is used by a dorvel."), MessageInformation);
    }
}

// Shows one audio file in the wave window and remembers its path, which OnRemoveFiles compares
// with the files it unloads. The wave window must exist, as both callers ensure.
void MediaPoolGUI::showInWaveView(const std::string& path) {
    MediaPool* pool = MediaPool::instance();
    m_wavePath = path;
    auto* audio = dynamic_cast<QxAudioFile*>(pool->findFile(path));
    if (audio != nullptr) m_waveFrame->view()->layer().setAudioDataProvider(audio);
    m_waveFrame->SetTitle(wxString::FromUTF8(pool->getUniqueName(path)));
    m_waveFrame->view()->Refresh(false);
}

// Opens the wave window on the first selected audio file. If it is already open it is only brought
// to the front, since its contents follow the selection through OnItemSelected. With no window and
// no selected row, nothing is opened.
void MediaPoolGUI::OnViewWaveform(wxCommandEvent&) {
    if (!m_waveFrameOpen) {
        const long row = firstSelected(m_audioList);
        if (row >= 0) {
            m_waveFrame = new WaveViewFrame(this, this, wxPoint(WaveViewFrame::defaultX, WaveViewFrame::defaultY),
                                            wxSize(WaveViewFrame::defaultWidth, WaveViewFrame::defaultHeight),
                                            wxEmptyString, 0);
            m_waveFrameOpen = true;
            // The file is set before the window is shown, so it does not appear empty first.
            showInWaveView(m_audioList->GetItemText(row, 0).utf8_string());
            m_waveFrame->Show();
        }
    }
    if (m_waveFrame != nullptr) m_waveFrame->Raise();
}

// Selects every row of the page in front; the other lists keep their selection.
void MediaPoolGUI::OnSelectAll(wxCommandEvent&) {
    wxListCtrl* rows = list(currentKind());
    if (rows == nullptr) return;
    for (long row = 0; row < rows->GetItemCount(); ++row)
        rows->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void MediaPoolGUI::OnListKeyDown(wxListEvent& event) {
    const int key = event.GetKeyCode();
    if (key != WXK_BACK && key != WXK_DELETE) {
        // Other keys are passed on, so that the list can still handle the arrow keys and the like.
        event.Skip();
        return;
    }
    // OnRemoveFiles ignores its argument, so this event only satisfies the signature.
    wxCommandEvent remove(wxEVT_MENU, idRemoveFiles);
    OnRemoveFiles(remove);
}

// Any selected row can be removed, but only audio files have a waveform. An open wave window
// switches to the row just selected.
void MediaPoolGUI::OnItemSelected(wxListEvent& event) {
    const bool audio = event.GetId() == idAudioList;
    enableButtons(true, audio);
    if (audio && m_waveFrameOpen && m_waveFrame != nullptr && event.GetIndex() >= 0)
        showInWaveView(m_audioList->GetItemText(event.GetIndex(), 0).utf8_string());
}

void MediaPoolGUI::OnItemDeselected(wxListEvent& event) {
    // The kind is the distance from the audio list's id, so the three list ids must be consecutive
    // and in the order of the kinds.
    wxListCtrl* rows = list(event.GetId() - idAudioList);
    // Other rows may still be selected, and the buttons are disabled only when the last one is
    // deselected.
    if (rows != nullptr && selectedCount(rows) == 0) enableButtons(false, false);
}

// Each list keeps its own selection while hidden, so the buttons are set again from that of the
// page now shown.
void MediaPoolGUI::OnPageChanged(wxBookCtrlEvent& event) {
    const int32_t kind = event.GetSelection();
    wxListCtrl* rows = list(kind);
    const int selected = selectedCount(rows);
    enableButtons(selected > 0, selected > 0 && kind == kindAudio);
}

void MediaPoolGUI::OnColumnClick(wxListEvent& event) {
    const int32_t kind = event.GetId() - idAudioList;
    wxListCtrl* rows = list(kind);
    if (rows == nullptr) return;
    const int32_t column = event.GetColumn();
    bool& descending = m_sortDescending[kind][column];  // a column not clicked yet starts ascending
    // For column 3 the first click sorts with key 6, ascending, and the second with key 7,
    // descending.
    rows->SortItems(compareRows, sortKey(column, descending));
    // Changed after the sort, so the flag holds the direction for the next click on this column.
    // Each column of each list has its own.
    descending = !descending;
}

// Never destroyed by closing, even by a close that cannot be refused: the main window owns it.
void MediaPoolGUI::OnClose(wxCloseEvent& event) {
    // Veto may be called only when the event allows it. A forced close skips it and the frame is
    // just hidden.
    if (event.CanVeto()) event.Veto();
    hideLeavingFullScreen(*this);
}

}  // namespace quorel
