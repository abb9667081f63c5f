// The "Group Manager" window and the "Group Properties" dialog on a real display: the offers of
// a catalog fetched from a local HTTP server, the buttons the selection enables, a download into
// the local list, and the dialog's fields read back and clipped. Screenshots for review.

#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/DorvelGroup.h"
#include "core/Preferences.h"
#include "groups/CatalogSerializer.h"
#include "groups/GroupFactory.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/CatalogGUI.h"
#include "gui/windows/GroupConfigDialog.h"
#include "tests/groups/CatalogServer.h"
#include "tests/groups/GroupFileSupport.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// The major version is left at its default, and the window test expects "1.4" for minor 4, so it
// relies on that default being 1. Author and email are fixed because the description label is
// later compared with them word for word.
CatalogEntry offer(const std::string& type, const std::string& name, const std::string& url, uint32_t minor) {
    CatalogEntry made;
    made.type = type;
    made.name = name;
    made.url = url;
    made.author = "Ann";
    made.email = "ann@example.org";
    made.description = "A group called " + name;
    made.versionMinor = minor;
    return made;
}

void selectRow(wxListCtrl* list, long row) {
    // The mask names only the selected flag, so the row's other states stay as they are and other
    // rows are not deselected. The pump lets the window react before the caller reads its buttons.
    list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    pump(50);
}

TEST(CatalogWindowTest, OffersSelectionDownloadAndScreenshot) {
    REQUIRE_DISPLAY();
    NoProxyEnvironment environment;
    ScopedPreferences prefs;
    TempFolder site;
    TempFolder user;
    // Declared after the folder it serves, so the server is destroyed before that folder is.
    CatalogServer server(site.str());
    if (!server.running()) GTEST_SKIP() << "python3 is not available: no local HTTP server for the catalog window";
    std::filesystem::create_directories(user.file("groups"));
    // The files set up three cases by id: Pad is local as 1.1 and on the site as 1.4, which makes
    // it an update; Bass exists only locally; Lead exists only on the site, so it is new.
    writeGroupFile(user.file("groups/Pad.dgrp"), {"Warm Pad", "com.example.Pad", "Ann", "", 1, 1});
    writeGroupFile(user.file("groups/Bass.dgrp"), {"Deep Bass", "com.example.Bass", "Bob", "", 2, 0});
    writeGroupFile(site.file("Pad.dgrp"), {"Warm Pad", "com.example.Pad", "Ann", "", 1, 4});
    writeGroupFile(site.file("Lead.dgrp"), {"Bright Lead", "com.example.Lead", "Ann", "", 1, 0});
    // Lead is written before Pad on purpose: the window is expected to list Pad first, so the row
    // checks would fail if it merely kept the catalog's order.
    CatalogSerializer::write({offer("com.example.Lead", "Bright Lead", "Lead.dgrp", 0),
                              offer("com.example.Pad", "Warm Pad", "Pad.dgrp", 4)},
                             site.file("catalog.xml"));
    // This preference is the only way the test tells the window about the server, whose address is
    // known only at run time.
    writeConfigString("Catalog.URL", server.url("catalog.xml"));
    // Only the first of the three folders is given; the download is later expected in its "groups"
    // subfolder.
    GroupFactory factory(std::vector<std::string>{user.str(), "", ""});

    auto* window = new CatalogGUI(nullptr, &factory);
    window->buildGUI();
    window->restoreGeometry();
    window->refreshLists();
    window->Show();
    pump(100);
    EXPECT_EQ(window->GetTitle(), "Group Manager");
    EXPECT_EQ(window->GetName(), "CatalogGUI");
    EXPECT_EQ(window->getLocalList()->GetItemCount(), 2);
    EXPECT_FALSE(window->getDownloadButton()->IsEnabled());
    EXPECT_FALSE(window->getRemoveButton()->IsEnabled());

    // The handler is called directly with an empty event, so the test needs no pointer position
    // and no click on a button.
    wxCommandEvent fetch;
    window->OnGetRemoteCatalog(fetch);
    pump(50);
    wxListCtrl* remote = window->getRemoteList();
    // A fatal check, because the lines below read rows 0 and 1.
    ASSERT_EQ(remote->GetItemCount(), 2);
    EXPECT_EQ(remote->GetItemText(0), "Warm Pad") << "the update comes first";
    EXPECT_EQ(remote->GetItemText(0, 1), "1.4");
    EXPECT_EQ(remote->GetItemText(1), "Bright Lead");
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0), "Remote catalog fetched");

    selectRow(window->getLocalList(), 0);
    EXPECT_TRUE(window->getRemoveButton()->IsEnabled());
    // The remove button is on at this point because of the local row. Selecting a remote row has
    // to turn it off again, and the update in row 0 must not turn download on.
    selectRow(remote, 0);
    EXPECT_FALSE(window->getDownloadButton()->IsEnabled()) << "an update is not offered for download";
    EXPECT_FALSE(window->getRemoveButton()->IsEnabled());
    // selectRow only sets a flag, so row 0 is cleared by hand. That leaves row 1 as the one
    // selected remote row, whatever selection mode the list uses.
    remote->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    selectRow(remote, 1);
    EXPECT_TRUE(window->getDownloadButton()->IsEnabled());
    EXPECT_EQ(window->getDescription()->GetLabel(), "Bright Lead\nBy Ann <ann@example.org>\n\nA group called Bright Lead");
    pump(100);
    std::cout << "screenshot: " << saveScreenshot(captureWindow(window), "catalog_window", 1) << "\n";

    // Downloading Lead moves it from one list to the other: local goes from 2 to 3 rows, remote
    // from 2 to 1, and the Pad update stays behind.
    wxCommandEvent download;
    window->OnDownload(download);
    pump(50);
    EXPECT_TRUE(exists(user.file("groups/Lead.dgrp")));
    EXPECT_EQ(window->getLocalList()->GetItemCount(), 3);
    ASSERT_EQ(remote->GetItemCount(), 1);
    EXPECT_EQ(remote->GetItemText(0), "Warm Pad");

    // Closing only hides the window.
    window->Close();
    pump(20);
    EXPECT_FALSE(window->IsShown());
    // Close leaves the object alive, so the test deletes it. The size is read from the preferences
    // only afterwards, when it can no longer come from the window itself.
    delete window;
    pump(20);
    int32_t width = 0;
    EXPECT_TRUE(readConfigInt("CatalogGUI.w", &width)) << "the window keeps its size";
    EXPECT_GT(width, 0);
}

