// The media pool window under Xvfb on real files in the pool: rows following loads and unloads
// from anywhere, the RAM line, adding, dropping and removing files with their messages, the
// buttons' states, sorting by columns, select-all, and the waveform window, with screenshots.

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/notebook.h>
#include <wx/testing.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/GUIGeneric.h"
#include "gui/windows/MediaPoolGUI.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WaveViews.h"
#include "media/MediaPool.h"
#include "modules/audio/AudioFileGranulator.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

using G = MediaPoolGUI;

// Fills the kind and its matching value and leaves the other fields at their defaults, which is
// enough for a comparison.
MediaFileInfo integerRecord(int64_t value) {
    MediaFileInfo info;
    info.valueKind = MediaFileInfo::integer;
    info.intValue = value;
    return info;
}
MediaFileInfo realRecord(double value) {
    MediaFileInfo info;
    info.valueKind = MediaFileInfo::real;
    info.realValue = value;
    return info;
}
// Sets no kind, so it relies on a fresh MediaFileInfo being a text. The shown text is separate
// from the value, which lets a case make the two disagree.
MediaFileInfo textRecord(const std::string& value, const std::string& shown = "") {
    MediaFileInfo info;
    info.textValue = value;
    info.displayText = shown;
    return info;
}

TEST(MediaPoolWindowRules, RamLineNamesBytesKilobytesAndMegabytes) {
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    // The unit changes exactly at 1024 and at 1048576. One byte below a megabyte is still given in
    // kilobytes, and its 1023.999 is rounded to 1024.
    for (const Case& c : {Case{0, "0 bytes"}, Case{1023, "1023 bytes"}, Case{1024, "1 kilobytes"},
                          Case{1536, "1.5 kilobytes"}, Case{1048575, "1024 kilobytes"}, Case{1048576, "1 megabytes"},
                          Case{3 * 1048576 + 524288, "3.5 megabytes"}})
        EXPECT_EQ(G::ramText(c.bytes), std::string("Audio Files RAM Usage: ") + c.text) << c.bytes;
}

