// What lmr takes from outside, run as the built program: --wait and --date values it must refuse,
// and names from the instrument, from files and from the file system that must reach neither the
// terminal nor a listing raw.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lumera/files/route_file_reader.h"
#include "readers/recorded_files.h"
#include "run_lmr.h"
#include "simulator.h"
#include "support/text_files.h"

namespace Corvane::Lumera::Testing {
namespace {

namespace fs = std::filesystem;

// The first control byte a terminal would act on (C0 other than a line feed, DEL, or a C1
// control in UTF-8), or "" when there is none.
std::string RawControl(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b < 0x20 && b != '\n') || b == 0x7F) return "byte " + std::to_string(b) + " at " + std::to_string(i);
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            return "C1 control at " + std::to_string(i);
        }
    }
    return "";
}

// The process's time zone for the lmr it starts, put back afterwards.
class ZoneFor {
public:
    explicit ZoneFor(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
        ::setenv("TZ", zone, 1);
    }
    ~ZoneFor() { had_ ? ::setenv("TZ", saved_.c_str(), 1) : ::unsetenv("TZ"); }
    ZoneFor(const ZoneFor&) = delete;
    ZoneFor& operator=(const ZoneFor&) = delete;

private:
    std::string saved_;
    bool had_ = false;
};

// NaN, infinities, negatives, zero and waits past a day are refused before anything starts, with
// a message about --wait rather than a failed connection.
TEST(LmrInput, WaitWantsASaneNumberOfSeconds) {
    for (const char* wait : {"nan", "inf", "-inf", "-1", "0", "9.3e9", "86400.5", "five"}) {
        const LmrRun run = RunLmr({"--sim", "--wait", wait, "status"});
        EXPECT_EQ(run.status, 2) << wait;  // a usage error
        EXPECT_TRUE(Has(run.err, "--wait")) << wait << ": " << run.err;
        EXPECT_FALSE(Has(run.err, "no instrument answered")) << wait << ": " << run.err;
        EXPECT_EQ(run.out, "") << wait;
    }
    for (const char* wait : {"0.5", "86400"}) {
        const LmrRun run = RunLmr({"--sim", "--wait", wait, "status"});
        EXPECT_EQ(run.status, 0) << wait << ": " << run.err;
    }
}

// A --date the upload's files cannot hold is refused before anything is made or connected: the
// route upload file holds instrument seconds 1 to 2^32 - 1 (0 marks "not measured"); the
// recorder upload's ODM files end at 2106-02-07 06:28:15 UTC. The date is local time.
TEST(LmrInput, DatesTheFilesCannotHoldAreRefused) {
    struct Case {
        const char* zone;
        const char* command;
        const char* date;
    };
    const Case cases[] = {
        {"UTC", "recorder-upload", "1999-12-31 23:59:59"},
        {"UTC", "recorder-upload", "2106-02-07 06:28:16"},
        {"UTC", "recorder-upload", "2200-01-01 00:00:00"},
        {"UTC", "route-upload", "2000-01-01 00:00:00"},
        {"UTC", "route-upload", "2136-02-07 06:28:16"},
        {"UTC", "route-roundtrip", "2200-01-01 00:00:00"},
        {"UTC", "route-roundtrip", "1970-01-01 00:00:00"},
        {"UTC-1", "recorder-upload", "2000-01-01 00:59:59"},  // 1999-12-31 23:59:59 UTC
        {"UTC+1", "recorder-upload", "2106-02-07 05:28:16"},  // 06:28:16 UTC
    };
    for (const Case& c : cases) {
        const TempDir dir;
        const std::string target = dir / "out";
        const ZoneFor zone(c.zone);
        const LmrRun run = RunLmr({"--sim", c.command, target, "--date", c.date});
        EXPECT_EQ(run.status, 2) << c.command << " " << c.date << ": " << run.out << run.err;
        EXPECT_TRUE(Has(run.err, "cannot be stored")) << c.command << " " << c.date << ": " << run.err;
        EXPECT_FALSE(fs::exists(target)) << c.command << " " << c.date;
    }
    {
        const ZoneFor zone("UTC");
        const LmrRun run = RunLmr({"--sim", "recorder-upload", "/nowhere", "--date", "2106-02-07 06:28:16"});
        EXPECT_TRUE(Has(run.err, "from 2000-01-01 00:00:00 to 2106-02-07 06:28:15 UTC")) << run.err;
    }
}

