#include "gui/widgets/WindowFrames.h"

namespace quorel {

void setWindowContentSizeKeepingTop(wxTopLevelWindow* window, unsigned width, unsigned height) {
    if (window == nullptr) return;
    // Screen y grows downwards here, so keeping the top edge keeps the position as it is.
    const wxPoint top = window->GetPosition();
    window->SetSize(top.x, top.y, static_cast<int>(width), static_cast<int>(height));
    window->Refresh();
}

}  // namespace quorel
