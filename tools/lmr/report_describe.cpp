/*
 * Reads one file of an upload folder and fills in the table cells, title, summary and plots the
 * report shows for it. DescribeFile picks the reader by the name's ending and hands the data to
 * the matching Describe function; DescribeDsf goes on to the one for the content it finds. Cells a
 * format may leave unfilled start as a dash, and a file that cannot be read comes back early with
 * its error. Titles are built before the plots, because the plot functions take them.
 */
#include "report_describe.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>
#include <type_traits>
#include <variant>

#include "lumera/files/display_text.h"
#include "lumera/files/dsf_reader.h"
#include "lumera/files/export_text.h"
#include "lumera/files/odm_reader.h"
#include "lumera/files/route_file_reader.h"
#include "report_html.h"
#include "report_plots.h"
#include "lumera/files/route_table_index.h"

namespace Corvane::Lumera::Tool {

namespace {

// Fills a cell that has nothing to show. AnalysisTitle also compares the direction with it, so
// both must use this same text.
constexpr const char* kNone = "–";
constexpr const char* kDot = " · ";
constexpr std::size_t kOdsTableRows = 200;  // more are left to `lmr export`
// Bounds the size of the page, since each drawn analysis adds a plot of its own.
constexpr std::size_t kRouteAnalysesDrawn = 100;

// %g keeps six significant digits: 2048 stays "2048", but 1234567 becomes "1.23457e+06".
std::string Number(double v) { return HtmlFormat("%g", v); }

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A duration in the unit that suits it: "0.8 s", "10 min", "2.5 h".
std::string Duration(double seconds) {
    // A sample count divided by a rate of 0 arrives here as infinity or NaN.
    if (!std::isfinite(seconds)) return "?";
    // 90 gives "90 s", 120 gives "2 min" and 9000 gives "2.5 h".
    if (seconds < 120.0) return Number(seconds) + " s";
    if (seconds < 7200.0) return HtmlFormat("%.3g min", seconds / 60.0);
    return HtmlFormat("%.3g h", seconds / 3600.0);
}

std::string Direction(char letter) {
    if (letter == 0) return kNone;
    // The view carries its length of 1, because a lone char has no terminator after it.
    return PrintableAscii(std::string_view(&letter, 1));
}

// The machine number that starts an analysis file's name ("M03 P12V ESP VEL - 007.DSF"), which
// the file itself does not hold; empty when the name has none.
std::string MachineOf(const std::string& relative) {
    // Only the part after the last slash is examined, so a folder whose name starts with M does
    // not count.
    const std::size_t slash = relative.rfind('/');
    const std::string name = relative.substr(slash == std::string::npos ? 0 : slash + 1);
    std::size_t end = 1;
    if (name.size() < 2 || name[0] != 'M') return {};
    if (name[end] == '-') ++end;
    const std::size_t digits = end;
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
    // At least one digit and then a space are required: "MOTOR.DSF" and "M03.DSF" both give no
    // machine.
    if (end == digits || end >= name.size() || name[end] != ' ') return {};
    const std::string number = name.substr(1, end - 1);
    // Leading zeros go and the sign stays: "03" gives "3", "-05" gives "-5". A number of nothing
    // but zeros finds no lead and gives "0".
    const std::size_t lead = number.find_first_not_of('0', number[0] == '-' ? 1 : 0);
    return lead == std::string::npos ? "0" : (number[0] == '-' ? "-" : "") + number.substr(lead);
}

// "analysis 7 · machine 3 · point 12 V · VEL", the words an analysis's title shares.
std::string AnalysisTitle(const char* kind, const ReportFile& f, const std::string& machine) {
    // The number, point, direction and quantity are read from f, so the caller must have set them
    // before it asks for the title.
    std::string title = std::string(kind) + kDot + "analysis " + f.number;
    if (!machine.empty()) title += kDot + std::string("machine ") + machine;
    title += kDot + std::string("point ") + f.point;
    if (f.direction != kNone) title += " " + f.direction;
    return title + kDot + f.quantity;
}

void DescribeSpectrum(ReportFile& f, const DsfData& data, const DsfSpectrum& s, const std::string& machine) {
    f.kind = "ESP spectrum";
    f.point = std::to_string(s.point.number);
    f.direction = Direction(s.point.direction);
    f.quantity = DsfVariableName(s.variable);
    f.counts = Plural(s.values.size(), "value", "values");
    f.title = AnalysisTitle("Spectrum", f, machine);
    // The top frequency is that of the last line. The empty case is taken out first, as size() - 1
    // would wrap around to a huge index.
    const double top = s.values.empty() ? 0.0 : static_cast<double>(s.Frequency(s.values.size() - 1));
    f.summary = Plural(s.values.size(), "line", "lines") + " to " + Number(top) + " Hz" + kDot +
                Number(static_cast<double>(s.speed)) + " rpm" + kDot + data.date.Text() + " UTC";
    f.svg = SpectrumSvg(s, f.title);
}

void DescribeWaveform(ReportFile& f, const DsfData& data, const DsfWaveform& w, const std::string& machine) {
    f.kind = "FDO waveform";
    f.point = std::to_string(w.point.number);
    f.direction = Direction(w.point.direction);
    f.quantity = DsfVariableName(w.variable);
    f.counts = Plural(w.values.size(), "sample", "samples");
    f.title = AnalysisTitle("Waveform", f, machine);
    // The length shown is samples over rate: 8192 samples at 2048 per second last 4 s.
    const double rate = static_cast<double>(w.sampleRate);
    f.summary = Plural(w.values.size(), "sample", "samples") + " at " + Number(rate) +
                " per second (" + Duration(static_cast<double>(w.values.size()) / rate) + ")" +
                kDot + Number(static_cast<double>(w.speed)) + " rpm" + kDot + data.date.Text() +
                " UTC";
    f.svg = WaveformSvg(w, f.title);
}

void DescribeOrbit(ReportFile& f, const DsfData& data, const DsfOrbit& o, const std::string& machine) {
    f.kind = "ORB orbit";
    f.point = std::to_string(o.sensors.number);
    // The dash makes AnalysisTitle leave the direction out.
    f.direction = kNone;
    f.quantity = DsfVariableName(o.variable);
    f.counts = Plural(o.channel1.size(), "record", "records") + ", " +
               Plural(o.triggerTimes.size(), "trigger", "triggers");
    f.title = AnalysisTitle("Orbit", f, machine);
    f.summary = Plural(o.channel1.size(), "record", "records") + " at " +
                Number(static_cast<double>(o.sampleRate)) + " per second" +
                (o.syncSampling ? " (synchronous)" : "") + kDot +
                Plural(o.triggerTimes.size(), "trigger", "triggers") + kDot +
                Number(static_cast<double>(o.speed)) + " rpm" + kDot + data.date.Text() + " UTC";
    f.svg = OrbitSvg(o, f.title);
}

void DescribeTrend(ReportFile& f, const DsfData& data, const DsfTrend& t) {
    f.kind = "TRD trend";
    std::string points;
    for (const DsfPoint& p : t.points) points += (points.empty() ? "" : ", ") + p.name;
    f.point = points.empty() ? kNone : points;
    f.direction = kNone;
    f.quantity = kNone;
    // The first curve speaks for the others: its number of values and its interval are shown as
    // those of the whole trend.
    const std::size_t values = t.curves.empty() ? 0 : t.curves.front().values.size();
    f.counts = Plural(t.points.size(), "point", "points") + ", " + Plural(t.curves.size(), "curve", "curves") +
               " × " + std::to_string(values);
    f.title = "Trend" + std::string(kDot) + (points.empty() ? "no points" : points);
    std::string every;
    // With no curve there is no interval to quote, and the summary goes without the "every" part.
    if (!t.curves.empty()) {
        const double interval = static_cast<double>(t.curves.front().interval);
        // N values span N - 1 intervals: 61 values every 10 s cover 600 s, shown as "10 min". The
        // test for 0 keeps the subtraction from wrapping around.
        every = " every " + Number(interval) + " s (" +
                Duration(interval * static_cast<double>(values > 0 ? values - 1 : 0)) + ")";
    }
    f.summary = Plural(t.curves.size(), "curve", "curves") + " of " +
                Plural(values, "value", "values") + every + kDot + "started " + data.date.Text() +
                " UTC";
    f.svg = TrendSvg(t, f.title);
}

void DescribeVector(ReportFile& f, const DsfData& data, const DsfVector& v) {
    f.kind = "VCT vector";
    const std::string name = v.point.name;
    // The point's name is preferred; its number fills in when the name is empty.
    f.point = name.empty() ? std::to_string(v.point.number) : name;
    f.direction = kNone;
    f.quantity = DsfVariableName(v.variable);
    // Samples that are not valid still count in the total and in the time covered; only this
    // separate count leaves them out.
    const auto valid = static_cast<std::size_t>(std::count_if(
        v.samples.begin(), v.samples.end(), [](const DsfVectorSample& s) { return s.valid; }));
    f.counts = Plural(v.samples.size(), "sample", "samples") + ", " + std::to_string(valid) + " valid";
    f.title = "Vector (Bode)" + std::string(kDot) + f.point;
    // The time runs from the first sample to the last, so a single sample, or none, covers 0 s.
    const double interval = static_cast<double>(v.interval);
    f.summary =
        Plural(v.samples.size(), "sample", "samples") + " every " + Number(interval) + " s (" +
        Duration(interval * static_cast<double>(v.samples.empty() ? 0 : v.samples.size() - 1)) +
        "), " + std::to_string(valid) + " valid" + kDot + "started " + data.date.Text() + " UTC";
    f.svg = VectorSvg(v, f.title);
}

std::string OdsTable(const OdmData& test) {
    // Rows beyond the cap are left out, while the heading still gives the full count and says how
    // many are shown.
    const std::size_t shown = std::min(test.measurements.size(), kOdsTableRows);
    std::string html = "<details><summary>" + HtmlEscape(Plural(test.measurements.size(), "measurement", "measurements"));
    if (shown < test.measurements.size()) html += HtmlFormat(" (the first %zu shown)", shown);
    html += "</summary><table class=\"values\"><thead><tr><th>#</th><th>number</th><th>code</th><th>value 1</th>"
            "<th>value 2</th></tr></thead><tbody>";
    for (std::size_t i = 0; i < shown; ++i) {
        const OdmMeasurement& m = test.measurements[i];
        // The first column counts rows from 1; the second is the number the measurement itself
        // carries.
        html += HtmlFormat("<tr><td>%zu</td><td>%d</td><td>%u</td><td>%s</td><td>%s</td></tr>", i + 1, m.number,
                           static_cast<unsigned>(m.code), HtmlEscape(Number(static_cast<double>(m.value1))).c_str(),
                           HtmlEscape(Number(static_cast<double>(m.value2))).c_str());
    }
    return html + "</tbody></table></details>";
}

void DescribeOds(ReportFile& f, const OdmData& test) {
    f.kind = "ODM ODS test";
    const std::string title = test.title;
    // The test's number is the run of digits that ends its title: "PUMP 12" gives "12". Some other
    // character must come before the digits, so an empty title, one of digits alone or one ending
    // in a letter gives the dash.
    const std::size_t digits = title.find_last_not_of("0123456789");
    f.number = digits != std::string::npos && digits + 1 < title.size() ? title.substr(digits + 1) : kNone;
    f.point = kNone;
    f.direction = kNone;
    f.quantity = kNone;
    // Set here because an ODS test does not pass through DescribeDsf, which sets the date for the
    // other measurements.
    f.date = test.date.Text();
    f.counts = Plural(test.measurements.size(), "measurement", "measurements");
    f.title = "ODS test" + std::string(kDot) + (title.empty() ? "untitled" : title);
    f.summary = Plural(test.measurements.size(), "measurement", "measurements") + kDot +
                std::to_string(test.speed) + " rpm" + kDot + f.date + " UTC";
    f.svg = OdsSvg(test, f.title);
    f.extraHtml = OdsTable(test);
}

void DescribeDsf(ReportFile& f, const DsfData& data) {
    f.date = data.date.Text();
    const std::string machine = MachineOf(f.relative);
    // Only these three kinds show the index as their analysis number; trends and vectors get the
    // dash. This must come before the visit, since AnalysisTitle reads the number.
    if (data.kind == DsfKind::Spectrum || data.kind == DsfKind::Waveform || data.kind == DsfKind::Orbit) {
        f.number = std::to_string(data.index);
    } else {
        f.number = kNone;
    }
    // The lambda is compiled once for each content type, and if constexpr discards the calls that
    // do not fit that type; a plain if would not compile. A type added to the variant needs a line
    // here, or its file gets no description.
    std::visit(
        [&](const auto& content) {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, DsfSpectrum>) DescribeSpectrum(f, data, content, machine);
            if constexpr (std::is_same_v<T, DsfWaveform>) DescribeWaveform(f, data, content, machine);
            if constexpr (std::is_same_v<T, DsfOrbit>) DescribeOrbit(f, data, content, machine);
            if constexpr (std::is_same_v<T, DsfTrend>) DescribeTrend(f, data, content);
            if constexpr (std::is_same_v<T, DsfVector>) DescribeVector(f, data, content);
        },
        data.content);
}

// The route upload's counts, and a plot of the raw values of each uploaded analysis (of the
// first kRouteAnalysesDrawn). Where the route file lies beside the upload, each plot names the
// analysis's place in the route's analysis table too.
void DescribeRouteUpload(ReportFile& f, const std::string& path, const RouteUploadData& upload) {
    f.kind = "LRM route upload";
    // Measured points are counted from the upload's tables, separately from the analyses, whose
    // values are added up below.
    const std::size_t measured = upload.tables.MeasuredPoints();
    f.point = Plural(upload.tables.points.size(), "point", "points") + ", " + std::to_string(measured) + " measured";
    std::size_t values = 0;
    for (const RouteUploadAnalysis& a : upload.analyses) values += a.values.size();
    f.counts = Plural(upload.analyses.size(), "analysis", "analyses") + " uploaded, " +
               Plural(values, "value", "values");
    f.title = "Route upload" + std::string(kDot) + Plural(upload.analyses.size(), "analysis", "analyses");
    f.summary = Plural(upload.tables.points.size(), "point", "points") + ", " + std::to_string(measured) +
                " measured" + kDot + Plural(upload.analyses.size(), "analysis", "analyses") + " uploaded" + kDot +
                "not uploaded: " + std::to_string(upload.espNotUploaded) + " Esp, " +
                std::to_string(upload.fdoNotUploaded) + " Fdo" + kDot +
                "the values are the instrument's raw 24-bit numbers: a route gives them no physical scale";
    // Stays empty when no route file is found or it cannot be read. The upload is still described
    // and no error is reported; the titles just lack the table record.
    TableIndices indices;
    const std::string route = RouteFileBeside(path);
    if (!route.empty()) {
        const auto contents = ReadRouteFile(route);
        if (contents) indices = MatchTableIndices(upload, contents.value());
    }
    const std::size_t drawn = std::min(upload.analyses.size(), kRouteAnalysesDrawn);
    for (std::size_t a = 0; a < drawn; ++a) {
        const RouteUploadAnalysis& analysis = upload.analyses[a];
        std::string title = "Analysis " + std::to_string(a + 1);
        // The bound is tested first because the list may be empty, and then the entry, because an
        // analysis may have no match in the table.
        if (a < indices.size() && indices[a]) title += " (table record " + std::to_string(*indices[a]) + ")";
        title += kDot + std::string(analysis.record.kind == kAnalysisSpectrum ? "Esp" : "Fdo") +
                 kDot + Plural(analysis.values.size(), "value", "values") + kDot +
                 InstrumentTimeIso(analysis.record.date);
        // Appended rather than assigned, so the plots follow one another in upload order.
        f.svg += RouteValuesSvg(analysis, title);
    }
    if (drawn < upload.analyses.size()) {
        // The sentence is escaped by itself and wrapped in its tag afterwards; the other way
        // round, the tag would show as text.
        f.extraHtml = HtmlEscape(HtmlFormat("The first %zu of %zu analyses are drawn; lmr export writes them all.",
                                            drawn, upload.analyses.size()));
        f.extraHtml = "<p class=\"summary\">" + f.extraHtml + "</p>";
    }
}

// The name's ending in upper case: ".ODM", ".LRM", ".DSF".
std::string Ending(const std::string& name) {
    // For a shorter name size() - 4 would wrap around and substr would throw.
    if (name.size() < 4) return {};
    std::string ending = name.substr(name.size() - 4);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes beyond ASCII can be in a plain char.
    for (char& c : ending) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ending;
}

// The reader's message without the path, which the table shows in its own column.
std::string Failure(ReadError error) {
    // The error was taken by value, so clearing the path leaves the caller's own copy whole.
    error.file.clear();
    return error.Message();
}

}  // namespace