TEST(GroupConfigDialogTest, ShowsTheGroupAndClipsWhatItReads) {
    REQUIRE_DISPLAY();
    layout::Instance context;
    // Built with a null parent, this is the outermost group; the second one sits inside it. The
    // dialog treats the two differently, as the last check shows.
    DorvelGroup parent(nullptr);
    parent.init(&context, context.getDSPInfo());
    DorvelGroup group(&parent);
    group.init(&context, context.getDSPInfo());
    group.setParentGroup(&parent);
    group.applyName("Strings");
    group.setAuthor("Ann");
    // The literal holds a backslash followed by the letter t, not a tab, and the field must show
    // both characters unchanged.
    group.setDisplayPath("Groups\\tPads");
    group.setVersion(3, 7);

    GroupConfigDialog dialog(nullptr, &group);
    EXPECT_EQ(dialog.GetTitle(), "Group Properties");
    EXPECT_EQ(dialog.countField(0)->GetValue(), "2") << "ports never set: 2 audio inputs proposed";
    EXPECT_EQ(dialog.countField(1)->GetValue(), "1");
    EXPECT_EQ(dialog.countField(5)->GetValue(), "2");
    EXPECT_TRUE(dialog.countField(0)->IsEnabled());
    EXPECT_EQ(dialog.displayPathField()->GetValue(), "Groups\\tPads");
    EXPECT_EQ(dialog.majorField()->GetValue(), "3");

    // Registered before ShowModal, which does not return until the dialog ends. The action runs
    // from a timer inside that modal loop, and its OnOK call is what lets ShowModal return.
    whenModalShown([](wxWindow* shown) {
        auto* d = static_cast<GroupConfigDialog*>(shown);
        pump(100);
        std::cout << "screenshot: " << saveScreenshot(captureWindow(d), "group_properties", 1) << "\n";
        // Each edit tries one edge: above the maximum, empty, negative, a version that is too
        // high, and one within range. Field 5 is left alone as the control.
        d->countField(0)->SetValue("300");
        d->countField(1)->SetValue("");
        d->countField(6)->SetValue("-3");
        d->majorField()->SetValue("150");
        d->minorField()->SetValue("5");
        d->nameField()->SetValue("Strings 2");
        wxCommandEvent ok;
        d->OnOK(ok);
    });
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    uint32_t values[10];
    dialog.getValues(values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7], values[8],
                     values[9]);
    // 300 is cut to 128, while the empty text and -3 both become 0. The untouched field 5 still
    // gives its proposed 2, and major 150 is cut to 99.
    EXPECT_EQ(values[0], 128u);
    EXPECT_EQ(values[1], 0u);
    EXPECT_EQ(values[6], 0u);
    EXPECT_EQ(values[5], 2u);
    EXPECT_EQ(dialog.major, 99);
    EXPECT_EQ(dialog.minor, 5);
    EXPECT_EQ(dialog.getGroupName(), "Strings 2");
    EXPECT_EQ(dialog.getAuthor(), "Ann");

    // The outermost group's counts are shown, not editable.
    GroupConfigDialog top(nullptr, &parent);
    EXPECT_FALSE(top.countField(0)->IsEnabled());
}

}  // namespace
}  // namespace quorel::test
