// Plots of the register recording: the trend curves and the vector (Bode) values of a channel.
#include <algorithm>
#include <cmath>

#include "report_plots.h"
#include "report_svg.h"

namespace Corvane::Lumera::Tool {

namespace {

constexpr double kLeft = 84.0;
constexpr double kRight = 24.0;
constexpr double kTop = 40.0;
constexpr double kGap = 18.0;  // between stacked panels

using ValueOf = std::function<double(std::size_t)>;

Axis ValuesOf(const std::vector<const std::vector<float>*>& series) {
    double lo = 0.0, hi = 0.0;
    bool any = false;
    for (const auto* values : series) {
        double l = 0.0, h = 0.0;
        if (!FiniteRange(values->size(), [&](std::size_t i) { return static_cast<double>((*values)[i]); }, l, h)) continue;
        lo = any ? std::min(lo, l) : l;
        hi = any ? std::max(hi, h) : h;
        any = true;
    }
    return any ? NiceAxis(lo, hi, 4, true) : NiceAxis(0.0, 1.0, 4, true);
}

std::string TimeLabel(const TimeUnit& unit) {
    return std::string("Time from the start of the recording (") + unit.name + ")";
}

}  // namespace

std::string TrendSvg(const DsfTrend& trend, std::string_view title) {
    SvgCanvas svg(kPlotWidth, 0.0);
    svg.Title(title);
    const double width = kPlotWidth - kLeft - kRight;

    std::vector<LegendItem> legend;
    for (std::size_t c = 0; c < trend.curves.size(); ++c) legend.push_back({trend.CurveName(c), SeriesColour(c)});
    const double top = kTop + (legend.empty() ? 0.0 : svg.Legend(kLeft, kTop + 2.0, width, legend)) + 4.0;

    // One panel per quantity, in the order the curves come: the same quantity of both channels
    // shares a scale, and quantities of different sizes do not flatten each other.
    std::vector<std::pair<int8_t, std::vector<std::size_t>>> groups;
    double span = 0.0;
    for (std::size_t c = 0; c < trend.curves.size(); ++c) {
        const DsfCurve& curve = trend.curves[c];
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& g) { return g.first == curve.variable; });
        if (group == groups.end()) group = groups.insert(groups.end(), {curve.variable, {}});
        group->second.push_back(c);
        if (!curve.values.empty()) {
            const double end = static_cast<double>(curve.Time(curve.values.size() - 1));
            if (std::isfinite(end)) span = std::max(span, end);
        }
    }
    const TimeUnit unit = TimeUnitFor(span);
    const Axis timeAxis = NiceAxis(0.0, span / unit.seconds, 11, false);

    if (groups.empty()) {
        const PlotPanel empty({kLeft, top, width, 120.0}, timeAxis, NiceAxis(0.0, 1.0, 4, true));
        empty.DrawFrame(svg);
        empty.DrawNote(svg, "no curves in the file");
        empty.DrawXTicks(svg, TimeLabel(unit));
        svg.SetHeight(top + 120.0 + 48.0);
        return svg.Finish(title, "trend");
    }

    const double height = groups.size() <= 4 ? 110.0 : 86.0;
    double y = top;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::vector<const std::vector<float>*> series;
        for (const std::size_t c : groups[g].second) series.push_back(&trend.curves[c].values);
        const PlotPanel panel({kLeft, y, width, height}, timeAxis, ValuesOf(series));
        panel.DrawFrame(svg);
        panel.DrawYLabel(svg, DsfVariableName(groups[g].first));
        for (const std::size_t c : groups[g].second) {
            const DsfCurve& curve = trend.curves[c];
            panel.DrawSeries(
                svg, curve.values.size(),
                [&](std::size_t r) { return static_cast<double>(curve.Time(r)) / unit.seconds; },
                [&](std::size_t r) { return static_cast<double>(curve.values[r]); }, SeriesColour(c));
        }
        if (g + 1 == groups.size()) panel.DrawXTicks(svg, TimeLabel(unit));
        y += height + kGap;
    }
    svg.SetHeight(y - kGap + 48.0);
    return svg.Finish(title, "trend");
}

