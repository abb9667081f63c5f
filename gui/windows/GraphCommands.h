#pragma once
// Commands on a breakpoint graph layer, on the toolkit's command model. They run once and are
// kept in no undo history: an empty name and no undo. GUI thread.

#include <wx/cmdproc.h>

#include <deque>
#include <utility>

namespace quorel {

class TLLayerGraph;

class GraphCommandBase : public wxCommand {
public:
    explicit GraphCommandBase(TLLayerGraph* layer) : wxCommand(false, wxEmptyString), target(layer) {}
    bool Do() override { return true; }
    bool Undo() override { return true; }

protected:
    TLLayerGraph* target;
};

// Deletes the selected points from the layer and the curve store; empties the selection.
class DeletePointsCommand : public GraphCommandBase {
public:
    using GraphCommandBase::GraphCommandBase;
    bool Do() override;
    // The points deleted, in the order of deletion.
    const std::deque<std::pair<double, double>>& deletedPoints() const { return deleted; }

private:
    std::deque<std::pair<double, double>> deleted;
};

}  // namespace quorel