TEST(MediaPoolWindowRules, RecordsCompareByTheirKindOfValue) {
    struct Case {
        MediaFileInfo a, b;
        int order;
        const char* what;
    };
    // The order is the sign expected for a against b. Read as unsigned, -1 is a huge number and
    // comes after 10. The accented letter starts with byte 0xC3 (195), above "z" (122), so bytes
    // must compare as unsigned too.
    const Case cases[] = {
        {integerRecord(2), integerRecord(10), -1, "integers by value"},
        {integerRecord(-1), integerRecord(10), 1, "integers as unsigned"},
        {realRecord(120.5), realRecord(90.0), 1, "reals by value"},
        {realRecord(3.0), realRecord(3.0), 0, "equal reals"},
        {textRecord("b", "a"), textRecord("a", "b"), 1, "texts by value, not by what is shown"},
        {textRecord("ab"), textRecord("abc"), -1, "a shorter prefix first"},
        {textRecord("\xC3\xA9"), textRecord("z"), 1, "texts byte by byte"},
        {integerRecord(5), textRecord("x"), 1, "the first row's kind decides"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(G::compareRecords({c.a}, {c.b}, 0), c.order) << c.what;
        // The same pair again in column 1, behind texts that differ. If column 0 had a say, "x"
        // before "y" would give -1 and the cases expecting 1 or 0 would fail.
        EXPECT_EQ(G::compareRecords({textRecord("x"), c.a}, {textRecord("y"), c.b}, 1), c.order) << c.what;
    }
    EXPECT_EQ(G::compareRecords({integerRecord(1)}, {integerRecord(2)}, 3), 0) << "a column past the records";
}

// Gives each test a pool to fill with generated files and a window opened on request. The helpers
// act on the window by sending it events, so its own handlers do the work, and they read results
// back from its lists and buttons.
class MediaPoolGUITest : public MediaTest {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        MediaTest::SetUp();
        // The tests compare the whole message list, so it has to start empty.
        shownMessages().clear();
    }
    void TearDown() override {
        // The window listens to the pool, so it goes before the base class tears down. Deleting
        // null is harmless, which covers tests that opened no window or deleted it themselves.
        delete window;
        window = nullptr;
        pump(20);
        MediaTest::TearDown();
    }
    // The fixture owns the window from here on. Opening again overwrites the pointer, so a test
    // that wants a second window deletes the first one before, as the closing test does.
    G& open() {
        window = new G(nullptr, wxDefaultPosition, wxSize(600, 400));
        window->Show();
        pump(50);
        return *window;
    }
    MediaPool& pool() { return *MediaPool::instance(); }
    // Writes a 16-bit sine and returns its full path, the key the pool uses. A step of 0.02
    // radians makes one period about 314 frames long, so 20000 frames hold some 64 periods while
    // 100 frames stay within the first half wave.
    std::string wav(const std::string& name, size_t frames, uint32_t rate = 44100) {
        std::vector<int16_t> samples(frames);
        for (size_t i = 0; i < frames; ++i)
            samples[i] = static_cast<int16_t>(12000.0 * std::sin(static_cast<double>(i) * 0.02));
        const std::string path = file(name);
        writeBytes(path, wav16(samples, {}, rate));
        return path;
    }
    std::string mid(const std::string& name, uint32_t microsPerQuarter = 0) {
        const std::string path = file(name);
        writeBytes(path, smfBytes(microsPerQuarter));
        return path;
    }
    std::string pv(const std::string& name) {
        const std::string path = file(name);
        writeBytes(path, pvocBytes());
        return path;
    }
    // Returns the shown texts from top to bottom, so one comparison checks the rows, their number
    // and their order. In the audio list column 0 is the full path and column 1 the file name.
    std::vector<std::string> column(int32_t kind, int col = 0) const {
        std::vector<std::string> out;
        wxListCtrl* rows = window->list(kind);
        for (long i = 0; i < rows->GetItemCount(); ++i) out.push_back(rows->GetItemText(i, col).utf8_string());
        return out;
    }
    // The mask limits the change to the selected bit, and other rows keep theirs: selecting row 0
    // and then row 1 leaves both selected. The list reports the change, so the buttons follow
    // without a further call.
    void select(int32_t kind, long row, bool on = true) {
        window->list(kind)->SetItemState(row, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    // Goes straight to the window's handler, past the button, so a command also runs while its
    // button is disabled.
    void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        window->ProcessWindowEvent(event);
    }
    void page(int index) {
        // SetSelection sends the page-change events, which ChangeSelection would not; the buttons
        // are updated from them.
        window->notebook()->SetSelection(static_cast<size_t>(index));
        pump();
    }
    int selected(int32_t kind) const {
        int count = 0;
        for (long i = 0; i < window->list(kind)->GetItemCount(); ++i)
            count += window->list(kind)->GetItemState(i, wxLIST_STATE_SELECTED) != 0;
        return count;
    }
    bool enabled(int id) const { return window->button(id)->IsEnabled(); }
    // The list ids follow each other from idAudioList in the order of the kinds: 0 audio, 1 MIDI,
    // 2 PVOC. The key code is set by hand because no real key press lies behind the event.
    void key(int32_t kind, int code) {
        wxListEvent event(wxEVT_LIST_KEY_DOWN, G::idAudioList + kind);
        event.SetEventObject(window->list(kind));
        event.m_code = code;
        window->list(kind)->GetEventHandler()->ProcessEvent(event);
    }
    void clickColumn(int32_t kind, int col) {
        wxListEvent event(wxEVT_LIST_COL_CLICK, G::idAudioList + kind);
        event.SetEventObject(window->list(kind));
        event.m_col = col;
        window->list(kind)->GetEventHandler()->ProcessEvent(event);
    }
    // Calls the list's drop target directly, without a drag. The cast relies on the window having
    // given each list a MediaPoolDropTarget. The result is the target's own answer.
    bool drop(int32_t kind, const std::vector<std::string>& paths) {
        wxArrayString names;
        for (const std::string& path : paths) names.Add(wxString::FromUTF8(path));
        auto* target = static_cast<MediaPoolDropTarget*>(window->list(kind)->GetDropTarget());
        return target->OnDropFiles(10, 10, names);
    }
    // The file must be in the pool, since the result of findFile is used unchecked. The RAM size
    // is the ninth info row, and at() throws if there are fewer.
    int64_t ramOf(const std::string& path) {
        std::vector<MediaFileInfo> rows;
        pool().findFile(path)->getInfo(rows);
        return rows.at(8).intValue;
    }

    // Null while no window is open. A test that deletes the window resets this, or TearDown would
    // delete it a second time.
    G* window = nullptr;
};

TEST_F(MediaPoolGUITest, OpeningListsThePoolInLoadOrderAndFollowsItsLoadsAndUnloads) {
    const std::string b = wav("b.wav", 1000), a = wav("a.wav", 3000), song = mid("song.mid"), bins = pv("bins.pv");
    // Loads b before a, with a MIDI file in between, so load order differs from alphabetical order
    // and each list has to pick out its own kind.
    for (const std::string& path : {b, song, a, bins}) ASSERT_EQ(pool().load(path), MediaPool::loaded) << path;
    G& w = open();

    EXPECT_EQ(w.GetTitle(), "Media Pool");
    EXPECT_EQ(w.GetName(), "MediaPool");
    EXPECT_EQ(w.notebook()->GetPageCount(), 3u);
    EXPECT_EQ(w.notebook()->GetPageText(0), "Audio");
    EXPECT_EQ(w.notebook()->GetPageText(2), "PVOC");
    EXPECT_EQ(w.list(0)->GetColumnCount(), 12);
    EXPECT_EQ(w.list(1)->GetColumnCount(), 7);
    EXPECT_EQ(w.list(2)->GetColumnCount(), 5);
    EXPECT_EQ(w.list(0)->GetColumnWidth(0), 120);
    wxListItem header;
    // GetColumn fills in just the fields named by the mask; without the text flag the header would
    // come back empty.
    header.SetMask(wxLIST_MASK_TEXT);
    w.list(1)->GetColumn(3, header);
    EXPECT_EQ(header.GetText(), "Mesures");
    EXPECT_EQ(column(0), (std::vector<std::string>{b, a}));
    EXPECT_EQ(column(0, 1), (std::vector<std::string>{"b.wav", "a.wav"}));
    EXPECT_EQ(column(1), std::vector<std::string>{song});
    EXPECT_EQ(column(2), std::vector<std::string>{bins});
    EXPECT_FALSE(enabled(G::idRemoveFiles));
    EXPECT_FALSE(enabled(G::idViewWaveform));
    // Four files are loaded but two are counted: the RAM line covers the audio files, not the MIDI
    // or PVOC ones.
    const uint64_t both = static_cast<uint64_t>(ramOf(a) + ramOf(b));
    EXPECT_EQ(w.ramUsage(), both);
    EXPECT_EQ(w.ramLabel()->GetLabel().utf8_string(), G::ramText(both));

    // Loads and unloads elsewhere reach the rows and the RAM line.
    const std::string c = wav("c.wav", 500);
    ASSERT_EQ(pool().load(c), MediaPool::loaded);
    // No events are pumped between the load and this check, so the pool has to tell the window
    // during the load itself.
    EXPECT_EQ(column(0), (std::vector<std::string>{b, a, c}));
    ASSERT_TRUE(pool().unload(a));
    EXPECT_EQ(column(0), (std::vector<std::string>{b, c}));
    EXPECT_EQ(w.ramUsage(), static_cast<uint64_t>(ramOf(b) + ramOf(c)));
    ASSERT_TRUE(pool().unload(song));
    EXPECT_TRUE(column(1).empty());
    pump(50);
    saveScreenshot(captureWindow(&w), "media_pool_window", 1);
}

TEST_F(MediaPoolGUITest, ChosenAndDroppedFilesAreLoadedAndFailuresNamed) {
    G& w = open();
    // gone.wav is never written. notes.txt has a foreign type, while bad.mid has a fitting name
    // and unusable content, so the three failures take different paths.
    const std::string a = wav("a.wav", 200), song = mid("song.mid"), text = file("notes.txt"), bad = file("bad.mid");
    writeBytes(text, {'h', 'i'});
    writeBytes(bad, {'n', 'o', 't', ' ', 'm', 'i', 'd', 'i'});
    // A bad file does not stop the ones after it, and the messages keep the order of the files.
    w.loadChosenFiles({file("gone.wav"), a, text, bad, a});
    EXPECT_EQ(shownMessages(), (std::vector<std::string>{"File not found : " + file("gone.wav"),
                                                         "This is not an audio file : " + text,
                                                         "Load failed : " + bad}));
    EXPECT_EQ(column(0), std::vector<std::string>{a}) << "chosen again: no message and no second row";

    // A MIDI file dropped on the audio list lands in the MIDI list.
    shownMessages().clear();
    // Dropping words its failures differently from choosing: bad.mid is now an unsupported format,
    // and the missing file gets no message at all. The drop still counts as accepted.
    EXPECT_TRUE(drop(0, {song, text, bad, file("gone.mid")}));
    EXPECT_EQ(column(1), std::vector<std::string>{song});
    EXPECT_EQ(shownMessages(),
              (std::vector<std::string>{"Unsupported file format " + text, "Unsupported file format " + bad}));
}

// What the "Add file(s)" dialog proposes; the user cancels (GTK's chooser takes no path from
// outside before it has run, so the chosen paths are tested through loadChosenFiles).
class MediaFilesChoice : public wxExpectModalBase<wxFileDialog> {
public:
    // OnInvoked is const in the wxWidgets base class, so what it records has to be mutable.
    mutable std::string title, folder, wildcard;
    mutable long style = 0;

protected:
    // Called in place of showing the dialog. The values are copied here because the dialog belongs
    // to the caller and may be gone afterwards; the returned id is what ShowModal gives back.
    int OnInvoked(wxFileDialog* dialog) const override {
        title = dialog->GetMessage().utf8_string();  // GTK's chooser keeps the title as its message
        folder = dialog->GetDirectory().utf8_string();
        wildcard = dialog->GetWildcard().utf8_string();
        style = dialog->GetWindowStyle();
        return wxID_CANCEL;
    }
};

TEST_F(MediaPoolGUITest, AddFilesOpensInTheMediaFolderWithThePoolsFilters) {
    ScopedPreferences preferences;
    G& w = open();
    std::string filter;
    pool().getAllFilter(filter);
    struct Case {
        std::string stored, shown;
    };
    // A stored folder that exists is proposed as it is; one that does not exist leaves the
    // dialog's folder empty.
    for (const Case& c : {Case{folder.str(), folder.str()}, Case{folder.file("gone"), ""}}) {
        writeConfigString(pref::applicationMediaDir.name, c.stored);
        MediaFilesChoice choice;
        // wxTEST_DIALOG also fails the test when the expected dialog never appears. The pointer is
        // dereferenced to get an lvalue event, which lives until the call has ended.
        wxTEST_DIALOG(w.OnAddFiles(*std::make_unique<wxCommandEvent>()), choice);
        EXPECT_EQ(choice.title, "Choose media file(s)");
        EXPECT_EQ(choice.folder, c.shown) << c.stored;
        EXPECT_EQ(choice.wildcard, filter);
        EXPECT_NE(choice.style & wxFD_MULTIPLE, 0);
    }
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    EXPECT_EQ(filter.rfind("All Files|*.*|", 0), 0u) << filter;
    EXPECT_TRUE(shownMessages().empty()) << "a cancel says nothing";
}

TEST_F(MediaPoolGUITest, RemovingUnloadsSelectedFilesThatNoModuleUses) {
    const std::string a = wav("a.wav", 100), b = wav("b.wav", 100), c = wav("c.wav", 100), song = mid("s.mid");
    for (const std::string& path : {a, b, c, song}) ASSERT_EQ(pool().load(path), MediaPool::loaded);
    open();
    // The reference stands for a module that uses a.wav, and it holds until removeRef below.
    ASSERT_TRUE(pool().addRef(a));
    select(0, 0);
    select(0, 1);
    EXPECT_TRUE(enabled(G::idRemoveFiles));
    EXPECT_TRUE(enabled(G::idViewWaveform));
    command(G::idRemoveFiles);
    EXPECT_EQ(column(0), (std::vector<std::string>{a, c})) << "the used file stays, the other goes";
    // The selection is cleared for the kept row as well, so each later removal selects its row
    // again.
    EXPECT_EQ(selected(0), 0);
    EXPECT_EQ(shownMessages(), std::vector<std::string>{a + " is used by a dorvel."});
    EXPECT_EQ(pool().getFileKind(a), MediaKind::Audio);

    // Each press tells again.
    select(0, 0);
    command(G::idRemoveFiles);
    // The list was not cleared in between: one message from each press.
    EXPECT_EQ(shownMessages().size(), 2u);
    // With the reference gone, the Delete key below can remove a.wav.
    pool().removeRef(a);

    // Delete and Backspace remove, other keys do not; the last audio row disables both buttons.
    select(0, 0);
    key(0, 'x');
    EXPECT_EQ(column(0).size(), 2u);
    key(0, WXK_DELETE);
    EXPECT_EQ(column(0), std::vector<std::string>{c});
    select(0, 0);
    key(0, WXK_BACK);
    EXPECT_TRUE(column(0).empty());
    EXPECT_FALSE(enabled(G::idRemoveFiles));
    EXPECT_FALSE(enabled(G::idViewWaveform));

    // The last MIDI row: only "Remove files" is disabled.
    page(1);
    // A MIDI selection enables removal but never the waveform button, which needs an audio row.
    select(1, 0);
    EXPECT_TRUE(enabled(G::idRemoveFiles));
    EXPECT_FALSE(enabled(G::idViewWaveform));
    command(G::idRemoveFiles);
    EXPECT_TRUE(column(1).empty());
    EXPECT_FALSE(enabled(G::idRemoveFiles));
    EXPECT_EQ(pool().fileCount(MediaKind::MIDI), 0);
}

TEST_F(MediaPoolGUITest, ColumnsSortByValueAndEachClickReverses) {
    // The three files order differently by each column used: m, a, z by rate, z, a, m by length
    // and a, m, z by name, so sorting by a wrong column shows. Despite its name, mid1 is an audio
    // file, the one with the middle rate.
    const std::string slow = wav("m.wav", 300, 22050), fast = wav("z.wav", 100, 96000), mid1 = wav("a.wav", 200, 48000);
    for (const std::string& path : {slow, fast, mid1}) ASSERT_EQ(pool().load(path), MediaPool::loaded);
    // The tempo is 60000000 divided by these microseconds per quarter: 666667 gives about 90,
    // 500000 gives 120 and 428571 about 140. Compared as text, 90 would come last.
    const std::string t90 = mid("t90.mid", 666667), t140 = mid("t140.mid", 428571), t120 = mid("t120.mid", 500000);
    for (const std::string& path : {t140, t90, t120}) ASSERT_EQ(pool().load(path), MediaPool::loaded);
    open();
    // Sample rates by number, not by text ("22050" < "48000" < "96000" either way; frames too).
    clickColumn(0, 3);
    EXPECT_EQ(column(0), (std::vector<std::string>{slow, mid1, fast}));
    clickColumn(0, 3);
    EXPECT_EQ(column(0), (std::vector<std::string>{fast, mid1, slow}));
    clickColumn(0, 3);
    // The third click is ascending again; there is no unsorted state between the two directions.
    EXPECT_EQ(column(0), (std::vector<std::string>{slow, mid1, fast}));
    // Another column starts ascending.
    clickColumn(0, 6);
    EXPECT_EQ(column(0), (std::vector<std::string>{fast, mid1, slow}));
    clickColumn(0, 1);
    EXPECT_EQ(column(0), (std::vector<std::string>{mid1, slow, fast}));

    clickColumn(1, 6);
    EXPECT_EQ(column(1), (std::vector<std::string>{t90, t120, t140}));
    clickColumn(1, 6);
    EXPECT_EQ(column(1), (std::vector<std::string>{t140, t120, t90}));
}

TEST_F(MediaPoolGUITest, SelectAllTakesTheShownPageOnlyAndPagesSetTheButtons) {
    for (const char* name : {"a.wav", "b.wav"}) ASSERT_EQ(pool().load(wav(name, 100)), MediaPool::loaded);
    for (const char* name : {"a.mid", "b.mid", "c.mid"}) ASSERT_EQ(pool().load(mid(name)), MediaPool::loaded);
    G& w = open();
    page(1);
    // This row stays selected while the audio page is shown, so the checks below can tell the
    // pages apart.
    select(1, 2);
    EXPECT_FALSE(enabled(G::idViewWaveform));
    page(0);
    EXPECT_FALSE(enabled(G::idRemoveFiles)) << "the audio page has no selected row";
    command(G::idSelectAll);
    EXPECT_EQ(selected(0), 2);
    // Still the one row selected by hand: select-all left the hidden MIDI list alone.
    EXPECT_EQ(selected(1), 1);
    page(1);
    EXPECT_TRUE(enabled(G::idRemoveFiles));
    EXPECT_FALSE(enabled(G::idViewWaveform));
    page(0);
    EXPECT_TRUE(enabled(G::idViewWaveform));
    EXPECT_TRUE(w.GetAcceleratorTable()->IsOk());
}

TEST_F(MediaPoolGUITest, TheWaveformWindowFollowsTheAudioSelection) {
    const std::string a = wav("a.wav", 20000), b = wav("b.wav", 4000), song = mid("s.mid");
    for (const std::string& path : {a, b, song}) ASSERT_EQ(pool().load(path), MediaPool::loaded);
    G& w = open();
    // The button is disabled here, but the command arrives all the same, so the handler itself has
    // to cope with an empty selection.
    command(G::idViewWaveform);
    EXPECT_EQ(w.waveFrame(), nullptr) << "no audio row selected";

    select(0, 0);
    command(G::idViewWaveform);
    WaveViewFrame* frame = w.waveFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle(), "a.wav");
    EXPECT_EQ(w.wavePath(), a);
    // Checked before any events are pumped: the samples are in the view as soon as the command
    // returns.
    EXPECT_TRUE(frame->view()->layer().hasData());
    pump(100);
    const wxImage shot = captureWindow(frame->view());
    saveScreenshot(shot, "media_pool_waveform", 1);
    // The sine's trace crosses the view's middle row somewhere other than the background.
    const Rgb background = pixelAt(shot, 2, 2);
    int traced = 0;
    // Each comparison adds 0 or 1, so this counts the pixels of the middle row that differ from
    // the background.
    for (int x = 0; x < shot.GetWidth(); ++x) traced += pixelAt(shot, x, shot.GetHeight() / 2) != background;
    EXPECT_GT(traced, 0);

    // Row 0 is deselected first so that b.wav is the single selected row. The open window then
    // changes file on the selection alone, without another command.
    select(0, 0, false);
    select(0, 1);
    EXPECT_EQ(frame->GetTitle(), "b.wav");
    EXPECT_EQ(w.wavePath(), b);
    select(1, 0);
    EXPECT_EQ(frame->GetTitle(), "b.wav") << "a MIDI row leaves the window as it is";

    // Removing the shown file empties the window.
    page(0);
    // Row 1 is still selected from above, so b.wav, the file on display, is what gets removed. The
    // selected MIDI row is not touched, because the audio page is the one shown.
    select(0, 0, false);
    command(G::idRemoveFiles);
    EXPECT_EQ(column(0), std::vector<std::string>{a});
    EXPECT_EQ(frame->GetTitle(), "");
    EXPECT_TRUE(w.wavePath().empty());
    EXPECT_FALSE(frame->view()->layer().hasData());

    // Closed, it is forgotten; the button makes a new one.
    frame->Destroy();
    pump(20);
    EXPECT_EQ(w.waveFrame(), nullptr);
    select(0, 0);
    command(G::idViewWaveform);
    ASSERT_NE(w.waveFrame(), nullptr);
    EXPECT_EQ(w.waveFrame()->GetTitle(), "a.wav");
}

