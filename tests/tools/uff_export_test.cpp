// lmr export --format uff / uff58b, run as the built program on files the real writers made and
// read back with the tests' own dataset 58 reader.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "lumera/files/dsf_reader.h"
#include "lumera/files/odm_reader.h"
#include "readers/recorded_files.h"
#include "readers/route_bytes.h"
#include "run_lmr.h"
#include "service/default_service.h"
#include "uff58_reader.h"

namespace Corvane::Lumera::Testing {
namespace {

namespace fs = std::filesystem;

// Opens in binary mode because a uff58b export holds raw doubles, whose bytes must arrive
// untranslated. A file that cannot be opened gives an empty string, so the failure shows in the
// caller's checks on the content.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool SameFloat(double read, float expected) {
    const auto f = static_cast<float>(read);
    return std::memcmp(&f, &expected, sizeof f) == 0;
}

// What a record should hold: function type, response node and direction, the abscissa's type,
// start and step, the ordinate's type and units label, and the values.
struct Expected {
    int function;
    int node;
    int direction;
    int abscissaType;
    double start;
    double step;
    int ordinateType;
    std::string units;
    std::vector<float> values;
};

// Calls f with 0 to n - 1 in order and finishes before returning, so callers may pass lambdas that
// capture locals by reference. With n of zero the result is empty.
std::vector<float> Floats(std::size_t n, const std::function<float(std::size_t)>& f) {
    std::vector<float> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(f(i));
    return out;
}

// The records each kind of file should give, from the library's reader.
std::vector<Expected> ExpectedRecords(const std::string& path) {
    std::vector<Expected> out;
    // The length test comes first because size() - 4 would wrap around on a shorter path. The
    // match is case-sensitive, and any other name is read as a DSF file.
    if (path.size() > 4 && path.substr(path.size() - 4) == ".ODM") {
        const auto odm = ReadOdm(path);
        EXPECT_TRUE(odm.ok());
        const auto& m = odm.value().measurements;
        // Each ODM column becomes a record of its own over a plain index that starts at 1 and
        // steps by 1. The generic parameter lets four different getters share the one lambda.
        const auto column = [&](auto get) {
            return Expected{0, 0, 0, 0, 1.0, 1.0, 1, "NONE", Floats(m.size(), [&](std::size_t i) { return get(m[i]); })};
        };
        out.push_back(column([](const OdmMeasurement& v) { return static_cast<float>(v.number); }));
        out.push_back(column([](const OdmMeasurement& v) { return static_cast<float>(v.code); }));
        // Braces instead of a cast: float{...} does not compile if the member would have to be
        // narrowed, so this comparison cannot lose digits unnoticed.
        out.push_back(column([](const OdmMeasurement& v) { return float{v.value1}; }));
        out.push_back(column([](const OdmMeasurement& v) { return float{v.value2}; }));
        return out;
    }
    const auto dsf = ReadDsf(path);
    EXPECT_TRUE(dsf.ok()) << path;
    const DsfData& d = dsf.value();
    if (const auto* s = std::get_if<DsfSpectrum>(&d.content)) {
        // The values include both ends of the span, so n values have n - 1 steps between them: a
        // span of 100 over 5 values gives 25. At least two values are needed for a finite step.
        out.push_back({12, 12, 2, 18, 0.0, double{s->span} / double(s->values.size() - 1), 11,
                       "VEL", s->values});
    } else if (const auto* w = std::get_if<DsfWaveform>(&d.content)) {
        out.push_back({1, 12, 2, 17, 0.0, 1.0 / double{w->sampleRate}, 11, "VEL", w->values});
    } else if (const auto* o = std::get_if<DsfOrbit>(&d.content)) {
        // An orbit gives three records in a fixed order. The two channels share node and time
        // step; the trigger times are ordinates in seconds over a plain index 1, 2, 3, since they
        // are not evenly spaced samples.
        const double dt = 1.0 / double{o->sampleRate};
        out.push_back({1, o->sensors.number, 0, 17, 0.0, dt, 11, "VEL", o->channel1});
        out.push_back({1, o->sensors.number, 0, 17, 0.0, dt, 11, "VEL", o->channel2});
        out.push_back({0, o->sensors.number, 0, 0, 1.0, 1.0, 17, "s", o->triggerTimes});
    } else if (const auto* t = std::get_if<DsfTrend>(&d.content)) {
        for (const DsfCurve& c : t->curves) {
            const int8_t v = c.variable;
            // The curve's variable picks the ordinate type: 1 gives 12, 2 gives 11, 3 gives 8, and
            // every other value falls back to 1.
            const int type = v == 1 ? 12 : v == 2 ? 11 : v == 3 ? 8 : 1;
            // c.point is an index into the trend's points, while the record's node is the number
            // stored in that point; the two need not be equal.
            out.push_back({1, t->points[c.point].number, 0, 17, 0.0, double{c.interval}, type,
                           DsfVariableName(v), c.values});
        }
    } else if (const auto* x = std::get_if<DsfVector>(&d.content)) {
        const auto& v = x->samples;
        const double dt = double{x->interval};
        const int n = x->point.number;
        // A vector file gives four records of equal length: value1, value2, value3, then the valid
        // flag as 1 or 0. HardFloatsReadBackExactly relies on this order when it indexes records 0
        // to 2.
        out.push_back({1, n, 0, 17, 0.0, dt, 1, "NONE", Floats(v.size(), [&](std::size_t i) { return float{v[i].value1}; })});
        out.push_back({1, n, 0, 17, 0.0, dt, 1, "NONE", Floats(v.size(), [&](std::size_t i) { return float{v[i].value2}; })});
        out.push_back({1, n, 0, 17, 0.0, dt, 1, "NONE", Floats(v.size(), [&](std::size_t i) { return float{v[i].value3}; })});
        out.push_back({1, n, 0, 17, 0.0, dt, 1, "NONE",
                       Floats(v.size(), [&](std::size_t i) { return v[i].valid ? 1.0f : 0.0f; })});
    }
    return out;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
// function that returns one. After a failure the caller still gets whatever records were read, so
// it must check the count before indexing.
std::vector<Uff58Record> Export(const std::string& path, const char* format, const std::string& out) {
    const LmrRun run = RunLmr({"export", path, "--format", format, "-o", out});
    EXPECT_EQ(run.status, 0) << run.err;
    Uff58Reader reader(ReadText(out));
    std::vector<Uff58Record> records;
    EXPECT_TRUE(reader.ReadAll(records)) << path << " as " << format << ": " << reader.Error();
    return records;
}

// Adds nothing to WriterTest but a suite name of its own.
class UffExport : public WriterTest {};

// Every kind, in both forms: the records the kind prescribes, each header field in its place and
// every value the same float, bit for bit (in 58b the same double).
TEST_F(UffExport, EveryKindRoundTripsExactly) {
    for (Recorded kind : {Recorded::Spectrum, Recorded::Waveform, Recorded::Orbit, Recorded::Trend, Recorded::Vector,
                          Recorded::Ods}) {
        const std::string path = WriteRecorded(kind);
        const std::vector<Expected> expected = ExpectedRecords(path);
        for (const char* format : {"uff", "uff58b"}) {
            SCOPED_TRACE(std::string(RecordedName(kind)) + " as " + format);
            const std::vector<Uff58Record> records = Export(path, format, In("out.unv"));
            // Must stop the test on a mismatch, because the loop below indexes expected by the
            // number of records read.
            ASSERT_EQ(records.size(), expected.size());
            for (std::size_t k = 0; k < records.size(); ++k) {
                const Uff58Record& r = records[k];
                const Expected& e = expected[k];
                EXPECT_EQ(r.binary, std::string(format) == "uff58b");
                EXPECT_EQ(r.functionType, e.function) << k;
                // Function IDs count the records of one export from 1, so the fourth column of an
                // ODM file has ID 4.
                EXPECT_EQ(r.functionId, static_cast<int>(k + 1));
                EXPECT_EQ(r.node, e.node) << k;
                EXPECT_EQ(r.direction, e.direction) << k;
                EXPECT_EQ(r.axis[0].type, e.abscissaType) << k;
                EXPECT_EQ(r.start, e.start) << k;
                // The ASCII header carries the step with seven significant digits, as in
                // 2.500000E+01, which rounds by at most 5e-7 of the value. The start is 0 or 1 in
                // these records and prints exactly, so it is compared without tolerance.
                EXPECT_NEAR(r.step, e.step, 1e-6 * e.step) << k;
                EXPECT_EQ(r.axis[1].type, e.ordinateType) << k;
                EXPECT_EQ(r.axis[1].units, e.units) << k;
                EXPECT_EQ(r.id[1], fs::path(path).filename().string());
                EXPECT_EQ(r.id[2], "29-Feb-24 13:45:07  2024-02-29 13:45:07 UTC");
                ASSERT_EQ(r.values.size(), e.values.size()) << k;
                for (std::size_t i = 0; i < r.values.size(); ++i) {
                    EXPECT_TRUE(SameFloat(r.values[i], e.values[i])) << k << "." << i << ": " << r.values[i];
                    // Only the binary form can be held to the same double, since widening a float
                    // is exact. In ASCII, 0.1f is printed as 1.000000014901E-01, a slightly
                    // different double that still narrows to the same float.
                    if (r.binary) {
                        EXPECT_EQ(r.values[i], static_cast<double>(e.values[i]));
                    }
                }
            }
        }
    }
}

// The floats that are hardest to print still read back bit for bit from the ASCII form.
TEST_F(UffExport, HardFloatsReadBackExactly) {
    FillRegister();
    // Among these are the smallest denormal (1e-45f), both ends of the normal range, negative
    // zero, the float next above 1 and infinity. 16777217 has no float of its own and is stored as
    // 16777216.
    const float tricky[] = {0.1f, 1e-45f, FLT_MIN, FLT_MAX, -0.0f, 1.0f / 3.0f, 16777217.0f, 123456.79f,
                            std::nextafter(1.0f, 2.0f), -FLT_MAX, std::numeric_limits<float>::infinity(), 2.5e-38f};
    constexpr std::size_t n = sizeof tricky / sizeof tricky[0];
    Recorder().m_RegSts.count = n;
    for (std::size_t r = 0; r < n; ++r) {
        // Index 1 matches the argument of LmrWriteVector below, whose output is then read from
        // Bode2.DSF.
        strDynVector& v = Recorder().m_RegBuffer[r].vector[1];
        v.status = 0;
        v.value1 = tricky[r];
        v.value2 = -tricky[r];
        // Reversed, so that the third column differs from the first and an export that mixed them
        // up would fail: row 0 holds 0.1f in value1 and 2.5e-38f in value3.
        v.value3 = tricky[n - 1 - r];
    }
    ASSERT_TRUE(LmrWriteVector(DefaultJobContext(), 1));
    const std::vector<Uff58Record> records = Export(In("Bode2.DSF"), "uff", In("bode.unv"));
    ASSERT_EQ(records.size(), 4u);
    for (std::size_t r = 0; r < n; ++r) {
        EXPECT_TRUE(SameFloat(records[0].values[r], tricky[r])) << records[0].values[r];
        EXPECT_TRUE(SameFloat(records[1].values[r], -tricky[r])) << records[1].values[r];
        EXPECT_TRUE(SameFloat(records[2].values[r], tricky[n - 1 - r])) << records[2].values[r];
    }
}

// A spectrum of five values, every column of every line as the layout places it: the ID lines
// padded to 80, the DOF line's fields at their widths, the data form (real double, even), the
// axis lines, four values a line in E20.12.
TEST_F(UffExport, SpectrumFixtureColumnByColumn) {
    Bytes esp;
    esp.text("DSF", 4).u16(100).text("ESP", 4).i32(3);
    // A block's length must equal the bytes appended after it. Here 1 + 60 + three floats of 4 + a
    // count of 4 make 77, and the five values add 20. PNT is 50 + 2 + 1 = 53, and FCH is six
    // 16-bit fields, 12.
    esp.block("MED", 77 + 5 * 4).u8(1).zeros(60).f32(100.0f).f32(1.0f).f32(1480.0f).i32(5);
    for (const float v : {0.5f, -0.25f, 1e-45f, 3.0e38f, 0.1f}) esp.f32(v);
    esp.block("PNT", 53).text("Motor DE", 50).u16(42).u8('A');
    // The time is stored from seconds up to the year: 7, 45, 13, 29, 2, 2024 reads as 13:45:07 on
    // 29 February 2024.
    esp.block("FCH", 12).u16(7).u16(45).u16(13).u16(29).u16(2).u16(2024);
    const std::string path = In("fixture.DSF");
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before lmr opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(esp.data().data()), static_cast<std::streamsize>(esp.size()));
    // Without -o the export goes to standard output, which is compared below.
    const LmrRun run = RunLmr({"export", path, "--format", "uff"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Takes at most 80 characters; a longer text would make the unsigned subtraction wrap.
    const auto pad = [](std::string s) { return s + std::string(80 - s.size(), ' '); };
    const std::vector<std::string> expected = {
        "    -1",
        "    58",
        pad("Spectrum, analysis 3, point 42 A, ACL"),
        pad("fixture.DSF"),
        pad("29-Feb-24 13:45:07  2024-02-29 13:45:07 UTC"),
        pad("speed 1480 rpm, span 100 Hz, 5 lines"),
        pad("NONE"),
        //   1    5        15   20        30 31        41        51  55 56        66        76  80
        "   12         1    1         0 Motor DE          42   3 NONE               0   0",
        "         4         5         1 0.000000E+00 2.500000E+01 0.000000E+00",
        "        18    0    0    0 Frequency            Hz                  ",
        "        12    0    0    0 Acceleration         ACL                 ",
        "         0    0    0    0 NONE                 NONE                ",
        "         0    0    0    0 NONE                 NONE                ",
        "  5.000000000000E-01 -2.500000000000E-01  1.401298464325E-45  3.000000005498E+38",
        "  1.000000014901E-01",
        "    -1",
    };
    std::istringstream in(run.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), expected.size()) << run.out;
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;

    // The binary form: the same lines with the 58b header, then 40 bytes of little-endian doubles.
    const LmrRun binary = RunLmr({"export", path, "--format", "uff58b", "-o", In("fixture.unv")});
    ASSERT_EQ(binary.status, 0) << binary.err;
    const std::string bytes = ReadText(In("fixture.unv"));
    // The header's 11 is the number of text lines that follow before the data, and 40 is the
    // data's size in bytes, five doubles of 8.
    const std::string header = "    -1\n    58b     1     2          11          40     0     0           0           0\n";
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    std::string ascii;
    // Entries 2 to 12 are the ID, DOF, data form and axis lines, the 11 that both forms share. The
    // values from entry 13 on are text only in the ASCII form.
    for (std::size_t i = 2; i < 13; ++i) ascii += expected[i] + "\n";
    EXPECT_EQ(bytes.substr(header.size(), ascii.size()), ascii);
    const std::size_t data = header.size() + ascii.size();
    // The 7 is the closing "    -1" with its newline, which follows the last double directly.
    // Checking the total first keeps the memcmp below inside the buffer.
    ASSERT_EQ(bytes.size(), data + 40 + 7);
    const unsigned char half[] = {0, 0, 0, 0, 0, 0, 0xE0, 0x3F};  // 0.5
    EXPECT_EQ(std::memcmp(bytes.data() + data, half, 8), 0);
    EXPECT_EQ(bytes.substr(data + 40), "    -1\n");
}

TEST_F(UffExport, RouteFilesHaveNoUffForm) {
    // Both UploadBytes() calls sit in one full expression, so even a temporary they return lives
    // until write has finished.
    std::ofstream(In("route.lrm"), std::ios::binary)
        .write(reinterpret_cast<const char*>(UploadBytes().data().data()),
               static_cast<std::streamsize>(UploadBytes().size()));
    const LmrRun run = RunLmr({"export", In("route.lrm"), "--format", "uff", "-o", In("route.unv")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("export it as CSV"), std::string::npos) << run.err;
    // A refused export must not leave an output file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(In("route.unv")));
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
