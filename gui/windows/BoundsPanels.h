#pragma once
// The panels of modules with a lower and a higher bound (parameters 0 and 1) in two text boxes:
// an entry is taken only when it parses and keeps the lower bound strictly below the higher
// one; any other entry is refused and the box shows the bound again. The clip takes decimal
// numbers, the counter whole numbers within its parameters' range. GUI thread.

#include <wx/panel.h>

#include <set>
#include <string>

#include "core/DorvelGUI.h"

class TextBox;

namespace quorel {

class Clip;
class Counter;
class ModuleWindow;

class BoundsGUI : public wxPanel, public ContainedGUI {
public:
    BoundsGUI(Dorvel& module, ModuleWindow& window);
    void updateParameters(const std::set<int>& parameterIds) override;
    void OnEntry(wxCommandEvent& event);

    TextBox* lowerBox = nullptr;
    TextBox* higherBox = nullptr;

protected:
    // Parses the entry and stores it when it keeps lower < higher; false when refused.
    virtual bool take(Parameter* edited, Parameter* other, bool lower, const std::string& text) = 0;
    // Puts the rows into the panel; called by the forms' constructors.
    void build();

    Dorvel& module;
    int lowerId, higherId;
};

class ClipGUI : public BoundsGUI {
public:
    ClipGUI(Clip& module, ModuleWindow& window);

private:
    bool take(Parameter* edited, Parameter* other, bool lower, const std::string& text) override;
};

class CounterGUI : public BoundsGUI {
public:
    CounterGUI(Counter& module, ModuleWindow& window);

private:
    bool take(Parameter* edited, Parameter* other, bool lower, const std::string& text) override;
};

// A whole decimal number (optional sign, digits only) within [minimum, maximum].
bool parseBoundedInteger(const std::string& text, double minimum, double maximum, int32_t& out);

}  // namespace quorel