// The last second each file holds is taken and stored as it is: the route upload's measured
// dates carry exactly the clock's last value, with the time zone applied.
TEST(LmrInput, TheLastStorableDatesAreStampedExactly) {
    const TempDir dir;
    {
        const ZoneFor zone("UTC-1");  // one hour ahead of UTC
        const LmrRun run = RunLmr({"--sim", "route-roundtrip", dir / "route", "--clock-off", "--date",
                                   "2136-02-07 07:28:15"});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
    }
    const auto upload = ReadRouteUpload(dir / "route/sample-route.lrm");
    ASSERT_TRUE(upload) << upload.error().Message();
    ASSERT_FALSE(upload.value().analyses.empty());
    std::size_t measured = 0;
    for (const PointRecord& point : upload.value().tables.points) {
        const uint32_t date = point.date;  // 0: not measured
        if (date != 0) ++measured;
        EXPECT_TRUE(date == 0 || date == UINT32_MAX) << date;
    }
    EXPECT_GT(measured, 0u);
    for (const RouteUploadAnalysis& analysis : upload.value().analyses) {
        const uint32_t date = analysis.record.date;
        EXPECT_EQ(date, UINT32_MAX);
    }
    const ZoneFor zone("UTC");
    const LmrRun run = RunLmr({"--sim", "recorder-upload", dir / "recorder", "--date", "2106-02-07 06:28:15"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// An instrument whose identity names hold ESC sequences (retitle, clear the screen) and a C1
// control sequence introducer: `lmr status` shows them escaped.
TEST(LmrInput, StatusShowsTheIdentityEscaped) {
    Sim::Simulator sim;
    SlaveID id = sim.Identity();
    const char hardware[12] = "\x1b]0;X\x07\x1b[2J";
    const char firmware[12] = "FW\xc2\x9b" "2J";
    std::copy(std::begin(hardware), std::end(hardware), id.hardwareName);
    std::copy(std::begin(firmware), std::end(firmware), id.firmwareName);
    sim.SetIdentity(id);
    sim.Start();
    const LmrRun run = RunLmr({"--device", sim.DevicePath(), "--wait", "20", "status"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(RawControl(run.out), "") << run.out;
    EXPECT_TRUE(Has(run.out, "instrument      \\x1b]0;X\\x07\\x1b[2J, hardware version")) << run.out;
    EXPECT_TRUE(Has(run.out, "firmware        FW\\u009b2J, version")) << run.out;
}

// File names with a line feed, ESC sequences and bytes that are not UTF-8, and a point name
// inside a file with an ESC sequence: every listing, summary, page and error shows them escaped;
// the JSON keeps each name's bytes.
class HostileNames : public WriterTest {};

TEST_F(HostileNames, AreShownEscapedAndKeptExactlyInJson) {
    const std::string root = m_Dir.path().string();
    const std::string trend = WriteRecorded(Recorded::Trend);
    std::string bytes = Text(trend);
    const std::size_t name = bytes.find("CANAL 1");
    ASSERT_NE(name, std::string::npos);
    bytes.replace(name, 4, "\x1b[2J");  // the point name "\x1b[2JL 1"
    Put(trend, bytes);
    const std::string odm = root + "/T\x1b[2J\xff.ODM";  // a good file under a hostile name
    fs::copy_file(WriteRecorded(Recorded::Ods), odm);
    Put(root + "/x.DSF\nOK   forged.DSF", "DSF");  // a bad file forging an OK line

    const LmrRun verify = RunLmr({"verify", root});
    EXPECT_EQ(verify.status, 1);
    EXPECT_EQ(RawControl(verify.out + verify.err), "") << verify.out;
    EXPECT_FALSE(Has(verify.out, "\nOK   forged.DSF")) << verify.out;
    EXPECT_TRUE(Has(verify.out, "BAD  " + root + "/x.DSF\\x0aOK   forged.DSF")) << verify.out;
    EXPECT_TRUE(Has(verify.out, "OK   " + root + "/T\\x1b[2J\\xff.ODM\n")) << verify.out;

    const LmrRun inspect = RunLmr({"inspect", trend, odm});
    EXPECT_EQ(inspect.status, 0) << inspect.err;
    EXPECT_EQ(RawControl(inspect.out), "") << inspect.out;
    EXPECT_TRUE(Has(inspect.out, "\n" + root + "/T\\x1b[2J\\xff.ODM\n")) << inspect.out;
    EXPECT_TRUE(Has(inspect.out, "points: \\x1b[2JL 1, CANAL 2")) << inspect.out;

    const LmrRun json = RunLmr({"inspect", "--json", trend, odm});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(RawControl(json.out), "") << json.out;
    EXPECT_TRUE(Has(json.out, "\"path\": \"" + root + "/T\\u001b[2J\\udcff.ODM\"")) << json.out;
    EXPECT_TRUE(Has(json.out, "\"\\u001b[2JL 1\"")) << json.out;

    const LmrRun missing = RunLmr({"export", root + "/gone\x1b[2J.DSF"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(RawControl(missing.err), "") << missing.err;
    EXPECT_TRUE(Has(missing.err, "gone\\x1b[2J.DSF")) << missing.err;

    const LmrRun parse = RunLmr({"route-download", root + "/gone\x1b[2J.lrf"});  // refused by the parser
    EXPECT_NE(parse.status, 0);
    EXPECT_EQ(RawControl(parse.err), "") << parse.err;
    EXPECT_TRUE(Has(parse.err, "gone\\x1b[2J.lrf")) << parse.err;

    const LmrRun report = RunLmr({"report", root, "-o", root + "/page\x1b[2J.html"});
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(RawControl(report.out + report.err), "") << report.out;
    const std::string html = Text(root + "/page\x1b[2J.html");
    EXPECT_EQ(RawControl(html), "");
    EXPECT_TRUE(Has(html, "T\\x1b[2J\\xff.ODM")) << html;
    EXPECT_TRUE(Has(html, "\\x1b[2JL 1")) << html;
}

// The upload manifest keeps a name that is not UTF-8 as JSON does (\udcNN), and verify reads it
// back to the very bytes: a file whose name holds the byte 0xff matches its manifest entry.
TEST(LmrInput, TheManifestReadsBackNamesThatAreNotUtf8) {
    const TempDir dir;
    const std::string up = dir / "up";
    const LmrRun upload = RunLmr({"--sim", "recorder-upload", up});
    ASSERT_EQ(upload.status, 0) << upload.out << upload.err;
    std::string manifest = Text(up + "/upload.json");
    const std::string entry = "\"path\": \"Trend.DSF\"";
    const std::size_t at = manifest.find(entry);
    ASSERT_NE(at, std::string::npos) << manifest;
    manifest.replace(at, entry.size(), "\"path\": \"Trend\\udcff.DSF\"");
    Put(up + "/upload.json", manifest);
    fs::rename(up + "/Trend.DSF", up + "/Trend\xff.DSF");
    const LmrRun verify = RunLmr({"verify", up});
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_TRUE(Has(verify.out, "OK   " + up + "/upload.json (")) << verify.out;
    EXPECT_TRUE(Has(verify.out, "OK   " + up + "/Trend\\xff.DSF")) << verify.out;
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