std::string VectorSvg(const DsfVector& vector, std::string_view title) {
    SvgCanvas svg(kPlotWidth, 0.0);
    svg.Title(title);
    const double width = kPlotWidth - kLeft - kRight;
    const std::size_t n = vector.samples.size();
    const char* invalidColour = "#d9534f";

    std::size_t invalid = 0;
    for (const DsfVectorSample& s : vector.samples) invalid += s.valid ? 0u : 1u;
    std::vector<LegendItem> legend{{"value 1", SeriesColour(0)}, {"value 2", SeriesColour(1)}, {"value 3", SeriesColour(2)}};
    if (invalid) legend.push_back({"invalid samples (" + std::to_string(invalid) + ")", invalidColour, LegendItem::Mark::Band});
    const double top = kTop + svg.Legend(kLeft, kTop + 2.0, width, legend) + 4.0;

    double span = n > 1 ? static_cast<double>(vector.Time(n - 1)) : 0.0;
    if (!std::isfinite(span)) span = 0.0;
    const TimeUnit unit = TimeUnitFor(span);
    const Axis timeAxis = NiceAxis(0.0, span / unit.seconds, 11, false);
    const ValueOf t = [&](std::size_t r) { return static_cast<double>(vector.Time(r)) / unit.seconds; };
    const double halfStep = n > 1 ? span / unit.seconds / static_cast<double>(n - 1) / 2.0 : 0.0;

    const double height = 110.0;
    double y = top;
    for (int v = 0; v < 3; ++v) {
        const ValueOf value = [&](std::size_t r) {
            const DsfVectorSample& s = vector.samples[r];
            if (!s.valid) return std::nan("");
            return static_cast<double>(v == 0 ? s.value1 : v == 1 ? s.value2 : s.value3);
        };
        double lo = 0.0, hi = 1.0;
        const bool any = FiniteRange(n, value, lo, hi);
        const PlotPanel panel({kLeft, y, width, height}, timeAxis, any ? NiceAxis(lo, hi, 4, true) : NiceAxis(0.0, 1.0, 4, true));
        panel.DrawFrame(svg);
        // Runs of invalid samples, merged where they meet within a pixel.
        const Box& area = panel.Area();
        double bandStart = 0.0, bandEnd = -1.0;
        const auto flush = [&] {
            if (bandEnd >= bandStart) svg.Rect({bandStart, area.y, std::max(bandEnd - bandStart, 1.0), area.height}, invalidColour, "none", 0.3);
        };
        for (std::size_t r = 0; r < n; ++r) {
            if (vector.samples[r].valid) continue;
            const double from = std::clamp(panel.PixelX(t(r) - halfStep), area.x, area.Right());
            const double to = std::clamp(panel.PixelX(t(r) + halfStep), area.x, area.Right());
            if (!std::isfinite(from) || !std::isfinite(to)) continue;
            if (bandEnd >= bandStart && from <= bandEnd + 1.0) {
                bandEnd = std::max(bandEnd, to);
                continue;
            }
            flush();
            bandStart = from;
            bandEnd = to;
        }
        flush();
        panel.DrawYLabel(svg, "value " + std::to_string(v + 1));
        if (any) panel.DrawSeries(svg, n, t, value, SeriesColour(static_cast<std::size_t>(v)));
        else panel.DrawNote(svg, n ? "no valid samples" : "no samples");
        if (v == 2) panel.DrawXTicks(svg, TimeLabel(unit));
        y += height + kGap;
    }
    svg.SetHeight(y - kGap + 48.0);
    return svg.Finish(title, "vector");
}

}  // namespace Corvane::Lumera::Tool
