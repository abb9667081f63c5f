#pragma once
// The shared message box. Errors are always logged; until the editor exists nothing is shown.

#include <functional>
#include <string>

namespace quorel {

enum MessageLevel { MessageError = 0, MessageInformation = 1, MessagePlain = 2 };

// The caption of every box (one OK button, no parent window).
inline constexpr const char* messageBoxCaption = "Quorel Dorvel Plugin";

// Main thread. Level 0 is logged as an error line first. With no presenter installed (no GUI)
// a message of another level goes to the log as an information line, so it is not lost.
// Returns the modal result (wxID_OK-like 0 when nothing is shown).
int showMessage(const std::string& text, int level);

// The editor installs the function that really shows a box; tests install their own.
using MessagePresenter = std::function<int(const std::string& text, int level)>;
void setMessagePresenter(MessagePresenter presenter);
// The one installed now (empty when none), for a caller that puts it back later.
MessagePresenter messagePresenter();

// A yes/no question box with a question icon, main thread; No while no presenter is installed.
bool askYesNo(const std::string& caption, const std::string& text);
using QuestionPresenter = std::function<bool(const std::string& caption, const std::string& text)>;
void setQuestionPresenter(QuestionPresenter presenter);

// A dialog to open one file: its title, the folder it starts in (empty: the default one), the file
// name it proposes and its wildcard (empty: any file). Answers the chosen full path, empty for
// Cancel and while no chooser is installed.
struct OpenFileRequest {
    std::string title, folder, fileName, wildcard;
};
std::string chooseFileToOpen(const OpenFileRequest& request);
using FileChooser = std::function<std::string(const OpenFileRequest& request)>;
void setFileChooser(FileChooser chooser);

}  // namespace quorel
