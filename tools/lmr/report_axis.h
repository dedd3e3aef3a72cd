// The scales of the report's plots: "nice" tick steps (1, 2 or 5 times a power of ten), tick
// labels printed with just the decimals the step needs, and the unit of time that suits a span.
#pragma once

#include <string>
#include <vector>

namespace Corvane::Lumera::Tool {

struct Axis {
    double lo = 0.0;  // the ends of the axis, in data units
    double hi = 1.0;
    double step = 0.1;  // between ticks
    std::vector<double> ticks;  // multiples of step within [lo, hi]
};

// An axis over [lo, hi] with about `ticks` ticks. With `expand`, the ends move out to the
// nearest ticks (value axes); without, they stay at lo and hi (frequency and time axes). An
// empty or inverted range is widened around its value; ends that are not finite give [0, 1].
Axis NiceAxis(double lo, double hi, int ticks, bool expand);

// The tick value as text: as many decimals as the step needs, and no "-0"; values too large or
// too small for plain decimals in short exponent form ("2.5e+07").
std::string TickText(double value, double step);

// The unit in which a span of time reads best: seconds up to 2 minutes, minutes up to 2 hours,
// hours beyond.
struct TimeUnit {
    const char* name;  // "s", "min", "h"
    double seconds;    // seconds in one unit
};
TimeUnit TimeUnitFor(double spanSeconds);

}  // namespace Corvane::Lumera::Tool