TEST_F(MediaPoolGUITest, ClosingHidesAndTheWindowLeavesThePoolWhenDeleted) {
    ScopedPreferences preferences;
    G& w = open();
    w.SetSize(wxSize(720, 480));
    pump(50);
    // Read back after pumping, since the window manager may not grant exactly 720 x 480; the later
    // comparison uses the size really obtained.
    const wxSize size = w.GetSize();
    w.Close();
    EXPECT_FALSE(w.IsShown());
    // Close merely hid the window, so the object is still there to delete. Resetting the pointer
    // keeps TearDown from deleting it again.
    delete window;
    window = nullptr;
    // The pool no longer tells the deleted window.
    EXPECT_EQ(pool().load(wav("a.wav", 100)), MediaPool::loaded);
    EXPECT_TRUE(pool().unload(file("a.wav")));
    // The size it had comes back with the next window.
    EXPECT_EQ(open().GetSize(), size);
}

// The Audio File Granulator's generic panel: its file choice lists the pool's audio files and
// follows what the pool window adds.
TEST_F(MediaPoolGUITest, TheGranulatorsPanelOffersThePooledAudioFiles) {
    setUpWindows();
    // Loaded before the panel opens, so it tests the choice's first filling; b.wav, loaded later,
    // tests its updating.
    ASSERT_EQ(pool().load(wav("a.wav", 100)), MediaPool::loaded);
    layout::Instance instance;
    SEGranYouL8 granulator;
    granulator.init(&instance, instance.getDSPInfo());
    auto* panel = openPanel<GUIGeneric>(granulator);
    ASSERT_NE(panel, nullptr);
    // The cast goes to the item interface that wxWidgets choice and combo controls share, so the
    // test does not depend on which of them the panel uses.
    auto* choice = dynamic_cast<wxItemContainer*>(panel->controlOf(SEGranYouL8::idAudioFile)->control);
    ASSERT_NE(choice, nullptr);
    // One pooled file gives two entries: entry 0 is not a file, and the pool's files start at 1.
    EXPECT_EQ(choice->GetCount(), 2u);
    EXPECT_EQ(choice->GetString(1), "a.wav");
    pump(100);
    saveScreenshot(captureWindow(windowOf(granulator)), "audio_file_granulator_panel", 1);
    G& w = open();
    w.loadChosenFiles({wav("b.wav", 100)});
    EXPECT_EQ(choice->GetCount(), 3u);
    // The granulator is a local, so its panel is closed while the module still exists; pumping
    // then lets the closed window go.
    granulator.closeUI();
    pump(20);
}

}  // namespace
}  // namespace quorel::test
