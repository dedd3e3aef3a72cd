#include "report_page.h"

#include <cctype>
#include <system_error>

#include "lumera/files/upload_listing.h"
#include "report_html.h"

namespace Corvane::Lumera::Tool {

namespace {

constexpr const char* kStyle = R"(
:root { color-scheme: light; }
body { margin: 0; background: #f2f4f7; color: #1f2933;
  font: 14px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif; }
main { max-width: 1080px; margin: 0 auto; padding: 22px 18px 48px; }
h1 { font-size: 22px; margin: 0 0 2px; }
h2 { font-size: 15px; margin: 0 0 10px; }
.folder, .path { font-family: ui-monospace, "DejaVu Sans Mono", Menlo, monospace; word-break: break-all; }
.folder { color: #52606d; margin: 0 0 8px; }
.counts { margin: 0; color: #3e4c59; }
.counts b { color: #1f2933; }
.problem { color: #b42318; margin: 6px 0 0; }
.card { background: #fff; border: 1px solid #dfe3e8; border-radius: 8px; padding: 14px 16px;
  margin: 16px 0; box-shadow: 0 1px 2px rgba(16, 24, 40, .05); }
table { border-collapse: collapse; }
table.files { width: 100%; font-size: 12.5px; }
table.files th { text-align: left; font-weight: 600; color: #52606d; border-bottom: 2px solid #dfe3e8;
  padding: 5px 7px; white-space: nowrap; }
table.files td { border-bottom: 1px solid #edf0f3; padding: 4px 7px; vertical-align: top; }
table.files td.n, table.files td.size { text-align: right; font-variant-numeric: tabular-nums; }
table.files td.kind, table.files td.file { white-space: nowrap; }
table.files td.file .dir { display: block; font-size: 11px; color: #7b8794; }
table.files td.date { white-space: nowrap; font-variant-numeric: tabular-nums; }
table.files tr.bad td { background: #fff6f5; }
table.files tr.fault td { border-bottom: 1px solid #f6d3cf; }
a { color: #1f5fa8; text-decoration: none; }
a:hover { text-decoration: underline; }
.status { display: inline-block; font-weight: 700; font-size: 11px; border-radius: 4px; padding: 0 6px; }
.status.ok { color: #1e6b34; background: #e3f3e8; }
.status.bad { color: #b42318; background: #fde4e1; }
.error { color: #a4271b; font-family: ui-monospace, "DejaVu Sans Mono", Menlo, monospace; font-size: 12px; }
.plot-card h2 { font-weight: 600; color: #52606d; font-size: 13px; }
.summary { margin: -6px 0 8px; color: #52606d; font-size: 12.5px; }
svg.plot { display: block; width: 100%; height: auto; }
svg text { font-family: system-ui, -apple-system, "Segoe UI", Roboto, Arial, sans-serif; font-size: 12px; fill: #3e4c59; }
svg text.title { font-size: 15px; font-weight: 600; fill: #1f2933; }
svg text.tick { font-size: 11px; fill: #616e7c; }
svg text.legend { font-size: 12px; fill: #323f4b; }
svg text.note { font-size: 13px; font-style: italic; fill: #9aa5b1; }
details { margin-top: 8px; font-size: 12.5px; }
summary { cursor: pointer; color: #1f5fa8; }
table.values td, table.values th { padding: 2px 10px; text-align: right; border-bottom: 1px solid #edf0f3; }
)";

std::string Cell(const std::string& text, const char* cls = "") {
    std::string open = *cls ? std::string("<td class=\"") + cls + "\">" : std::string("<td>");
    return open + HtmlEscape(text) + "</td>";
}

// The path under the folder as its folders (small, on a line of their own) and its name.
std::string PathHtml(const std::string& relative) {
    const std::size_t slash = relative.rfind('/');
    if (slash == std::string::npos) return HtmlEscape(relative);
    return "<span class=\"dir\">" + HtmlEscape(relative.substr(0, slash + 1)) + "</span>" +
           HtmlEscape(relative.substr(slash + 1));
}

std::string FilesTable(const std::vector<ReportFile>& files) {
    std::string html =
        "<table class=\"files\"><thead><tr><th>#</th><th>File</th><th>Kind</th><th>No.</th><th>Point</th>"
        "<th>Dir.</th><th>Quantity</th><th>Date (UTC)</th><th>Counts</th><th>Bytes</th><th>Status</th></tr>"
        "</thead><tbody>";
    for (std::size_t k = 0; k < files.size(); ++k) {
        const ReportFile& f = files[k];
        const std::string anchor = HtmlFormat("plot-%zu", k + 1);
        html += f.ok ? "<tr class=\"ok\">" : "<tr class=\"bad fault\">";
        html += HtmlFormat("<td class=\"n\">%zu</td>", k + 1);
        html += f.ok ? "<td class=\"file\"><a href=\"#" + anchor + "\">" + PathHtml(f.relative) + "</a></td>"
                     : "<td class=\"file\">" + PathHtml(f.relative) + "</td>";
        html += Cell(f.kind, "kind") + Cell(f.number, "n") + Cell(f.point) + Cell(f.direction) + Cell(f.quantity) +
                Cell(f.date, "date") + Cell(f.counts) + Cell(std::to_string(f.size), "size");
        html += f.ok ? "<td><span class=\"status ok\">OK</span></td>" : "<td><span class=\"status bad\">BAD</span></td>";
        html += "</tr>";
        if (!f.ok) html += "<tr class=\"bad\"><td></td><td colspan=\"10\" class=\"error\">" + HtmlEscape(f.error) + "</td></tr>";
    }
    return html + "</tbody></table>";
}

std::string PlotCard(const ReportFile& f, std::size_t k) {
    return HtmlFormat("<section class=\"card plot-card\" id=\"plot-%zu\">", k + 1) + "<h2 class=\"path\">" +
           HtmlEscape(f.relative) + "</h2><p class=\"summary\">" + HtmlEscape(f.summary) + "</p>" + f.svg +
           f.extraHtml + "</section>";
}

// "Recorder upload report" for a folder of DSF and ODM files, "Route upload report" for route
// upload files alone, "Upload report" for both or neither.
std::string Title(const std::vector<ReportFile>& files) {
    bool recorder = false, route = false;
    for (const ReportFile& f : files) {
        std::string ending = std::filesystem::path(f.relative).extension().string();
        for (char& c : ending) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        (ending == ".LRM" ? route : recorder) = true;
    }
    return recorder == route ? "Upload report" : route ? "Route upload report" : "Recorder upload report";
}

}  // namespace

std::string ReportPage(const std::string& folder, const std::vector<ReportFile>& files,
                       const std::vector<std::string>& problems) {
    std::size_t plots = 0;
    for (const ReportFile& f : files) plots += f.ok ? 1 : 0;
    const std::size_t bad = files.size() - plots;

    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>" + Title(files) + ": " + HtmlEscape(folder) + "</title><style>" + kStyle +
                       "</style></head>\n<body><main>\n";
    html += "<header><h1>" + Title(files) + "</h1><p class=\"folder\">" + HtmlEscape(folder) + "</p>";
    html += HtmlFormat("<p class=\"counts\"><b>%zu</b> %s · <b>%zu</b> %s · <b>%zu</b> BAD</p>", files.size(),
                       files.size() == 1 ? "file" : "files", plots, plots == 1 ? "plot" : "plots", bad);
    for (const std::string& p : problems) html += "<p class=\"problem\">" + HtmlEscape(p) + "</p>";
    html += "</header>\n";

    html += "<section class=\"card\"><h2>Files</h2>";
    html += files.empty() ? "<p>No DSF, ODM or route upload files in this folder.</p>" : FilesTable(files);
    html += "</section>\n";
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (files[k].ok) html += PlotCard(files[k], k) + "\n";
    }
    return html + "</main></body></html>\n";
}

const char* ReportStyleSheet() { return kStyle; }

Report BuildReport(const std::filesystem::path& folder) {
    const UploadListing listing = ListUploadFolder(folder);
    std::vector<ReportFile> files;
    files.reserve(listing.files.size());
    Report report;
    for (const std::string& relative : listing.files) {
        files.push_back(DescribeFile(folder, relative));  // holds the plot, not the file's values
        (files.back().ok ? report.plots : report.bad) += 1;
    }
    report.files = files.size();
    std::error_code error;
    const std::filesystem::path shown = std::filesystem::absolute(folder, error).lexically_normal();
    report.html = ReportPage(error ? folder.string() : shown.string(), files, listing.problems);
    report.problems = listing.problems;
    return report;
}

}  // namespace Corvane::Lumera::Tool
