/*
 * Turns a data range into rounded ticks, their labels and a unit of time. NiceAxis repairs the
 * range, then picks the step, then the ends, then the ticks; TickText needs that same step to
 * choose the decimals.
 */
#include "report_axis.h"

#include <cmath>
#include <cstdio>

namespace Corvane::Lumera::Tool {

namespace {

// 1, 2 or 5 times a power of ten, the smallest not below `raw` (> 0).
double NiceStep(double raw) {
    // For raw = 0.03 the power is 0.01 and the fraction 3, so the step is 0.05.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / power;
    if (fraction <= 1.0) return power;
    if (fraction <= 2.0) return 2.0 * power;
    if (fraction <= 5.0) return 5.0 * power;
    return 10.0 * power;
}

constexpr int kMaxTicks = 50;  // a guard against rounding at the ends of the double range

}  // namespace

Axis NiceAxis(double lo, double hi, int ticks, bool expand) {
    Axis axis;
    if (!std::isfinite(lo) || !std::isfinite(hi)) return NiceAxis(0.0, 1.0, ticks, expand);
    if (hi < lo) std::swap(lo, hi);
    if (hi - lo <= std::abs(hi) * 1e-9 || hi - lo < 1e-300) {
        const double half = lo == 0.0 ? 1.0 : std::abs(lo) * 0.1;
        lo -= half;
        hi += half;
    }
    if (!std::isfinite(hi - lo)) {  // a span beyond the double range: halve the ends
        return NiceAxis(lo / 2.0, hi / 2.0, ticks, expand);
    }
    // 0 to 97 with 5 ticks asks for 24.25 and gets 50; expanded, the axis has ticks at 0, 50 and
    // 100.
    axis.step = NiceStep((hi - lo) / (ticks < 2 ? 1 : ticks - 1));
    if (expand) {
        // The 1e-9 keeps an end that is already a multiple of the step from moving a whole step
        // through rounding.
        lo = std::floor(lo / axis.step + 1e-9) * axis.step;
        hi = std::ceil(hi / axis.step - 1e-9) * axis.step;
    }
    axis.lo = lo;
    axis.hi = hi;
    const double first = std::ceil(lo / axis.step - 1e-9);
    for (int k = 0; k < kMaxTicks; ++k) {
        // Multiplied afresh for each tick, so rounding errors do not add up.
        const double value = (first + k) * axis.step;
        if (value > hi + axis.step * 1e-9) break;
        axis.ticks.push_back(std::abs(value) < axis.step * 1e-9 ? 0.0 : value);
    }
    return axis;
}

std::string TickText(double value, double step) {
    char text[48];
    if (value == 0.0 || std::abs(value) < step * 1e-9) return "0";
    const double magnitude = std::max(std::abs(value), step);
    if (magnitude >= 1e7 || step < 1e-6) {
        // 25000000 with step 5000000 gives 2 digits: "2.5e+07".
        const int digits = static_cast<int>(std::ceil(std::log10(magnitude / step) + 1e-9)) + 1;
        std::snprintf(text, sizeof text, "%.*g", digits < 1 ? 1 : (digits > 10 ? 10 : digits), value);
        return text;
    }
    // A step of 0.05 gives 2 decimals.
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

TimeUnit TimeUnitFor(double spanSeconds) {
    // Written as a negation so that NaN gets seconds too.
    if (!(spanSeconds > 120.0)) return {"s", 1.0};
    if (spanSeconds <= 7200.0) return {"min", 60.0};
    return {"h", 3600.0};
}

}  // namespace Corvane::Lumera::Tool
