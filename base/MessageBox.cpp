/*
 * Routes messages, yes/no questions and file choices to functions installed at run time, and falls
 * back to a log line and a neutral answer while none is installed. Each request copies its hook
 * under one shared mutex, then calls the copy with the mutex free. Installing an empty function
 * brings the fallback back.
 */
#include "base/MessageBox.h"

#include <mutex>

#include "base/PluginLog.h"

namespace quorel {

namespace {
std::mutex g_presenterMutex;
MessagePresenter g_presenter;
QuestionPresenter g_questions;
FileChooser g_chooser;

template <typename Hook>
Hook installed(const Hook& hook) {
    // Only the copy is made under the lock: a hook called under it would deadlock as soon as it
    // opened another box or installed a presenter.
    std::lock_guard<std::mutex> guard(g_presenterMutex);
    return hook;
}

template <typename Hook>
void install(Hook& hook, Hook value) {
    std::lock_guard<std::mutex> guard(g_presenterMutex);
    hook = std::move(value);
}
}  // namespace

void setMessagePresenter(MessagePresenter presenter) { install(g_presenter, std::move(presenter)); }

MessagePresenter messagePresenter() { return installed(g_presenter); }

int showMessage(const std::string& text, int level) {
    if (level == MessageError) logError() << text;
    const MessagePresenter presenter = installed(g_presenter);
    if (presenter) return presenter(text, level);
    if (level != MessageError) logInfo() << "Message not shown (no GUI): " << text;
    return 0;
}

void setQuestionPresenter(QuestionPresenter presenter) { install(g_questions, std::move(presenter)); }

bool askYesNo(const std::string& caption, const std::string& text) {
    const QuestionPresenter presenter = installed(g_questions);
    if (presenter) return presenter(caption, text);
    logInfo() << "Question not asked (no GUI), answered No: " << text;
    return false;
}

void setFileChooser(FileChooser chooser) { install(g_chooser, std::move(chooser)); }

std::string chooseFileToOpen(const OpenFileRequest& request) {
    // The copy stays callable even if another thread replaces the hook while the dialog is open.
    const FileChooser chooser = installed(g_chooser);
    if (chooser) return chooser(request);
    logInfo() << "File dialog not shown (no GUI): " << request.title;
    return std::string();
}

}  // namespace quorel
