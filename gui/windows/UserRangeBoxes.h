#pragma once
// The shown range of one parameter, its user minimum and maximum, as two rows of a panel's
// two-column grid: "Min" with its box, "Max" with its box. A bound that would meet or cross the
// other, text that is no number, or a bound the parameter refuses brings the current bound
// back into the box. GUI thread.

class wxFlexGridSizer;
class wxWindow;
class TextBox;

namespace quorel {

class Parameter;

class UserRangeBoxes {
public:
    // Adds the rows to the grid; null parameter: the boxes show 0 and 1 and take nothing.
    void add(wxWindow* parent, wxFlexGridSizer* grid, int minId, int maxId, Parameter* parameter);
    // An entry in the Min box (lower) or the Max box.
    void take(bool lower);
    // After a change elsewhere: the bounds that moved since they were last shown.
    void refresh();

    TextBox* minBox = nullptr;
    TextBox* maxBox = nullptr;

private:
    Parameter* parameter = nullptr;
    double shownMin = 0.0, shownMax = 1.0;
};

}  // namespace quorel
