#include "core/recorder_lock.h"

namespace Corvane::Lumera {

void RecorderLock::LockUpload() {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return !command_ && !upload_; });
    upload_ = true;
}

void RecorderLock::UnlockUpload() {
    {
        std::lock_guard lock(mutex_);
        upload_ = false;
    }
    released_.notify_all();
}

bool RecorderLock::TryLockCommand() {
    std::unique_lock lock(mutex_);
    if (upload_) return false;
    // An upload that starts meanwhile waits for this command, so only another command is
    // waited for here.
    released_.wait(lock, [this] { return !command_ || upload_; });
    if (upload_) return false;
    command_ = true;
    return true;
}

void RecorderLock::UnlockCommand() {
    {
        std::lock_guard lock(mutex_);
        command_ = false;
    }
    released_.notify_all();
}

}  // namespace Corvane::Lumera
