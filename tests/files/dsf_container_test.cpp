/*
 * Tests the pieces that the recorder's file writers rest on: code and date conversions, the
 * bounded name buffer, the ODM trailer sum, and output files and folders. Conversions are held
 * against literal tables, and the trailer against a second computation over the same bytes. The
 * file tests write through OutputFile, close it, then look at the disk by other means, so a wrong
 * result cannot vouch for itself. Each file must be closed before its content is compared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/dsf_codes.h"
#include "files/path_builder.h"
#include "formats/odm_records.h"
#include "formats/odm_trailer.h"
#include "lumera/files/output_file.h"
#include "lumera/files/sha256.h"
#include "writer_fixture.h"

namespace Corvane::Lumera::Testing {
namespace {

TEST(DsfCodes, VariableTable) {
    // The index is the input code. The last step jumps from 4 to 6, so the conversion is a table
    // and not "add one".
    const int8_t expected[] = {1, 2, 3, 4, 6};
    for (int8_t q = 0; q < 5; ++q) EXPECT_EQ(LmrVarToDsfVar(q), expected[q]);
    // 5 is the first code past the table. The negative values guard against an index taken before
    // the start, and all of them must give 0.
    for (const int8_t q : {int8_t{5}, int8_t{6}, int8_t{-1}, int8_t{127}, int8_t{-128}}) {
        EXPECT_EQ(LmrVarToDsfVar(q), 0) << int{q};
    }
}

TEST(DsfCodes, DirectionTable) {
    EXPECT_EQ(LmrDirToDsfDir(0), 'H');
    EXPECT_EQ(LmrDirToDsfDir(1), 'V');
    EXPECT_EQ(LmrDirToDsfDir(2), 'A');
    // 72 is the character code of 'H', so a direction that has already been converted is refused
    // as well.
    for (const int8_t d : {int8_t{3}, int8_t{-1}, int8_t{72}}) EXPECT_EQ(LmrDirToDsfDir(d), 0) << int{d};
}

// An instrument time in seconds since 2000-01-01 00:00:00, with the calendar fields it must give.
struct DateCase {
    uint32_t instrument;
    uint16_t second, minute, hour, day, month, year;
};

TEST(DsfCodes, DateRecordIsUtcCalendar) {
    // 86,399 is 23 * 3600 + 59 * 60 + 59, the last second of the first day. 0xFFFFFFFF is 49,710
    // whole days plus 23,295 seconds, which is 06:28:15.
    const DateCase cases[] = {
        {0, 0, 0, 0, 1, 1, 2000},
        {86'399, 59, 59, 23, 1, 1, 2000},
        {kLeapDay, 7, 45, 13, 29, 2, 2024},
        {0xFFFF'FFFF, 15, 28, 6, 7, 2, 2136},  // the last instrument second, no 32-bit wrap
    };
    for (const DateCase& c : cases) {
        strDsfFecha f;
        // The fill makes a field that the conversion forgets to set show up as a wrong value
        // instead of a lucky zero.
        std::memset(&f, 0xAA, sizeof f);
        LmrFechaToDsfFecha(&f, c.instrument);
        EXPECT_EQ(f.second, c.second) << c.instrument;
        EXPECT_EQ(f.minute, c.minute) << c.instrument;
        EXPECT_EQ(f.hour, c.hour) << c.instrument;
        EXPECT_EQ(f.day, c.day) << c.instrument;
        EXPECT_EQ(f.month, c.month) << c.instrument;
        EXPECT_EQ(f.year, c.year) << c.instrument;
    }
}

TEST(PathBuilder, NeverPassesTheNameBuffer) {
    char buffer[kNameCapacity];
    // No zero byte is left in the buffer, so the strlen below holds only if PathBuilder ends the
    // string itself.
    std::memset(buffer, 'x', sizeof buffer);
    PathBuilder name(buffer);
    EXPECT_TRUE(name.Append("%s", std::string(250, 'a').c_str()));
    EXPECT_TRUE(name.Append("/%s", "123456789"));  // 260 characters: fits exactly
    EXPECT_EQ(name.Length(), 260u);
    // One character too many is refused whole, and the failure stays: even the empty piece below,
    // which needs no room, is then refused.
    EXPECT_FALSE(name.Append("%s", "b"));
    EXPECT_EQ(std::strlen(buffer), 260u);  // the name before the refused piece
    EXPECT_FALSE(name.Ok());
    EXPECT_FALSE(name.Append("%s", ""));   // failed for good
}

// Weighted sum as the file format defines it, straight from the bytes.
uint64_t Trailer(const std::vector<uint8_t>& bytes) {
    uint64_t sum = 0;
    uint64_t k = 0;
    std::size_t i = 0;
    // Words are little-endian and weighted from 1. The bytes 1, 2, 3 give 0x0201 * 1 + 3 * 2 = 519
    // before the mask. Testing i + 1 also keeps an empty input out of the loop.
    for (; i + 1 < bytes.size(); i += 2) sum += (uint64_t{bytes[i]} | uint64_t{bytes[i + 1]} << 8) * ++k;
    if (i < bytes.size()) sum += uint64_t{bytes[i]} * (k + 1);
    return sum ^ kOdmTrailerMask;
}

TEST(OdmTrailerSum, AnySplitGivesTheSameTrailer) {
    // An odd length, so the last byte has no partner and takes the separate final step.
    std::vector<uint8_t> bytes(1001);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    // Pieces of 1 and 3 bytes cut words in half, so the sum must carry a lone byte and the running
    // weight from one Add to the next.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{64}, bytes.size()}) {
        OdmTrailerSum sum;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            // The last piece may be short: with 64-byte pieces, 15 are full and 41 bytes remain.
            sum.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
        }
        EXPECT_EQ(sum.Value(), Trailer(bytes)) << piece;
    }
    EXPECT_EQ(OdmTrailerSum().Value(), kOdmTrailerMask);
}

class OutputFileTest : public WriterTest {};

TEST_F(OutputFileTest, ReplacesAnExistingFile) {
    // Named with the system's own separator (a backslash on Windows), as a host names a file.
    const std::string path = (m_Dir.path() / "f.bin").string();
    {
        OutputFile out;
        ASSERT_TRUE(out.OpenNamed(path.c_str(), OutputFile::Mode::Write, OutputFile::Unfinished::Keep));
        // Much longer than the second content, so any remainder of the old file would show in the
        // comparison.
        const std::vector<uint8_t> big(100'000, 1);
        ASSERT_TRUE(out.Write(big.data(), big.size()));
        ASSERT_TRUE(out.Close());
    }
    OutputFile out;
    ASSERT_TRUE(out.OpenNamed(path.c_str(), OutputFile::Mode::Write, OutputFile::Unfinished::Keep));
    ASSERT_TRUE(out.Put(uint32_t{0x04030201}));
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(ReadFile(path), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(OutputFileTest, ReadsBackWhatWasWritten) {
    OutputFile out;
    ASSERT_TRUE(out.OpenNamed(In("rw.bin").c_str(), OutputFile::Mode::ReadWrite, OutputFile::Unfinished::Keep));
    for (uint32_t i = 0; i < 40'000; ++i) ASSERT_TRUE(out.Put(i));
    EXPECT_EQ(out.Position(), 160'000u);
    uint32_t v = 0;
    // The read comes before Close, so it must find the last value, at offset 159,996, whether or
    // not it has reached the disk.
    ASSERT_TRUE(out.ReadAt(4 * 39'999, &v, sizeof v));
    EXPECT_EQ(v, 39'999u);
    // Only 2 of the 4 bytes exist at this offset. The failure sticks, which is why the Put and
    // Close after it fail too.
    EXPECT_FALSE(out.ReadAt(160'000 - 2, &v, sizeof v));  // past the end: short, the file fails
    EXPECT_FALSE(out.Put(v));
    EXPECT_FALSE(out.Close());
    EXPECT_EQ(std::filesystem::file_size(In("rw.bin")), 160'000u);
}

TEST_F(OutputFileTest, OpenFailsInAMissingFolder) {
    OutputFile out;
    EXPECT_FALSE(out.OpenNamed(In("no/such.bin").c_str(), OutputFile::Mode::Write, OutputFile::Unfinished::Keep));
    EXPECT_FALSE(out.Put(uint8_t{1}));
    EXPECT_FALSE(out.Close());
}

// The SHA-256 kept while a file is written is the file's, in place and whole-or-nothing alike
// (the upload manifest takes it from there instead of reading the file back).
TEST_F(OutputFileTest, HashesWhatItWrites) {
    const std::vector<uint8_t> big(200'000, 7);
    OutputFile inPlace;
    ASSERT_TRUE(inPlace.OpenNamed(In("a.bin").c_str(), OutputFile::Mode::Write, OutputFile::Unfinished::Keep));
    // Hashing is switched on after opening and before the first write, so that the digest covers
    // the whole content.
    inPlace.HashContent();
    ASSERT_TRUE(inPlace.Put(uint32_t{42}) && inPlace.Write(big.data(), big.size()) && inPlace.Close());
    OutputFile whole;
    ASSERT_TRUE(whole.Create(In("b.bin")));
    whole.HashContent();
    ASSERT_TRUE(whole.Write("abc") && whole.Close());
    for (const auto& [file, name] : {std::pair{&inPlace, "a.bin"}, std::pair{&whole, "b.bin"}}) {
        std::string hex;
        uint64_t size = 0;
        ASSERT_TRUE(Sha256OfFile(In(name), hex, size));
        EXPECT_EQ(file->Sha256Hex(), hex) << name;
    }
    // The published SHA-256 of "abc", a check that does not depend on the library's own hashing of
    // the file.
    EXPECT_EQ(whole.Sha256Hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A file or folder made in an open folder takes one plain name: anything that would reach
// another folder, or that the system would cut short, is refused and nothing is made.
TEST_F(OutputFileTest, ANameInAFolderIsOnePlainName) {
    OutputFolder folder;
    ASSERT_TRUE(folder.Open(In("names"), OutputFolder::Create::IfMissing));
    // The explicit length 9 keeps the zero byte inside the last name; a C string call would see
    // only "cut".
    for (const std::string& name :
         {std::string(), std::string("."), std::string(".."), std::string("a/b"),
          std::string("../escaped"), std::string("cut\0short", 9)}) {
        OutputFile out;
        EXPECT_FALSE(out.Create(folder, name)) << name;
        // The message shows that the name itself was refused, not that a later system call
        // happened to fail.
        EXPECT_NE(out.Error().find("not a file name"), std::string::npos) << out.Error();
        OutputFolder sub;
        EXPECT_FALSE(folder.Sub(name, sub)) << name;
        EXPECT_NE(folder.Error().find("not one name"), std::string::npos) << folder.Error();
    }
    EXPECT_TRUE(std::filesystem::is_empty(In("names")));
    EXPECT_FALSE(std::filesystem::exists(In("escaped")));
    OutputFile out;
    ASSERT_TRUE(out.Create(folder, "plain.bin") && out.Write("x") && out.Close()) << out.Error();
    EXPECT_EQ(ReadFile(In("names/plain.bin")), (std::vector<uint8_t>{'x'}));
}

// Files made whole-or-nothing on several threads at once in one folder: each is in place with
// its own bytes, and no temporary is left.
TEST_F(OutputFileTest, FilesAreMadeWholeOnSeveralThreadsAtOnce) {
    OutputFolder folder;
    ASSERT_TRUE(folder.Open(In("many"), OutputFolder::Create::IfMissing));
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. The folder and the counter
        // are shared by reference and outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // The name is unique to thread and round, and is also the content, so bytes that
                // land in the wrong file are noticed.
                const std::string name = std::to_string(t) + "-" + std::to_string(i);
                OutputFile out;
                if (!(out.Create(folder, name) && out.Write(name) && out.Close())) ++failed;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0);
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(In("many"))) {
        const std::string name = e.path().filename().string();
        const std::vector<uint8_t> bytes = ReadFile(e.path().string());
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), name);
        ++files;
    }
    // 4 threads times 50 files; a temporary left behind would raise the count.
    EXPECT_EQ(files, 200u);
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
