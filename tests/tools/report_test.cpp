// lmr report, run as the built program on upload folders the real writers made; the page is
// checked as text and then rendered in headless Chromium.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lumera/files/dsf_reader.h"
#include "lumera/files/odm_reader.h"
#include "platform/posix/fd_io.h"
#include "readers/recorded_files.h"
#include "readers/route_bytes.h"
#include "run_lmr.h"
#include "service/default_service.h"
#include "support/text_files.h"

extern char** environ;

namespace Corvane::Lumera::Testing {
namespace {

namespace fs = std::filesystem;

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The text of the page with its five character references read back.
std::string Unescape(std::string text) {
    const std::pair<const char*, const char*> refs[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [ref, c] : refs) {
        for (std::size_t at = text.find(ref); at != std::string::npos; at = text.find(ref, at + 1)) {
            text.replace(at, std::strlen(ref), c);
        }
    }
    return text;
}

// Every plot of the page: the text of each <svg class="plot"> element.
std::vector<std::string> Plots(const std::string& html) {
    std::vector<std::string> plots;
    for (std::size_t at = html.find("<svg class=\"plot\""); at != std::string::npos;
         at = html.find("<svg class=\"plot\"", at + 1)) {
        const std::size_t end = html.find("</svg>", at);
        if (end == std::string::npos) break;
        plots.push_back(html.substr(at, end + 6 - at));
    }
    return plots;
}

std::string PlotOfKind(const std::string& html, const std::string& kind) {
    for (const std::string& plot : Plots(html)) {
        if (Has(plot, "data-kind=\"" + kind + "\"")) return plot;
    }
    return {};
}

// The texts of one class of <text> element, in order ("tick" labels under an x axis have
// text-anchor="middle", those of a value axis "end").
std::vector<std::string> Texts(const std::string& svg, const std::string& attributes) {
    std::vector<std::string> texts;
    const std::string open = attributes + ">";
    for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
        const std::size_t from = at + open.size();
        texts.push_back(svg.substr(from, svg.find("</text>", from) - from));
    }
    return texts;
}

struct Polyline {
    std::string stroke;
    std::vector<std::pair<double, double>> points;
};

std::vector<Polyline> Polylines(const std::string& svg) {
    std::vector<Polyline> lines;
    for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) {
        const std::size_t end = svg.find("/>", at);
        const std::string element = svg.substr(at, end - at);
        Polyline line;
        const std::size_t stroke = element.find("stroke=\"") + 8;
        line.stroke = element.substr(stroke, element.find('"', stroke) - stroke);
        const std::size_t points = element.find("points=\"") + 8;
        std::istringstream in(element.substr(points, element.find('"', points) - points));
        for (std::string pair; in >> pair;) {
            const std::size_t comma = pair.find(',');
            line.points.emplace_back(std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1)));
        }
        lines.push_back(line);
    }
    return lines;
}

// Whether every byte sequence of the text is valid UTF-8.
bool ValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// The reader's message for a damaged file, as the table shows it (without the path).
template <class Parse>
std::string ReaderMessage(const std::string& bytes, Parse parse) {
    const auto result = parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_FALSE(result.ok());
    return result.ok() ? std::string() : result.error().Message();
}

// The titles the page gives the files the fixture writes.
const std::vector<std::string> kTitles = {
    "Spectrum · analysis 7 · machine 3 · point 12 V · VEL",
    "Waveform · analysis 7 · machine 3 · point 12 V · VEL",
    "Orbit · analysis 7 · machine 3 · point 12 · VEL",
    "Trend · CANAL 1, CANAL 2, TRIGGER",
    "Vector (Bode) · Canal 2",
    "ODS test · Ensayo #3",
};

class ReportTest : public WriterTest {
protected:
    // One file of every kind, a DSF file cut inside its first block and an ODM file that is
    // not one.
    void WriteUpload() {
        for (Recorded r : {Recorded::Spectrum, Recorded::Waveform, Recorded::Orbit, Recorded::Trend, Recorded::Vector,
                           Recorded::Ods}) {
            m_Written.push_back(WriteRecorded(r));
        }
        m_Cut = ReadText(m_Written[0]).substr(0, 60);
        WriteText(In("cut.DSF"), m_Cut);
        WriteText(In("Ensayo#9.ODM"), "not a test file");
    }

    std::string Report() { return ReadText(In("report.html")); }

    std::vector<std::string> m_Written;
    std::string m_Cut;
};

