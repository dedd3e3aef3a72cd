// A fresh recorder copy and job state for the writers, with the target folder a real temporary
// folder.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "bytes.h"
#include "core/job_state.h"
#include "core/recorder_buffers.h"
#include "service/default_service.h"
#include "support/temp_dir.h"

namespace Corvane::Lumera::Testing {

// 2024-02-29 13:45:07 UTC as instrument time.
inline constexpr uint32_t kLeapDay = 762'529'507;

inline Bytes LeapDayFch() {
    return Bytes().block("FCH", 12).u16(7).u16(45).u16(13).u16(29).u16(2).u16(2024);
}

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&Recorder(), 0, sizeof(RecorderBuffers));
        SetTarget(m_Dir.path().string());
        Jobs().m_UpLoadCount = 0;
        Jobs().m_UpLoadErrCount = 0;
    }

    static void SetTarget(const std::string& folder) {
        JobState& jobs = Jobs();
        std::memset(jobs.m_Path, 0, sizeof jobs.m_Path);
        std::memset(jobs.m_FileName, 0, sizeof jobs.m_FileName);
        ASSERT_LT(folder.size(), sizeof jobs.m_Path);
        std::memcpy(jobs.m_Path, folder.data(), folder.size());
        jobs.m_PathCut = false;
    }

    std::string In(const std::string& relative) const { return m_Dir / relative; }
    bool Exists(const std::string& relative) const { return std::filesystem::exists(In(relative)); }
    std::size_t Entries() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::recursive_directory_iterator(m_Dir.path())) ++n;
        return n;
    }
    // Empties the temporary folder.
    void Clear() const {
        for (const auto& e : std::filesystem::directory_iterator(m_Dir.path())) std::filesystem::remove_all(e);
    }
    // A folder inside the temporary folder whose path is exactly `length` characters long.
    std::string FolderOfLength(std::size_t length) const {
        const std::string base = m_Dir.path().string() + "/";
        EXPECT_GT(length, base.size());
        const std::string folder = base + std::string(length - base.size(), 'd');
        std::filesystem::create_directory(folder);
        return folder;
    }

    TempDir m_Dir;
};

}  // namespace Corvane::Lumera::Testing
