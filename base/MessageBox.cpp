#include "base/MessageBox.h"

#include <mutex>

#include "base/PluginLog.h"

namespace quorel {

namespace {
std::mutex g_presenterMutex;
MessagePresenter g_presenter;
}  // namespace

void setMessagePresenter(MessagePresenter presenter) {
    std::lock_guard<std::mutex> guard(g_presenterMutex);
    g_presenter = std::move(presenter);
}

MessagePresenter messagePresenter() {
    std::lock_guard<std::mutex> guard(g_presenterMutex);
    return g_presenter;
}

int showMessage(const std::string& text, int level) {
    if (level == MessageError) logError() << text;
    MessagePresenter presenter;
    {
        std::lock_guard<std::mutex> guard(g_presenterMutex);
        presenter = g_presenter;
    }
    if (presenter) return presenter(text, level);
    if (level != MessageError) logInfo() << "Message not shown (no GUI): " << text;
    return 0;
}

}  // namespace quorel
