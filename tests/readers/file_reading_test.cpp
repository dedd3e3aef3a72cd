// Reading files from disk: whole, bounded, every failure named; and the cursor the parsers use.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "readers/byte_cursor.h"
#include "lumera/files/dsf_reader.h"
#include "readers/whole_file_reader.h"
#include "support/system_words.h"
#include "support/temp_dir.h"

namespace Corvane::Lumera::Testing {
namespace {

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(WholeFile, FailuresNameTheFileWithoutAnOffset) {
    TempDir dir;
    const auto missing = ReadWholeFile(dir / "missing.DSF");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().Message(),
              dir / "missing.DSF" + ": cannot open: " + NoSuchFileWords());

    const auto folder = ReadWholeFile(dir.path().string());
    ASSERT_FALSE(folder.ok());
    EXPECT_NE(folder.error().Message().find("not a regular file"), std::string::npos);
}

TEST(WholeFile, AFileAboveTheLimitIsRefusedUnread) {
    TempDir dir;
    Write(dir / "big", std::string(11, 'x'));
    EXPECT_TRUE(ReadWholeFile(dir / "big", 11).ok());
    const auto big = ReadWholeFile(dir / "big", 10);
    ASSERT_FALSE(big.ok());
    EXPECT_NE(big.error().reason.find("11 bytes, more than the 10 bytes"), std::string::npos) << big.error().reason;
}

TEST(WholeFile, ParseErrorsCarryThePath) {
    TempDir dir;
    Write(dir / "Trend.DSF", "DSF");
    const auto result = ReadDsf(dir / "Trend.DSF");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().Message(), dir / "Trend.DSF" + ": offset 0: file header cut short (3 of 14 bytes)");
}

TEST(ByteCursor, AShortReadTakesNothingAndEveryLaterReadFails) {
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
    ByteCursor in(bytes.data(), bytes.size(), 100);
    EXPECT_EQ(in.Read<uint16_t>(), 0x0201);
    EXPECT_EQ(in.Offset(), 102u);
    EXPECT_EQ(in.Read<uint32_t>(), 0u);  // 3 bytes left: nothing taken
    EXPECT_TRUE(in.Overflow());
    EXPECT_EQ(in.Remaining(), 3u);
    EXPECT_EQ(in.Read<uint8_t>(), 0);  // sticky
    EXPECT_EQ(in.Take(1), nullptr);

    ByteCursor fresh(bytes.data(), bytes.size(), 100);
    fresh.Skip(1);
    ByteCursor part = fresh.Sub(3);
    EXPECT_EQ(part.Offset(), 101u);
    EXPECT_EQ(part.Read<uint8_t>(), 2);
    EXPECT_EQ(fresh.Offset(), 104u);
    EXPECT_TRUE(fresh.Sub(2).Overflow());
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
