#pragma once
// Stands in for the GUI's progress windows while it lives: records every window asked for and
// every update it got.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/ProgressReport.h"

namespace quorel::test {

class ProgressRecorder {
public:
    ProgressRecorder() {
        setProgressMaker([this](const ProgressRequest& request) -> std::unique_ptr<ProgressReport> {
            opened.push_back(request);
            return std::make_unique<Window>(*this);
        });
    }
    ~ProgressRecorder() { setProgressMaker(nullptr); }
    ProgressRecorder(const ProgressRecorder&) = delete;
    ProgressRecorder& operator=(const ProgressRecorder&) = delete;

    std::vector<ProgressRequest> opened;
    std::vector<std::pair<int, std::string>> updates;

private:
    class Window : public ProgressReport {
    public:
        explicit Window(ProgressRecorder& owner) : recorder(owner) {}
        bool update(int value, const std::string& message) override {
            recorder.updates.emplace_back(value, message);
            return true;
        }

    private:
        ProgressRecorder& recorder;
    };
};

}  // namespace quorel::test
