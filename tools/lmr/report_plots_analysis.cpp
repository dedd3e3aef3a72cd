// Plots of the recorded analyses: spectrum, waveform and orbit.
#include <algorithm>
#include <cmath>

#include "report_plots.h"
#include "report_svg.h"

namespace Corvane::Lumera::Tool {

namespace {

constexpr double kLeft = 84.0;   // room for the value axis's ticks and label
constexpr double kRight = 24.0;
constexpr double kTop = 40.0;    // under the title
constexpr const char* kNoValues = "no values to draw";

using ValueOf = std::function<double(std::size_t)>;

// Index i of a series taken at `rate` samples a second, in seconds; the sample number itself
// when the rate is no usable number.
struct TimeBase {
    explicit TimeBase(float rate) : seconds(std::isfinite(rate) && rate > 0.0f), perSample(seconds ? 1.0 / rate : 1.0) {}
    double At(std::size_t i) const { return static_cast<double>(i) * perSample; }
    double AtSample(double sample) const { return sample * perSample; }
    const char* Label() const { return seconds ? "Time (s)" : "Sample"; }
    bool seconds;
    double perSample;
};

// A value axis over the finite values of `y`, including zero when `withZero`.
Axis ValueAxis(std::size_t count, const ValueOf& y, bool withZero, bool& any, int ticks = 6) {
    double lo = 0.0, hi = 1.0;
    any = FiniteRange(count, y, lo, hi);
    if (!any) return NiceAxis(0.0, 1.0, ticks, true);
    if (withZero) lo = std::min(lo, 0.0), hi = std::max(hi, 0.0);
    return NiceAxis(lo, hi, ticks, true);
}

// Two axes with one scale, so an orbit keeps its shape: each runs over whole steps around its
// own values, the shorter one widened on both sides to the length of the longer.
std::pair<Axis, Axis> EqualAxes(double xlo, double xhi, double ylo, double yhi) {
    const double step = NiceAxis(0.0, std::max({xhi - xlo, yhi - ylo, 1e-30}), 6, false).step;
    double lo[2] = {std::floor(xlo / step), std::floor(ylo / step)};
    double hi[2] = {std::ceil(xhi / step), std::ceil(yhi / step)};
    for (int a = 0; a < 2; ++a) {
        if (hi[a] <= lo[a]) hi[a] = lo[a] + 1.0;
    }
    const double steps = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    for (int a = 0; a < 2; ++a) {
        lo[a] -= std::floor((steps - (hi[a] - lo[a])) / 2.0);
        hi[a] = lo[a] + steps;
    }
    return {NiceAxis(lo[0] * step, hi[0] * step, 6, false), NiceAxis(lo[1] * step, hi[1] * step, 6, false)};
}

std::string Quantity(int8_t variable) { return DsfVariableName(variable); }

}  // namespace

std::string SpectrumSvg(const DsfSpectrum& spectrum, std::string_view title) {
    const std::size_t n = spectrum.values.size();
    SvgCanvas svg(kPlotWidth, 340.0);
    svg.Title(title);
    const ValueOf x = [&](std::size_t i) { return static_cast<double>(spectrum.Frequency(i)); };
    const ValueOf y = [&](std::size_t i) { return static_cast<double>(spectrum.values[i]); };
    bool any = false;
    const Axis values = ValueAxis(n, y, true, any);
    double flo = 0.0, fhi = 0.0;
    if (!FiniteRange(n, x, flo, fhi)) flo = fhi = 0.0;
    const PlotPanel panel({kLeft, kTop, kPlotWidth - kLeft - kRight, 250.0},
                          NiceAxis(std::min(flo, 0.0), fhi, 11, false), values);
    panel.DrawFrame(svg);
    panel.DrawXTicks(svg, "Frequency (Hz)");
    panel.DrawYLabel(svg, "Amplitude, " + Quantity(spectrum.variable));
    if (any) panel.DrawSeries(svg, n, x, y, SeriesColour(0));
    else panel.DrawNote(svg, kNoValues);
    return svg.Finish(title, "spectrum");
}

std::string WaveformSvg(const DsfWaveform& waveform, std::string_view title) {
    const std::size_t n = waveform.values.size();
    SvgCanvas svg(kPlotWidth, 340.0);
    svg.Title(title);
    const TimeBase time(waveform.sampleRate);
    const ValueOf x = [&](std::size_t i) { return time.At(i); };
    const ValueOf y = [&](std::size_t i) { return static_cast<double>(waveform.values[i]); };
    bool any = false;
    const Axis values = ValueAxis(n, y, false, any);
    const PlotPanel panel({kLeft, kTop, kPlotWidth - kLeft - kRight, 250.0},
                          NiceAxis(0.0, n > 1 ? time.At(n - 1) : 0.0, 11, false), values);
    panel.DrawFrame(svg);
    panel.DrawXTicks(svg, time.Label());
    panel.DrawYLabel(svg, Quantity(waveform.variable));
    if (any) panel.DrawSeries(svg, n, x, y, SeriesColour(0));
    else panel.DrawNote(svg, kNoValues);
    return svg.Finish(title, "waveform");
}

std::string OrbitSvg(const DsfOrbit& orbit, std::string_view title) {
    const std::size_t n = std::min(orbit.channel1.size(), orbit.channel2.size());
    SvgCanvas svg(kPlotWidth, 436.0);
    svg.Title(title);
    const char* colour1 = SeriesColour(0);
    const char* colour2 = SeriesColour(1);
    const char* triggerColour = SeriesColour(3);
    const std::string name1 =
        orbit.sensors.sensorNames[0].empty() ? "channel 1" : orbit.sensors.sensorNames[0];
    const std::string name2 =
        orbit.sensors.sensorNames[1].empty() ? "channel 2" : orbit.sensors.sensorNames[1];
    const std::string quantity = Quantity(orbit.variable);

    const ValueOf ch1 = [&](std::size_t i) { return static_cast<double>(orbit.channel1[i]); };
    const ValueOf ch2 = [&](std::size_t i) { return static_cast<double>(orbit.channel2[i]); };
    double xlo = 0.0, xhi = 1.0, ylo = 0.0, yhi = 1.0;
    const bool any = FiniteRange(n, ch1, xlo, xhi) && FiniteRange(n, ch2, ylo, yhi);
    const auto [xAxis, yAxis] = any ? EqualAxes(xlo, xhi, ylo, yhi) : std::pair{NiceAxis(0, 1, 6, true), NiceAxis(0, 1, 6, true)};

    // Where the shaft was at each trigger: the orbit between the two records around its time.
    const TimeBase time(orbit.sampleRate);
    std::vector<double> triggerSamples;
    std::size_t unplaced = 0;
    for (const float t : orbit.triggerTimes) {
        const double sample = static_cast<double>(t) / time.perSample;
        if (!std::isfinite(sample) || sample < -1.0 || n == 0 || sample > static_cast<double>(n - 1)) {
            ++unplaced;
            continue;
        }
        triggerSamples.push_back(std::max(sample, 0.0));
    }
    const auto at = [&](const ValueOf& channel, double sample) {
        const auto i = static_cast<std::size_t>(sample);
        const double f = sample - static_cast<double>(i);
        return i + 1 < n ? channel(i) + f * (channel(i + 1) - channel(i)) : channel(i);
    };

    std::vector<LegendItem> legend{{name1, colour1}, {name2, colour2}};
    if (!orbit.triggerTimes.empty()) {
        std::string text = "trigger (" + std::to_string(orbit.triggerTimes.size()) + ")";
        if (unplaced) text += ", " + std::to_string(unplaced) + " outside the records";
        legend.push_back({text, triggerColour});
    }
    const double legendHeight = svg.Legend(kLeft, kTop + 2.0, kPlotWidth - kLeft - kRight, legend);
    const double top = kTop + legendHeight + 4.0;

    // Left: the orbit, channel 1 across, channel 2 up, one scale.
    const double side = 330.0;
    const PlotPanel xy({kLeft, top, side, side}, xAxis, yAxis);
    xy.DrawFrame(svg);
    xy.DrawXTicks(svg, name1 + ", " + quantity);
    xy.DrawYLabel(svg, name2 + ", " + quantity);
    if (any) {
        svg.Polylines(ThinnedPolylines(n, [&](std::size_t i) { return PixelPoint{xy.PixelX(ch1(i)), xy.PixelY(ch2(i))}; }),
                      colour1, 1.2);
        for (const double s : triggerSamples) {
            const double px = xy.PixelX(at(ch1, s));
            const double py = xy.PixelY(at(ch2, s));
            if (std::isfinite(px) && std::isfinite(py)) svg.Circle(px, py, 4.5, triggerColour, "#ffffff");
        }
    } else {
        xy.DrawNote(svg, kNoValues);
    }

    // Right: both channels over time, the triggers as vertical lines.
    const double left = kLeft + side + 84.0;
    const double width = kPlotWidth - left - kRight;
    const double height = (side - 16.0) / 2.0;
    const Axis timeAxis = NiceAxis(0.0, n > 1 ? time.At(n - 1) : 0.0, 7, false);
    const ValueOf t = [&](std::size_t i) { return time.At(i); };
    const ValueOf* channels[] = {&ch1, &ch2};
    const char* colours[] = {colour1, colour2};
    const std::string names[] = {name1, name2};
    for (int c = 0; c < 2; ++c) {
        bool anyValue = false;
        const Axis values = ValueAxis(n, *channels[c], false, anyValue, 4);
        const PlotPanel panel({left, top + c * (height + 16.0), width, height}, timeAxis, values);
        panel.DrawFrame(svg);
        panel.DrawYLabel(svg, names[c]);
        for (const double s : triggerSamples) {
            const double px = panel.PixelX(time.AtSample(s));
            svg.Line(px, panel.Area().y, px, panel.Area().Bottom(), triggerColour, 1.0);
        }
        if (anyValue) panel.DrawSeries(svg, n, t, *channels[c], colours[c]);
        else panel.DrawNote(svg, kNoValues);
        if (c == 1) panel.DrawXTicks(svg, time.Label());
    }
    svg.SetHeight(top + side + 48.0);
    return svg.Finish(title, "orbit");
}

}  // namespace Corvane::Lumera::Tool
