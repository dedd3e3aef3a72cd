// The report a writer gives of each file it finished: its name and size (and, where the writer
// computed it while writing, its SHA-256), so that a job's outcome lists the files it wrote
// rather than what a folder holds afterwards. A file that failed is never reported.
#pragma once

#include <cstdint>

namespace Corvane::Lumera {

struct WrittenFile {
    const char* path = nullptr;       // as the writer opened it, 8-bit text; valid during the call
    uint64_t size = 0;                // bytes written: the file's length
    const char* sha256 = nullptr;     // 64 lowercase hexadecimal digits when the writer computed
                                      // them while writing (OutputFile::Sha256Hex), else null
};

// Where one context's reports go. The receiver runs on the job thread, between two files.
struct WrittenFileHook {
    void (*written)(void* target, const WrittenFile& file) = nullptr;
    void* target = nullptr;
};

inline void ReportWritten(const WrittenFileHook& hook, const WrittenFile& file) {
    if (hook.written != nullptr) hook.written(hook.target, file);
}

}  // namespace Corvane::Lumera
