// The plot of an ODS test: its measurements' two values as bars, coloured by code.
#include <algorithm>
#include <cmath>
#include <map>

#include "report_plots.h"
#include "report_svg.h"

namespace Corvane::Lumera::Tool {

namespace {

constexpr double kLeft = 84.0;
constexpr double kRight = 24.0;
constexpr double kTop = 40.0;
constexpr double kGap = 18.0;

// Measurement positions 1 to n with whole-number ticks.
Axis MeasurementAxis(std::size_t n) {
    const double count = static_cast<double>(std::max<std::size_t>(n, 1));
    Axis axis = NiceAxis(0.5, count + 0.5, 11, false);
    if (axis.step < 1.0) {
        axis.step = 1.0;
        axis.ticks.clear();
        for (std::size_t k = 1; k <= std::max<std::size_t>(n, 1); ++k) axis.ticks.push_back(static_cast<double>(k));
    } else {
        std::erase_if(axis.ticks, [](double t) { return t < 1.0; });
    }
    return axis;
}

}  // namespace

std::string OdsSvg(const OdmData& test, std::string_view title) {
    SvgCanvas svg(kPlotWidth, 0.0);
    svg.Title(title);
    const double width = kPlotWidth - kLeft - kRight;
    const std::size_t n = test.measurements.size();

    // One colour per code, in the order of the codes.
    std::map<uint8_t, std::size_t> colourOf;
    for (const OdmMeasurement& m : test.measurements) colourOf.emplace(m.code, 0);
    std::vector<LegendItem> legend;
    for (auto& [code, colour] : colourOf) {
        colour = legend.size();
        legend.push_back({"code " + std::to_string(code), SeriesColour(colour), LegendItem::Mark::Box});
    }
    const double top = kTop + (legend.empty() ? 0.0 : svg.Legend(kLeft, kTop + 2.0, width, legend)) + 4.0;

    const Axis positions = MeasurementAxis(n);
    const double height = 130.0;
    double y = top;
    for (int v = 0; v < 2; ++v) {
        const auto value = [&](std::size_t i) {
            return static_cast<double>(v == 0 ? test.measurements[i].value1 : test.measurements[i].value2);
        };
        double lo = 0.0, hi = 1.0;
        const bool any = FiniteRange(n, value, lo, hi);
        const PlotPanel panel({kLeft, y, width, height}, positions,
                              NiceAxis(std::min(lo, 0.0), std::max(hi, 0.0), 4, true));
        panel.DrawFrame(svg);
        panel.DrawYLabel(svg, "value " + std::to_string(v + 1));
        const double zero = panel.PixelY(0.0);
        const double slot = width / static_cast<double>(std::max<std::size_t>(n, 1));
        if (slot >= 2.0) {
            const double bar = std::max(slot * 0.7, 1.0);
            for (std::size_t i = 0; i < n; ++i) {
                const double py = panel.PixelY(value(i));
                if (!std::isfinite(py)) continue;
                const double px = panel.PixelX(static_cast<double>(i + 1)) - bar / 2.0;
                svg.Rect({px, std::min(py, zero), bar, std::abs(py - zero)},
                         SeriesColour(colourOf[test.measurements[i].code]));
            }
        } else {
            // More bars than pixels: one bar per pixel column from its lowest to its highest value.
            std::size_t i = 0;
            while (i < n) {
                const double column = std::floor(panel.PixelX(static_cast<double>(i + 1)));
                double top1 = zero, bottom = zero;
                for (; i < n && std::floor(panel.PixelX(static_cast<double>(i + 1))) == column; ++i) {
                    const double py = panel.PixelY(value(i));
                    if (!std::isfinite(py)) continue;
                    top1 = std::min(top1, py);
                    bottom = std::max(bottom, py);
                }
                svg.Rect({column, top1, 1.0, bottom - top1}, SeriesColour(0));
            }
        }
        if (!any) panel.DrawNote(svg, n ? "no finite values" : "no measurements");
        if (v == 1) panel.DrawXTicks(svg, "Measurement");
        y += height + kGap;
    }
    svg.SetHeight(y - kGap + 48.0);
    return svg.Finish(title, "ods");
}

}  // namespace Corvane::Lumera::Tool
