// lmr inspect, export and verify, run as the built program on files the real writers made.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "lumera/files/dsf_reader.h"
#include "readers/recorded_files.h"
#include "readers/route_bytes.h"
#include "run_lmr.h"
#include "service/default_service.h"
#include "support/system_words.h"
#include "support/text_files.h"

namespace Corvane::Lumera::Testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    return cells;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

class FileCommands : public WriterTest {
protected:
    // One file of every kind the recorder upload makes, in the folder tree it makes them in.
    std::vector<std::string> WriteAll() {
        std::vector<std::string> paths;
        for (Recorded r : {Recorded::Spectrum, Recorded::Waveform, Recorded::Orbit, Recorded::Trend, Recorded::Vector,
                           Recorded::Ods}) {
            paths.push_back(WriteRecorded(r));
        }
        return paths;
    }
};

TEST_F(FileCommands, InspectSummarisesEveryKind) {
    const std::vector<std::string> paths = WriteAll();
    const LmrRun run = RunLmr({"inspect", paths[0], paths[2], paths[3], paths[4], paths[5]});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* part : {"kind: ESP", "description: spectrum", "analysis: 7", "point: 12", "direction: V",
                             "quantity: VEL", "date: 2024-02-29 13:45:07", "values: 40", "frequency: from 0, to 97.5",
                             "kind: ORB", "triggers: 5", "kind: TRD", "points: CANAL 1, CANAL 2, TRIGGER",
                             "CANAL 2 COR: values 25, interval (s) 0.1", "kind: VCT", "valid: 19", "kind: ODM",
                             "title: Ensayo #3", "measurements: 3", "trailer: ok"}) {
        EXPECT_TRUE(Has(run.out, part)) << part << "\n" << run.out;
    }
}

TEST_F(FileCommands, InspectSummarisesRouteFilesWithTheirMeasuredCounts) {
    WriteBytes(In("route.lrm"), UploadBytes().data());
    Bytes route = TablesBytes("ArchivoLRF");
    route.i32(2).append(AnalysisBytes(0, 4, 0)).append(AnalysisBytes(1, 4, 5));
    WriteBytes(In("route.lrf"), route.data());
    const LmrRun run = RunLmr({"inspect", In("route.lrm"), In("route.lrf")});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* part : {"description: route upload file", "routes: 2", "machines: 1", "points: 3",
                             "points measured: 1", "points unmeasured: 2", "analyses uploaded: 2", "uploaded esp: 1",
                             "values: 3", "esp not uploaded: 4", "fdo not uploaded: 5", "points not measured: 2",
                             "description: route file", "analyses: 2", "analyses fdo: 1"}) {
        EXPECT_TRUE(Has(run.out, part)) << part << "\n" << run.out;
    }
}

// Text from the file and the path go into JSON escaped, and bad files become error entries.
TEST_F(FileCommands, InspectJsonEscapesTextAndReportsErrorsInPlace) {
    Bytes vct;
    vct.text("DSF", 4).u16(100).text("VCT", 4).i32(0);
    vct.block("MED", 71 + 13).u8(3).zeros(60).f32(0.1f).u16(1).i32(1).u8(0xFF).f32(0.1f).f32(-2.5f).f32(1e-45f);
    vct.block("PNT", 53).text("say \"hi\"\\\x01\xE9", 50).u16(2).u8(0);
    vct.block("FCH", 12).u16(7).u16(45).u16(13).u16(29).u16(2).u16(2024);
    const std::string odd = In("odd \"name\".DSF");
    WriteBytes(odd, vct.data());
    const LmrRun run = RunLmr({"inspect", "--json", odd, In("missing.DSF")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.out, "\"point\": \"say \\\"hi\\\"\\\\\\u0001\xC3\xA9\"")) << run.out;  // é from the 8-bit page
    EXPECT_TRUE(Has(run.out, "odd \\\"name\\\".DSF\"")) << run.out;
    EXPECT_TRUE(Has(run.out, "\"interval_s\": 0.1,")) << run.out;
    EXPECT_TRUE(Has(run.out, "\"min\": 1e-45")) << run.out;
    EXPECT_TRUE(Has(run.out, "\"reason\": \"cannot open: " + NoSuchFileWords() + "\"")) << run.out;
    EXPECT_EQ(run.out.front(), '[');
}