TEST_F(ReportTest, TableListsEveryFileAndEachReadableFileHasItsPlot) {
    WriteUpload();
    WriteText(In("notes.txt"), "not an upload file");
    const LmrRun run = RunLmr({"report", m_Dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, In("report.html") + ": 8 files, 6 plots, 2 BAD\n");
    const std::string html = Report();
    EXPECT_TRUE(Has(html, "<title>Recorder upload report: ")) << html.substr(0, 400);
    EXPECT_TRUE(Has(html, "<h1>Recorder upload report</h1>"));

    const auto plots = Plots(html);
    ASSERT_EQ(plots.size(), 6u);
    for (const std::string& title : kTitles) {
        EXPECT_EQ(Count(html, "<title>" + title + "</title>"), 1u) << title;
    }
    std::vector<std::string> kinds;
    for (const std::string& plot : plots) kinds.push_back(plot.substr(plot.find("data-kind=\"") + 11, 4));
    EXPECT_EQ(kinds, (std::vector<std::string>{"orbi", "spec", "wave", "vect", "ods\"", "tren"}))
        << "folders first, then the files of the upload folder by name";

    // The table: eight rows, the two damaged files BAD with the readers' own messages.
    EXPECT_EQ(Count(html, "<tr class=\"ok\">"), 6u);
    EXPECT_EQ(Count(html, "<tr class=\"bad fault\">"), 2u);
    const std::string text = Unescape(html);
    EXPECT_TRUE(Has(text, ReaderMessage(m_Cut, ParseDsf))) << ReaderMessage(m_Cut, ParseDsf);
    EXPECT_TRUE(Has(text, ReaderMessage(std::string("not a test file"), ParseOdm)));
    EXPECT_FALSE(Has(html, "notes.txt"));
    EXPECT_TRUE(Has(html, "<td class=\"date\">2024-02-29 13:45:07</td>"));
    EXPECT_TRUE(Has(html, "<td>30 records, 5 triggers</td>"));

    // Self-contained: nothing to fetch, nothing to run.
    for (const char* outside : {"<script", "http:", "https:", "src=", "url(", "<link", "@import"}) {
        EXPECT_FALSE(Has(html, outside)) << outside;
    }

    // Nice ticks: the spectrum's 40 lines 2.5 Hz apart end at 97.5 Hz.
    EXPECT_EQ(Texts(PlotOfKind(html, "spectrum"), "text-anchor=\"middle\" class=\"tick\""),
              (std::vector<std::string>{"0", "10", "20", "30", "40", "50", "60", "70", "80", "90"}));
    EXPECT_TRUE(Has(PlotOfKind(html, "spectrum"), "Frequency (Hz)"));
    EXPECT_TRUE(Has(PlotOfKind(html, "waveform"), "Time (s)"));
    // 25 records 0.1 s apart: seconds; every curve has its legend entry.
    const std::string trend = PlotOfKind(html, "trend");
    EXPECT_TRUE(Has(trend, "Time from the start of the recording (s)"));
    for (const char* curve : {"CANAL 1 ACL", "CANAL 1 DES", "CANAL 1 VECTOR1", "CANAL 1 VECTOR2", "CANAL 2 COR",
                              "CANAL 2 VECTOR1", "CANAL 2 VECTOR2", "TRIGGER"}) {
        EXPECT_TRUE(Has(trend, std::string("class=\"legend\">") + curve + "<")) << curve;
    }
    // The orbit's five triggers are marked on it.
    EXPECT_TRUE(Has(PlotOfKind(html, "orbit"), "trigger (5)"));
    EXPECT_EQ(Count(PlotOfKind(html, "orbit"), "<circle"), 5u);
    // Six of the vector's 25 samples are invalid.
    EXPECT_TRUE(Has(PlotOfKind(html, "vector"), "invalid samples (6)"));
}

TEST_F(ReportTest, OutputGoesWhereAskedAndAFolderIsRequired) {
    WriteRecorded(Recorded::Spectrum);
    const std::string elsewhere = In("out") + "/page.html";
    fs::create_directory(In("out"));
    LmrRun run = RunLmr({"report", m_Dir.path().string(), "-o", elsewhere});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, elsewhere + ": 1 file, 1 plot, 0 BAD\n");
    EXPECT_EQ(Plots(ReadText(elsewhere)).size(), 1u);
    EXPECT_FALSE(fs::exists(In("report.html")));
    EXPECT_EQ(std::distance(fs::directory_iterator(In("out")), fs::directory_iterator()), 1) << "no temporary left";

    // Not a folder: a file, or nothing at all.
    for (const std::string& notAFolder : {In("out/page.html"), In("nowhere")}) {
        run = RunLmr({"report", notAFolder});
        EXPECT_NE(run.status, 0) << notAFolder;
        EXPECT_TRUE(Has(run.err, notAFolder + " is not a folder")) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    EXPECT_FALSE(fs::exists(In("nowhere")));

    // An output that cannot be written fails, and leaves nothing behind.
    run = RunLmr({"report", m_Dir.path().string(), "-o", In("missing/page.html")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.err, "cannot write " + In("missing/page.html"))) << run.err;
    EXPECT_FALSE(fs::exists(In("missing")));

    // An empty folder gives a page that says so.
    fs::create_directory(In("empty"));
    run = RunLmr({"report", In("empty")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, In("empty/report.html") + ": 0 files, 0 plots, 0 BAD\n");
    EXPECT_TRUE(Has(ReadText(In("empty/report.html")), "No DSF, ODM or route upload files in this folder."));
}

// A route upload is one row and a plot of each uploaded analysis's raw values, named by its place
// in the route's table when the route file lies beside it; the page says the values carry no scale.
TEST_F(ReportTest, RouteUploadHasAPlotPerAnalysis) {
    const Bytes upload = UploadBytes();
    WriteText(In("route.lrm"), std::string(upload.data().begin(), upload.data().end()));
    Bytes route = TablesBytes("ArchivoLRF");
    route.i32(3).append(AnalysisBytes(1, 9, 0)).append(AnalysisBytes(0, 9, 0)).append(AnalysisBytes(1, 9, 0));
    WriteText(In("route.lrf"), std::string(route.data().begin(), route.data().end()));
    const LmrRun run = RunLmr({"report", m_Dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, In("report.html") + ": 1 file, 1 plot, 0 BAD\n");
    const std::string html = Report();
    EXPECT_TRUE(Has(html, "<title>Route upload report: ")) << html.substr(0, 400);
    EXPECT_TRUE(Has(html, "<h1>Route upload report</h1>"));
    EXPECT_EQ(Count(html, "data-kind=\"route-analysis\""), 2u);
    EXPECT_TRUE(Has(html, "<title>Analysis 1 (table record 1) · Esp · 2 values · 2024-02-29T13:45:07Z</title>"));
    EXPECT_TRUE(Has(html, "<title>Analysis 2 (table record 2) · Fdo · 1 value · 2024-02-29T13:45:07Z</title>"));
    EXPECT_TRUE(Has(html, "<td>3 points, 1 measured</td>"));
    EXPECT_TRUE(Has(html, "<td>2 analyses uploaded, 3 values</td>"));
    EXPECT_TRUE(Has(html, "not uploaded: 4 Esp, 5 Fdo"));
    EXPECT_TRUE(Has(html, "a route gives them no physical scale"));
    // The value axis holds both ends of the 24-bit range; the index axis runs over whole numbers.
    const std::string plot = PlotOfKind(html, "route-analysis");
    EXPECT_TRUE(Has(plot, "class=\"tick\">-1e+07<") && Has(plot, "class=\"tick\">1e+07<")) << plot;
    EXPECT_FALSE(Has(plot, "class=\"tick\">0.5<")) << plot;
}

TEST_F(ReportTest, NamesAreEscapedAndThePageIsValidUtf8) {
    const std::string folder = In("up <b>&\"'");
    fs::create_directory(folder);
    SetTarget(folder);
    WriteRecorded(Recorded::Trend);
    WriteText(folder + "/<img src=x onerror=alert(1)>.DSF", "DSF");
    WriteText(folder + "/bad \xff\xfe name.ODM", "");

    const LmrRun run = RunLmr({"report", folder});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string html = ReadText(folder + "/report.html");
    EXPECT_TRUE(ValidUtf8(html));
    EXPECT_FALSE(Has(html, "<img"));
    EXPECT_FALSE(Has(html, "<b>&"));
    EXPECT_TRUE(Has(html, "&lt;img src=x onerror=alert(1)&gt;.DSF"));
    EXPECT_TRUE(Has(html, "up &lt;b&gt;&amp;&quot;&#39;"));
    EXPECT_TRUE(Has(html, "bad \\xff\\xfe name.ODM")) << "each stray byte shown as its value";
    EXPECT_EQ(Plots(html).size(), 1u);
    EXPECT_EQ(Count(html, "<tr class=\"bad fault\">"), 2u);
}

// A full register recording: 36,000 records of which one holds a spike. The page stays small,
// and the spike, a single value among 36,000, is still drawn.
TEST_F(ReportTest, LongSeriesAreThinnedAndKeepTheirExtremes) {
    FillRegister();
    RecorderBuffers& rec = Recorder();
    rec.m_RegHdr.intervalMs = 1000;  // 36,000 s: ten hours
    rec.m_RegSts.count = kRegMaxRecords;
    rec.m_RegBuffer[17'777].qty[0][0].value = 50.0f;
    rec.m_RegBuffer[17'777].qty[0][0].status = 0;
    ASSERT_TRUE(LmrWriteTendencia(DefaultJobContext()));
    ASSERT_TRUE(LmrWriteVector(DefaultJobContext(), 0));
    ASSERT_GT(fs::file_size(In("Trend.DSF")), 1'000'000u);

    const LmrRun run = RunLmr({"report", m_Dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string html = Report();
    EXPECT_LT(html.size(), 600'000u);
    ASSERT_EQ(Plots(html).size(), 2u);
    for (const Polyline& line : Polylines(html)) EXPECT_LE(line.points.size(), 2u * 960u);

    const std::string trend = PlotOfKind(html, "trend");
    EXPECT_TRUE(Has(trend, "Time from the start of the recording (h)"));
    // The first curve (channel 1's ACL) is 0.0 but for its first 25 values (at most 8) and the
    // spike: its line must reach from the panel's bottom to its top.
    const auto lines = Polylines(trend);
    ASSERT_FALSE(lines.empty());
    const auto& points = lines.front().points;
    const auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_GT(high->second - low->second, 60.0) << "the spike was thinned away";
}

// Files that read well but hold values no instrument should send: numbers that are not finite,
// no sample rate, no interval, nothing valid. Each still gets its plot, with finite coordinates.
TEST_F(ReportTest, ValuesThatAreNotFiniteStillGiveFinitePlots) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FillAnalysis('E');
    Recorder().m_AnlHdr.factorA = inf;  // values of +-inf, and NaN for the zero
    Recorder().m_AnlHdr.factorB = nan;  // no frequency axis
    ASSERT_TRUE(LmrWriteAnalisis(DefaultJobContext(), 1));
    FillAnalysis('F');
    Recorder().m_AnlHdr.sampleRate = 0.0f;
    ASSERT_TRUE(LmrWriteAnalisis(DefaultJobContext(), 2));
    FillAnalysis(kAnlKindOrbit);
    Recorder().m_AnlHdr.factorB = std::numeric_limits<float>::max();
    Recorder().m_AnlHdr.sampleRate = nan;  // trigger times that are not numbers
    ASSERT_TRUE(LmrWriteAnalisis(DefaultJobContext(), 3));
    FillRegister();
    Recorder().m_RegHdr.intervalMs = 0;
    for (uint32_t r = 0; r < kRegisterRecords; ++r) {
        Recorder().m_RegBuffer[r].qty[0][0].value = r % 2 ? nan : -inf;
        Recorder().m_RegBuffer[r].vector[1].status = 1;
    }
    ASSERT_TRUE(LmrWriteTendencia(DefaultJobContext()));
    ASSERT_TRUE(LmrWriteVector(DefaultJobContext(), 1));
    FillOds();
    Recorder().m_OdsBuffer[0].value1 = nan;
    Recorder().m_OdsBuffer[1].value2 = -inf;
    ASSERT_TRUE(LmrWriteOds(DefaultJobContext(), kOdsSlot));

    const LmrRun run = RunLmr({"report", m_Dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string html = Report();
    const auto plots = Plots(html);
    ASSERT_EQ(plots.size(), 6u);
    for (const std::string& plot : plots) {
        for (const char* bad : {"nan", "inf", "e+"}) {
            // Only text may say so: no coordinate or size is anything but a plain number.
            for (std::size_t at = plot.find(bad); at != std::string::npos; at = plot.find(bad, at + 1)) {
                const std::size_t open = plot.rfind('<', at), close = plot.rfind('>', at);
                EXPECT_TRUE(close != std::string::npos && close > open) << bad << " in " << plot.substr(open, 80);
            }
        }
    }
    EXPECT_TRUE(Has(PlotOfKind(html, "vector"), "no valid samples"));
    EXPECT_TRUE(Has(PlotOfKind(html, "waveform"), ">Sample<")) << "no sample rate: the axis counts samples";
}

// Headless Chromium, found on PATH or named by CHROMIUM.
std::string FindChromium() {
    if (const char* named = std::getenv("CHROMIUM"); named && *named) return named;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        for (const char* name : {"chromium", "chromium-browser"}) {
            const std::string candidate = dir + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
    }
    return {};
}

// Runs the browser in its own process group with stdout to `outFile`; kills the whole group
// when it has not finished within `limit`. The exit status, or -1 when killed.
int RunBrowser(const std::string& program, const std::vector<std::string>& args, const std::string& outFile,
               const std::string& errFile, std::chrono::seconds limit) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return -1;

    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = FdIo::WaitPid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            FdIo::WaitPid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-pid, SIGKILL);  // helpers the browser may have left in its group
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Chromium {
public:
    explicit Chromium(std::string program) : m_Program(std::move(program)) {}

    // Loads the page and runs the browser with `mode` ("--dump-dom", "--screenshot=...");
    // returns what it printed, and fails the test when it did not finish cleanly.
    std::string Run(const std::string& page, const std::vector<std::string>& mode) const {
        const TempDir profile;
        std::vector<std::string> args = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                         "--disable-background-networking", "--disable-component-update",
                                         "--disable-sync", "--user-data-dir=" + profile.path().string(),
                                         // containers often have a small /dev/shm
                                         "--disable-dev-shm-usage"};
        if (::geteuid() == 0) args.push_back("--no-sandbox");
        args.insert(args.end(), mode.begin(), mode.end());
        args.push_back("file://" + page);
        const TempDir output;
        const std::string out = output / "stdout", err = output / "stderr";
        const int status = RunBrowser(m_Program, args, out, err, std::chrono::seconds(60));
        EXPECT_EQ(status, 0) << "chromium did not finish within a minute or failed:\n" << ReadText(err);
        return ReadText(out);
    }

private:
    std::string m_Program;
};

// The PNG's width and height from its header, or 0 x 0 when it is not a PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& png) {
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
    const auto be32 = [&](std::size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
               static_cast<uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(png[at + 3]));
    };
    return {be32(16), be32(20)};
}

TEST_F(ReportTest, RendersInHeadlessChromium) {
    const std::string browser = FindChromium();
    ASSERT_FALSE(browser.empty()) << "headless Chromium is not installed: run scripts/setup chromium (or set "
                                     "CHROMIUM to the browser's path)";
    WriteUpload();
    const Bytes upload = UploadBytes();
    WriteText(In("route.lrm"), std::string(upload.data().begin(), upload.data().end()));
    const LmrRun run = RunLmr({"report", m_Dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const Chromium chromium(browser);

    // The browser's own view of the page: every plot parsed as SVG with its title and lines.
    const std::string dom = chromium.Run(In("report.html"), {"--dump-dom"});
    ASSERT_TRUE(Has(dom, "<h1>Upload report</h1>")) << dom.substr(0, 2000);  // recorder and route files
    const auto plots = Plots(dom);
    ASSERT_EQ(plots.size(), 8u) << "one for each file, and one for each analysis of the route upload";
    EXPECT_EQ(Count(dom, "data-kind=\"route-analysis\""), 2u);
    EXPECT_TRUE(Has(dom, "a route gives them no physical scale"));
    for (std::size_t k = 0; k < plots.size(); ++k) {
        EXPECT_TRUE(Has(plots[k], "<polyline") || Has(plots[k], "<rect")) << k;
    }
    for (const std::string& title : kTitles) EXPECT_EQ(Count(dom, "<title>" + title + "</title>"), 1u) << title;
    EXPECT_EQ(Count(dom, ">BAD</span>"), 2u);

    const std::string png = m_Dir / "report.png";
    chromium.Run(In("report.html"), {"--hide-scrollbars", "--window-size=1100,1800", "--screenshot=" + png});
    const std::string image = ReadText(png);
    EXPECT_EQ(PngSize(image), (std::pair<uint32_t, uint32_t>{1100, 1800}));
    EXPECT_GT(image.size(), 30'000u) << "a page with a table and plots, not a blank one";
    if (const char* keep = std::getenv("LMR_REPORT_SCREENSHOT"); keep && *keep) fs::copy_file(png, keep, fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
