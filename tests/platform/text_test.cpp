// 8-bit text: host text passes through; instrument bytes always come out as valid UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace Corvane::Lumera {
namespace {

struct TextCase {
    const char* name;
    std::string bytes;     // as the instrument sends them
    std::size_t size;      // the field size handed over
    std::string expected;  // UTF-8
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class AnsiToHostCases : public ::testing::TestWithParam<TextCase> {};

TEST_P(AnsiToHostCases, Decodes) {
    const TextCase& c = GetParam();
    EXPECT_EQ(AnsiToHost(c.bytes.data(), c.size), c.expected);
}

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnsiToHostCases,
    ::testing::Values(
        TextCase{"Ascii", "LMR-100", 7, "LMR-100"},
        TextCase{"StopsAtTheFirstNul", std::string("FW\0junk", 7), 7, "FW"},
        TextCase{"AFullFieldWithoutNulKeepsAllItsBytes", "ABCDEFGHIJKLxyz", 12, "ABCDEFGHIJKL"},
        TextCase{"ZeroSize", "abc", 0, ""},
        TextCase{"ValidUtf8PassesUnchanged",
                 "Motor n\xC2\xBA" "1 \xE2\x82\xAC \xF0\x9F\x98\x80", 19,
                 "Motor n\xC2\xBA" "1 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        TextCase{"Latin1RangeOf1252", "Caf\xE9 Nu\xF1" "ez", 10, "Caf\xC3\xA9 Nu\xC3\xB1" "ez"},
        TextCase{"The1252Punctuation", Bytes({0x80, 0x85, 0x93, 0x94, 0x99, 0x9F}), 6,
                 "\xE2\x82\xAC\xE2\x80\xA6\xE2\x80\x9C\xE2\x80\x9D\xE2\x84\xA2\xC5\xB8"},
        TextCase{"TheFiveUndefinedBytes", Bytes({0x81, 0x8D, 0x8F, 0x90, 0x9D}), 5,
                 "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        TextCase{"NoBreakSpaceAndY", Bytes({0xA0, 0xFF}), 2, "\xC2\xA0\xC3\xBF"},
        // A sequence cut short by the end of the field is not UTF-8: each byte is 1252.
        TextCase{"SequenceCutByTheField", "ab\xE2\x82\xAC", 4, "ab\xC3\xA2\xE2\x80\x9A"},
        TextCase{"SequenceCutByANul", std::string("\xC3\0", 2), 2, "\xC3\x83"},
        TextCase{"LeadByteFollowedByText", "\xE9t\xE9", 3, "\xC3\xA9t\xC3\xA9"},
        TextCase{"OverlongForm", "\xC0\xAF", 2, "\xC3\x80\xC2\xAF"},
        TextCase{"EncodedSurrogate", "\xED\xA0\x80", 3, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        TextCase{"BeyondTheLastCodePoint", "\xF4\x90\x80\x80", 4,
                 "\xC3\xB4\xEF\xBF\xBD\xE2\x82\xAC\xE2\x82\xAC"},
        TextCase{"LoneContinuationByte", "a\xA9", 2, "a\xC2\xA9"}),
    [](const ::testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

TEST(AnsiToHost, ANullPointerGivesEmptyText) { EXPECT_EQ(AnsiToHost(nullptr, 12), ""); }

TEST(HostToAnsi, HostTextPassesUnchanged) {
    for (const std::string& text : {std::string(""), std::string("Ruta 1"),
                                    std::string("/tmp/ruta \xC3\xB1" "and\xC3\xBA.lrf"),
                                    std::string("\xFF not UTF-8 stays as it is")})
        EXPECT_EQ(HostToAnsi(text), text);
}

}  // namespace
}  // namespace Corvane::Lumera