// Every float of the file, printed and parsed back, is the same float, bit for bit.
TEST_F(FileCommands, ExportedFloatsReadBackExactly) {
    FillRegister();
    const float tricky[] = {0.1f, 1e-45f, FLT_MIN, FLT_MAX, -0.0f, 1.0f / 3.0f, 16777216.0f, 123456.79f,
                            std::nextafter(1.0f, 2.0f), -FLT_MAX, std::numeric_limits<float>::infinity(), 2.5e-38f};
    constexpr std::size_t n = sizeof tricky / sizeof tricky[0];
    Recorder().m_RegSts.count = n;
    for (std::size_t r = 0; r < n; ++r) {
        strDynVector& v = Recorder().m_RegBuffer[r].vector[1];
        v.status = 0;
        v.value1 = tricky[r];
        v.value2 = -tricky[r];
        v.value3 = tricky[n - 1 - r];
    }
    ASSERT_TRUE(LmrWriteVector(DefaultJobContext(), 1));
    const LmrRun run = RunLmr({"export", In("Bode2.DSF"), "-o", In("bode.csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream csv(In("bode.csv"));
    std::stringstream text;
    text << csv.rdbuf();
    const std::vector<std::string> lines = Lines(text.str());
    ASSERT_EQ(lines.size(), n + 1);
    EXPECT_EQ(lines[0], "time_s,valid,value1,value2,value3");
    const auto same = [](const std::string& cell, float expected) {
        const float parsed = std::strtof(cell.c_str(), nullptr);
        return std::memcmp(&parsed, &expected, sizeof parsed) == 0;
    };
    for (std::size_t r = 0; r < n; ++r) {
        const std::vector<std::string> cells = Cells(lines[r + 1]);
        ASSERT_EQ(cells.size(), 5u) << lines[r + 1];
        EXPECT_TRUE(same(cells[0], static_cast<float>(static_cast<double>(r) * static_cast<double>(0.1f)))) << cells[0];
        EXPECT_EQ(cells[1], "1");
        EXPECT_TRUE(same(cells[2], tricky[r])) << cells[2];
        EXPECT_TRUE(same(cells[3], -tricky[r])) << cells[3];
        EXPECT_TRUE(same(cells[4], tricky[n - 1 - r])) << cells[4];
    }
}

TEST_F(FileCommands, ExportGivesEachKindItsPhysicalAxis) {
    const std::vector<std::string> paths = WriteAll();
    struct Expected {
        std::size_t file;
        const char* header;
        std::size_t rows;
    };
    for (const Expected& e : {Expected{0, "frequency_hz,value_VEL", kAnalysisValues},
                              Expected{1, "time_s,value_VEL", kAnalysisValues},
                              Expected{2, "time_s,channel1_VEL,channel2_VEL,trigger_time_s", kOrbitRecords},
                              Expected{3, "time_s,CANAL 1 ACL,CANAL 1 DES,CANAL 1 VECTOR1,CANAL 1 VECTOR2,CANAL 2 COR,"
                                          "CANAL 2 VECTOR1,CANAL 2 VECTOR2,TRIGGER", kRegisterRecords},
                              Expected{5, "number,code,value1,value2", kOdsMeasurements}}) {
        const LmrRun run = RunLmr({"export", paths[e.file]});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), e.rows + 1) << paths[e.file];
        EXPECT_EQ(lines[0], e.header);
    }

    // The spectrum's axis and values, against the reader.
    const auto spectrum = ReadDsf(paths[0]);
    ASSERT_TRUE(spectrum.ok());
    const auto& s = std::get<DsfSpectrum>(spectrum.value().content);
    const std::vector<std::string> lines = Lines(RunLmr({"export", paths[0]}).out);
    EXPECT_EQ(Cells(lines[4])[0], "7.5");  // value 3, 2.5 apart
    for (std::size_t i = 0; i < s.values.size(); ++i) {
        EXPECT_EQ(std::strtof(Cells(lines[i + 1])[1].c_str(), nullptr), s.values[i]) << i;
    }

    // The orbit's five trigger times fill the first five rows of their column.
    const std::vector<std::string> orbit = Lines(RunLmr({"export", paths[2]}).out);
    EXPECT_EQ(Cells(orbit[5]).size(), 4u);
    EXPECT_EQ(Cells(orbit[6]).back(), "");
}

// One row per value; table_index from the route file, matched in table order by kind and the
// route's own bytes: the records of kind 1, 2 and 0 before and between them do not match.
TEST_F(FileCommands, RouteUploadExportsOneRowPerValue) {
    WriteBytes(In("route.lrm"), UploadBytes().data());
    const std::string header = "analysis,table_index,kind,date,float_value,index,raw";
    const std::vector<std::string> rows = {"1,%,Esp,2024-02-29T13:45:07Z,0.5,0,-8388608",
                                           "1,%,Esp,2024-02-29T13:45:07Z,0.5,1,8388607",
                                           "2,%,Fdo,2024-02-29T13:45:07Z,0.5,0,-2"};
    const auto expect = [&](const std::string& out, const std::vector<std::string>& indices) {
        const std::vector<std::string> lines = Lines(out);
        ASSERT_EQ(lines.size(), rows.size() + 1) << out;
        EXPECT_EQ(lines[0], header);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            std::string row = rows[r];
            row.replace(row.find('%'), 1, indices[r]);
            EXPECT_EQ(lines[r + 1], row);
        }
    };
    LmrRun run = RunLmr({"export", In("route.lrm")});
    ASSERT_EQ(run.status, 0) << run.err;
    expect(run.out, {"", "", ""});

    Bytes route = TablesBytes("ArchivoLRF");
    route.i32(5);
    for (const int16_t kind : {int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0}, int16_t{1}}) {
        route.append(AnalysisBytes(kind, 9, 0));
    }
    WriteBytes(In("route.lrf"), route.data());  // beside the upload: taken without --route
    run = RunLmr({"export", In("route.lrm"), "-o", In("route.csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    std::ifstream csv(In("route.csv"));
    std::stringstream text;
    text << csv.rdbuf();
    expect(text.str(), {"2", "2", "4"});

    // A route file named that holds no such analyses is an error; one beside the upload only a warning.
    Bytes other = TablesBytes("ArchivoLRF");
    other.i32(1).append(AnalysisBytes(1, 9, 0));
    WriteBytes(In("other.lrf"), other.data());
    run = RunLmr({"export", In("route.lrm"), "--route", In("other.lrf")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.err, "1 of 2 uploaded analyses match no record")) << run.err;
    fs::rename(In("other.lrf"), In("route.lrf"));
    run = RunLmr({"export", In("route.lrm")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.err, "their table_index is left empty")) << run.err;
    expect(run.out, {"", "", "0"});
}

TEST_F(FileCommands, ExportRefusesWhatHasNoValuesAndWhatIsDamaged) {
    Bytes route = TablesBytes("ArchivoLRF");
    route.i32(1).append(AnalysisBytes(0, 4, 0));
    WriteBytes(In("route.lrf"), route.data());
    LmrRun run = RunLmr({"export", In("route.lrf")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.err, "a route file has no measured values")) << run.err;

    const std::string trend = WriteRecorded(Recorded::Trend);
    fs::resize_file(trend, 300);
    run = RunLmr({"export", trend, "-o", In("trend.csv")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.err, "Trend.DSF: offset 209: block CRV length 171 runs past the end of the file (300 bytes)"))
        << run.err;
    EXPECT_FALSE(fs::exists(In("trend.csv")));
}

// An upload folder with a cut file, an altered ODM file, an empty DSF and a stranger in it. The
// files are written here, not by an upload: they have no upload manifest to check.
TEST_F(FileCommands, VerifyFindsTheDamagedFilesOfAFolderTree) {
    const std::vector<std::string> paths = WriteAll();
    const LmrRun good = RunLmr({"verify", "--no-manifest", m_Dir.path().string()});
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_EQ(Lines(good.out).size(), paths.size());
    for (const std::string& line : Lines(good.out)) EXPECT_EQ(line.substr(0, 5), "OK   ") << line;

    fs::resize_file(paths[3], 300);  // Trend.DSF, cut in its first curve
    std::vector<uint8_t> odm = ReadFile(paths[5]);
    odm[90] ^= 0x40;  // a measurement value
    WriteBytes(paths[5], odm);
    WriteBytes(In("M03/empty.DSF"), {});
    WriteBytes(In("notes.txt"), {'h', 'i'});

    const LmrRun run = RunLmr({"verify", "--no-manifest", m_Dir.path().string(), In("nowhere")});
    EXPECT_EQ(run.status, 1);
    // verify names what it finds under the folder named with the system's separator after that
    // name (and '/' further down).
    const auto under = [&](const std::string& relative) {
        return (m_Dir.path() / "").string() + relative;
    };
    const std::vector<std::string> expected = {
        "OK   " + under("Bode2.DSF"),
        "BAD  " + under("Ensayo#3.ODM") + ": offset 115: trailer ",
        "OK   " + under("M03/P12/M03 P12 ORB VEL - 007.DSF"),
        "OK   " + under("M03/P12V/M03 P12V ESP VEL - 007.DSF"),
        "OK   " + under("M03/P12V/M03 P12V FDO VEL - 007.DSF"),
        "BAD  " + under("M03/empty.DSF") + ": offset 0: file header cut short (0 of 14 bytes)",
        "BAD  " + under("Trend.DSF") +
            ": offset 209: block CRV length 171 runs past the end of the file (300 bytes)",
        "SKIP " + under("notes.txt"),
        "BAD  " + In("nowhere") + ": no such file or folder",
    };
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), expected.size()) << run.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]) << lines[i];
    }
    EXPECT_TRUE(Has(run.err, "4 OK, 4 bad, 1 skipped")) << run.err;
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