ReportFile DescribeFile(const std::filesystem::path& folder, const std::string& relative) {
    ReportFile f;
    f.relative = relative;
    const std::string path = (folder / relative).string();
    std::error_code error;
    // The overload with an error code does not throw. A file whose size cannot be had shows 0, and
    // the reader below still gets to give its own message.
    const auto size = std::filesystem::file_size(path, error);
    f.size = error ? 0 : size;
    const std::string ending = Ending(relative);
    const bool odm = ending == ".ODM";
    // Set before reading, so that a file that fails still shows its format; on success the
    // Describe functions replace it with a fuller name. An ending that is neither .ODM nor .LRM,
    // in either case of letters, is taken as DSF here and in the branches below.
    f.kind = odm ? "ODM" : ending == ".LRM" ? "LRM" : "DSF";
    f.number = f.point = f.direction = f.quantity = f.date = f.counts = kNone;
    if (ending == ".LRM") {
        const auto upload = ReadRouteUpload(path);
        if (!upload) {
            f.error = Failure(upload.error());
            return f;
        }
        DescribeRouteUpload(f, path, upload.value());
    } else if (odm) {
        const auto test = ReadOdm(path);
        if (!test) {
            f.error = Failure(test.error());
            return f;
        }
        DescribeOds(f, test.value());
    } else {
        const auto data = ReadDsf(path);
        if (!data) {
            f.error = Failure(data.error());
            return f;
        }
        DescribeDsf(f, data.value());
    }
    // Reached only after both reading and describing; the early returns above leave ok as
    // ReportFile starts it.
    f.ok = true;
    return f;
}

}  // namespace Corvane::Lumera::Tool
