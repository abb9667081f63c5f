#pragma once
// The progress window of a long operation. Headless code opens one through openProgress; the GUI
// installs what really shows it, and without a GUI (or while the application allows no progress
// windows) there is none and the operation only logs. Main thread.

#include <functional>
#include <memory>
#include <string>

namespace quorel {

class ProgressReport {
public:
    virtual ~ProgressReport() = default;
    // Moves the bar to value and shows the message; false once the user has cancelled.
    virtual bool update(int value, const std::string& message) = 0;
};

struct ProgressRequest {
    std::string title;    // untranslated
    std::string message;  // as shown
    int maximum = 100;
    bool applicationModal = false;
    int width = -1;  // the window's size; -1 keeps the toolkit's
    int height = -1;
};

using ProgressMaker = std::function<std::unique_ptr<ProgressReport>(const ProgressRequest& request)>;
void setProgressMaker(ProgressMaker maker);

// The window shown for the request; null where nothing shows one.
std::unique_ptr<ProgressReport> openProgress(const ProgressRequest& request);

// The application-modal window, 600 by 180, that the scanners of plug-ins and units show while
// they probe `maximum` of them; null where nothing shows one.
std::unique_ptr<ProgressReport> openScanProgress(const std::string& title, const std::string& message, int maximum);

}  // namespace quorel
