#pragma once
// Modules that record: the patch canvas marks the box of every module that is recording now.

namespace quorel {

class DataRecorder {
public:
    virtual ~DataRecorder() = default;
    // Any thread; a snapshot.
    virtual bool isRecording() = 0;
};

}  // namespace quorel
