#pragma once
// A patch of real modules loaded from a layout file, as the parameter dialogs meet it: two
// modules at the top, a group "Voice" with two modules and a nested group "Deep" holding one
// more, and a CC To Params source. The pool holds what the loaded layout registered.

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include <string>
#include <vector>

#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "registry/Factory.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/persistence/DocumentTestSupport.h"

namespace quorel::test {

class ParamDialogsTest : public DocumentFixture {
protected:
    void SetUp() override {
        if (!hasDisplay()) GTEST_SKIP() << "no X display";
        setUpModuleWindows();
        buildPatch();
        saveAndReload();
    }

    Dorvel* make(DorvelGroup& group, const std::string& type, const std::string& name) {
        Dorvel* module = Factory::instance()->newInstance(instance.get(), type, "");
        EXPECT_NE(module, nullptr) << type;
        if (module == nullptr) return nullptr;
        module->init(instance.get(), instance->getDSPInfo());
        group.addDorvel(module);
        module->applyName(name);
        return module;
    }
    DorvelGroup* makeGroup(DorvelGroup& parent, const std::string& name) {
        auto* group = new DorvelGroup(&parent);
        group->init(instance.get(), instance->getDSPInfo());
        parent.addDorvel(group);
        group->applyName(name);
        return group;
    }

    void buildPatch() {
        make(root(), "com.quorel.Oscillator", "Osc");
        make(root(), "com.quorel.Gain", "Amp");
        make(root(), "com.quorel.MIDICCToParams", "Keys");
        DorvelGroup* voice = makeGroup(root(), "Voice");
        make(*voice, "com.quorel.Gain", "Filter 1");
        make(*voice, "com.quorel.CrossFader", "Cross");
        DorvelGroup* deep = makeGroup(*voice, "Deep");
        make(*deep, "com.quorel.Gain", "Inner");
    }

    // Saves the patch and opens it again, so the modules are those of a loaded layout.
    void saveAndReload() {
        const std::string path = files.file("patch.dorvel");
        ASSERT_TRUE(document().saveDocument(path, nullptr, true, true, false, true));
        ASSERT_TRUE(document().openDocument(path, nullptr));
    }

    // The module of the loaded patch with the name, at any depth.
    Dorvel* find(const std::string& name) { return find(root(), name); }
    static Dorvel* find(DorvelGroup& group, const std::string& name) {
        for (const auto& [uid, member] : group.getMembers()) {
            if (member->getName() == name) return member;
            if (auto* inner = dynamic_cast<DorvelGroup*>(member))
                if (Dorvel* found = find(*inner, name)) return found;
        }
        return nullptr;
    }
    static Parameter* parameter(Dorvel* module, const std::string& name) {
        std::vector<Parameter*> all;
        module->collectAllParameters(all);
        for (Parameter* p : all)
            if (p->getName() == name) return p;
        ADD_FAILURE() << "no parameter " << name << " in " << module->getName();
        return nullptr;
    }
    // The listed parameters, as the pool and the links window know them.
    static std::vector<Parameter*> listed(Dorvel* module) {
        std::vector<Parameter*> list;
        module->collectParameters(list);
        return list;
    }

    static std::vector<std::pair<Parameter*, Parameter*>> poolLinks() {
        return ParameterPool::instance()->getLinkList();
    }
};

// The tree as indented lines, parameter items marked with "-".
inline void dumpTree(wxTreeCtrl* tree, const wxTreeItemId& item, int depth, std::string& out) {
    out += std::string(size_t(depth) * 2, ' ') + (tree->GetItemData(item) ? "- " : "") +
           tree->GetItemText(item).utf8_string() + "\n";
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk(); child = tree->GetNextChild(item, cookie))
        dumpTree(tree, child, depth + 1, out);
}
inline std::string treeText(wxTreeCtrl* tree, bool parameters = true) {
    std::string out;
    dumpTree(tree, tree->GetRootItem(), 0, out);
    if (parameters) return out;
    std::string kept;
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end - start + 1);
        if (line.find("- ") == std::string::npos) kept += line;
        start = end + 1;
    }
    return kept;
}

inline std::vector<std::string> rowTexts(wxListCtrl* list, int column) {
    std::vector<std::string> rows;
    for (long row = 0; row < list->GetItemCount(); ++row) rows.push_back(list->GetItemText(row, column).utf8_string());
    return rows;
}

inline void clickMenu(wxWindow* window, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}
inline void clickButton(wxWindow* window, int id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

}  // namespace quorel::test
