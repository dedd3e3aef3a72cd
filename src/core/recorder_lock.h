// Who may use the recorder buffers (and touch the recorder's records) now: the recorder upload
// for its whole run, or one clear test or erase. The upload waits for a clear test or erase that
// is under way; a clear test or erase never waits for the upload but is refused while it runs,
// also when it is called from one of the upload's own event handlers on the job thread. Clear
// tests and erases wait for each other (each is a few transactions).
#pragma once

#include <condition_variable>
#include <mutex>

namespace Corvane::Lumera {

class RecorderLock {
public:
    // The upload's side: waits until no clear test or erase runs, then holds the recorder.
    void LockUpload();
    void UnlockUpload();

    // A clear test's or erase's side: false, at once and holding nothing, while the upload runs;
    // otherwise waits for another clear test or erase to end and holds the recorder.
    bool TryLockCommand();
    void UnlockCommand();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool upload_ = false;
    bool command_ = false;
};

// Holds the recorder for the upload within a scope.
class UploadHold {
public:
    explicit UploadHold(RecorderLock& lock) : lock_(lock) { lock_.LockUpload(); }
    ~UploadHold() { lock_.UnlockUpload(); }
    UploadHold(const UploadHold&) = delete;
    UploadHold& operator=(const UploadHold&) = delete;

private:
    RecorderLock& lock_;
};

// Holds the recorder for a clear test or erase within a scope, when it could be had.
class CommandHold {
public:
    explicit CommandHold(RecorderLock& lock) : lock_(lock), held_(lock.TryLockCommand()) {}
    ~CommandHold() {
        if (held_) lock_.UnlockCommand();
    }
    CommandHold(const CommandHold&) = delete;
    CommandHold& operator=(const CommandHold&) = delete;
    bool Held() const { return held_; }

private:
    RecorderLock& lock_;
    bool held_;
};

}  // namespace Corvane::Lumera
