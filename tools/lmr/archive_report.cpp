/*
 * Turns an archive into one HTML page and counts the points and plots it holds. BuildArchiveReport
 * reads the points, exceptions, trends, limits and measurements, and gives each point with a trend
 * a card. The two SVG functions draw a card's plots: one trend per quantity, then a spectrum if
 * one is found. ExceptionsTable fills the first section and links its rows to the cards by an id
 * that both places must build alike. The cards are built before the page head, because the head
 * prints counts known only afterwards.
 */
#include "archive_report.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>

#include "report_axis.h"
#include "report_html.h"
#include "report_page.h"
#include "report_plots.h"
#include "report_svg.h"

namespace Corvane::Lumera::Tool {

namespace {

// Margins around the plot area. Left and right are taken off kPlotWidth to give the panel's width;
// kTop is where the legend starts, and the panel follows below it.
constexpr double kLeft = 84.0;
constexpr double kRight = 24.0;
constexpr double kTop = 40.0;
constexpr const char* kAlertColour = "#d97706";
constexpr const char* kDangerColour = "#b42318";
constexpr const char* kBaselineColour = "#9aa5b1";

// Six significant digits without trailing zeros, so 4.50 prints as 4.5 and 1234567 as 1.23457e+06.
std::string Number(double v) { return HtmlFormat("%.6g", v); }

std::string BandText(const ArchiveLimit& l) {
    switch (l.unit) {
        case BandUnit::All: return "overall";
        case BandUnit::Hz: return Number(l.low) + " to " + Number(l.high) + " Hz";
        case BandUnit::Order: return Number(l.low) + " to " + Number(l.high) + " orders";
    }
    // Reached only when the unit holds a value outside the three cases; such a limit reads as an
    // overall one.
    return "overall";
}

// The trend of one quantity over days since its first value, with the overall limits as lines.
std::string TrendSvg(const std::string& title, const std::vector<TrendSample>& trend,
                     const std::vector<ArchiveLimit>& limits) {
    SvgCanvas svg(kPlotWidth, 340.0);
    svg.Title(title);
    // The trend must not be empty, as front() is read here and below. The caller passes groups
    // that hold at least one sample. The first sample is day zero, so a sample dated 129600
    // seconds later lies at 1.5 days.
    const double t0 = static_cast<double>(trend.front().date);
    const auto x = [&](std::size_t i) { return (static_cast<double>(trend[i].date) - t0) / 86400.0; };
    const auto y = [&](std::size_t i) { return trend[i].value; };
    double lo = 0, hi = 1;
    FiniteRange(trend.size(), y, lo, hi);
    // Keeps zero on the axis, so a small change in a high level does not look like a large one.
    lo = std::min(lo, 0.0);
    std::vector<LegendItem> legend{{"value", SeriesColour(0)}};
    for (const ArchiveLimit& l : limits) {
        if (l.unit != BandUnit::All) continue;
        // The axis must also reach the limits, or their lines could fall outside the panel while
        // the values are low. With values up to 3, alert 4.5 and danger 7.1, hi becomes 7.1 and
        // the axis is asked to reach 7.455.
        hi = std::max({hi, l.alert, l.danger});
        legend.push_back({"alert " + Number(l.alert), kAlertColour});
        legend.push_back({"danger " + Number(l.danger), kDangerColour});
    }
    // The legend grows with the number of limits, so the panel's top depends on what Legend
    // returns. The canvas height is therefore set only after this.
    const double top = kTop + svg.Legend(kLeft, kTop + 2.0, kPlotWidth - kLeft - kRight, legend) + 4.0;
    const double days = x(trend.size() - 1);
    // A single sample spans zero days; at least one day keeps the axis from having no length.
    const PlotPanel panel({kLeft, top, kPlotWidth - kLeft - kRight, 230.0}, NiceAxis(0.0, std::max(days, 1.0), 8, false),
                          NiceAxis(lo, hi * 1.05, 6, true));
    svg.SetHeight(top + 230.0 + 50.0);
    panel.DrawFrame(svg);
    panel.DrawXTicks(svg, "Days since " + IsoUtc(trend.front().date));
    panel.DrawYLabel(svg, trend.front().quantity);
    for (const ArchiveLimit& l : limits) {
        if (l.unit != BandUnit::All) continue;
        const Box& a = panel.Area();
        svg.Line(a.x, panel.PixelY(l.alert), a.Right(), panel.PixelY(l.alert), kAlertColour, 1.2);
        svg.Line(a.x, panel.PixelY(l.danger), a.Right(), panel.PixelY(l.danger), kDangerColour, 1.2);
    }
    panel.DrawSeries(svg, trend.size(), x, y, SeriesColour(0));
    for (std::size_t i = 0; i < trend.size(); ++i) {
        // Dots make a lone sample visible, where a line has nothing to join. A value that is not
        // finite gets none.
        if (std::isfinite(trend[i].value)) svg.Circle(panel.PixelX(x(i)), panel.PixelY(y(i)), 3.0, SeriesColour(0));
    }
    return svg.Finish(title, "archive-trend");
}

// The latest spectrum, over the baseline's when there is one.
std::string SpectrumOverBaselineSvg(const std::string& title, const StoredMeasurement& latest,
                                    const StoredMeasurement* baseline) {
    SvgCanvas svg(kPlotWidth, 340.0);
    svg.Title(title);
    // Spreads the values evenly from 0 to the axis end, the last value lying exactly on it. With
    // 401 values and an axis of 1000, value 200 lies at 500 Hz. A single value goes to 0, which
    // avoids dividing by zero.
    const auto freq = [](const StoredMeasurement& m, std::size_t i) {
        return m.values.size() > 1 ? static_cast<double>(i) * m.axis / static_cast<double>(m.values.size() - 1) : 0.0;
    };
    double lo = 0, hi = 1, fhi = latest.axis;
    FiniteRange(latest.values.size(), [&](std::size_t i) { return double{latest.values[i]}; }, lo, hi);
    std::vector<LegendItem> legend{{"latest, " + IsoUtc(latest.date), SeriesColour(0)}};
    if (baseline) {
        double blo = 0, bhi = 0;
        if (FiniteRange(baseline->values.size(), [&](std::size_t i) { return double{baseline->values[i]}; }, blo, bhi)) {
            hi = std::max(hi, bhi);
        }
        // The two spectra may differ in range and number of values. The axis covers the wider one,
        // and freq places each by its own step, so they line up by frequency and not by index.
        fhi = std::max(fhi, baseline->axis);
        legend.push_back({"baseline, " + IsoUtc(baseline->date), kBaselineColour});
    }
    const double top = kTop + svg.Legend(kLeft, kTop + 2.0, kPlotWidth - kLeft - kRight, legend) + 4.0;
    const PlotPanel panel({kLeft, top, kPlotWidth - kLeft - kRight, 230.0}, NiceAxis(0.0, fhi, 11, false),
                          NiceAxis(std::min(lo, 0.0), hi, 6, true));
    svg.SetHeight(top + 230.0 + 50.0);
    panel.DrawFrame(svg);
    panel.DrawXTicks(svg, "Frequency (Hz)");
    panel.DrawYLabel(svg, "Amplitude, " + latest.quantity);
    if (baseline) {
        panel.DrawSeries(svg, baseline->values.size(), [&](std::size_t i) { return freq(*baseline, i); },
                         [&](std::size_t i) { return double{baseline->values[i]}; }, kBaselineColour);
    }
    panel.DrawSeries(svg, latest.values.size(), [&](std::size_t i) { return freq(latest, i); },
                     [&](std::size_t i) { return double{latest.values[i]}; }, SeriesColour(0));
    return svg.Finish(title, "archive-spectrum");
}

std::string ExceptionsTable(const std::vector<ArchiveException>& exceptions) {
    if (exceptions.empty()) return "<p>No point is over its alert limit.</p>";
    std::string html =
        "<table class=\"files\"><thead><tr><th>Severity</th><th>Machine</th><th>Point</th><th>Quantity</th>"
        "<th>On</th><th>Value</th><th>Alert</th><th>Danger</th><th>Date (UTC)</th></tr></thead><tbody>";
    for (const ArchiveException& e : exceptions) {
        // Any severity other than Danger is shown as an alert.
        const bool danger = e.severity == Severity::Danger;
        html += danger ? "<tr class=\"bad\">" : "<tr>";
        // The chosen text finishes the class attribute and the tag as well as giving the word, so
        // its quote and bracket belong to the span opened before it.
        html += std::string("<td><span class=\"status ") + (danger ? "bad\">DANGER" : "alert\">ALERT") + "</span></td>";
        // The link target must stay equal to the section id set in BuildArchiveReport, "point-"
        // plus the name, escaped in the same way. Changing one alone breaks the jump from the
        // table to the card.
        html += "<td>" + HtmlEscape(e.machine) + "</td><td><a href=\"#" + HtmlEscape("point-" + e.limit.point) + "\">" +
                HtmlEscape(e.limit.point) + "</a></td><td>" + HtmlEscape(e.limit.quantity) + "</td><td>" +
                HtmlEscape(BandText(e.limit)) + "</td><td class=\"n\">" + Number(e.value) + "</td><td class=\"n\">" +
                Number(e.limit.alert) + "</td><td class=\"n\">" + Number(e.limit.danger) + "</td><td class=\"date\">" +
                IsoUtc(e.date) + "</td></tr>";
    }
    return html + "</tbody></table>";
}

}  // namespace

std::string IsoUtc(int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    // gmtime_r fails when the year does not fit its field; the plain number of seconds is then
    // returned instead of a date.
    if (!gmtime_r(&t, &tm)) return std::to_string(unixSeconds);
    // A four-digit year needs 20 characters and the terminating zero, and even a ten-digit year
    // fits.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

ArchiveReport BuildArchiveReport(Archive& archive) {
    ArchiveReport report;
    const std::vector<ArchivePoint> points = archive.Points();
    const std::vector<ArchiveException> exceptions = archive.Exceptions();
    // Collected apart from the page, since report.points is printed in the header but counted in
    // the loop below.
    std::string cards;
    for (const ArchivePoint& p : points) {
        const std::vector<TrendSample> trend = archive.Trend(p.name);
        // A point without trend values gets no card and is not counted in report.points, though it
        // still counts in the header's total of points.
        if (trend.empty()) continue;
        ++report.points;
        const std::vector<ArchiveLimit> limits = archive.Limits(p.name);
        // The map gives one plot per quantity, in the order of their names, and leaves the samples
        // of each in the order the trend had them.
        std::map<std::string, std::vector<TrendSample>> byQuantity;
        for (const TrendSample& s : trend) byQuantity[s.quantity].push_back(s);
        cards += "<section class=\"card plot-card\" id=\"" + HtmlEscape("point-" + p.name) + "\"><h2 class=\"path\">" +
                 HtmlEscape(p.name) + "</h2><p class=\"summary\">" +
                 HtmlEscape("machine " + p.machine + " · " + std::to_string(p.measurements) + " measurements · " +
                            std::to_string(trend.size()) + " trend values") +
                 "</p>";
        for (const auto& [quantity, samples] : byQuantity) {
            std::vector<ArchiveLimit> mine;
            for (const ArchiveLimit& l : limits) {
                if (l.quantity == quantity) mine.push_back(l);
            }
            cards += TrendSvg("Trend · " + p.name + " · " + quantity, samples, mine);
            ++report.plots;
            for (const ArchiveLimit& l : mine) {
                // Overall limits are already lines in the trend plot. Limits on a band are told in
                // words, because the plotted values are not taken over that band.
                if (l.unit == BandUnit::All) continue;
                cards += "<p class=\"summary\">" +
                         HtmlEscape("limit on " + BandText(l) + ": alert " + Number(l.alert) + ", danger " +
                                    Number(l.danger) + (l.fromBaseline ? " (from the baseline)" : "")) +
                         "</p>";
            }
        }
        // The latest spectrum of the point, over its baseline.
        int64_t latestSpectrum = 0;
        // Goes back from the trend's last entry and stops at the first measurement of kind "ESP".
        // The id 0 means none found yet, so it also serves as the loop's condition.
        for (auto it = trend.rbegin(); it != trend.rend() && latestSpectrum == 0; ++it) {
            const StoredMeasurement m = archive.Measurement(it->measurementId);
            if (m.kind == "ESP") latestSpectrum = m.id;
        }
        if (latestSpectrum != 0) {
            const StoredMeasurement latest = archive.Measurement(latestSpectrum);
            const int64_t baselineId = archive.Baseline(p.name);
            StoredMeasurement baseline;
            if (baselineId != 0) baseline = archive.Measurement(baselineId);
            // A baseline of another kind cannot share the frequency axis, so the latest spectrum
            // is then drawn alone. The pointer passed below refers to a local that outlives the
            // call.
            const bool withBaseline = baselineId != 0 && baseline.kind == "ESP";
            cards += SpectrumOverBaselineSvg("Spectrum · " + p.name + (withBaseline ? " · over its baseline" : ""),
                                             latest, withBaseline ? &baseline : nullptr);
            ++report.plots;
        }
        cards += "</section>\n";
    }
    // The alert rule comes after the shared style sheet; it colours the ALERT label that
    // ExceptionsTable writes.
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>Plant archive report: " + HtmlEscape(archive.Location()) + "</title><style>" +
                       ReportStyleSheet() +
                       ".status.alert { color: #92400e; background: #fef3c7; }</style></head>\n<body><main>\n";
    html += "<header><h1>Plant archive report</h1><p class=\"folder\">" + HtmlEscape(archive.Location()) + "</p>";
    html += HtmlFormat("<p class=\"counts\"><b>%zu</b> points · <b>%zu</b> with a trend · <b>%zu</b> over a limit</p>",
                       points.size(), report.points, exceptions.size());
    html += "</header>\n<section class=\"card\"><h2>Exceptions</h2>" + ExceptionsTable(exceptions) + "</section>\n";
    html += cards + "</main></body></html>\n";
    report.html = std::move(html);
    return report;
}

}  // namespace Corvane::Lumera::Tool
