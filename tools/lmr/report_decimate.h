// Thinning a long series for drawing: per pixel column only its smallest and largest value are
// kept, in the order they came, so a plot of 36,000 values looks the same as the full line but
// takes a few hundred points. Values that are not finite break the line.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace Corvane::Lumera::Tool {

struct PixelPoint {
    double x = 0.0;
    double y = 0.0;
};
using Polyline = std::vector<PixelPoint>;

// Point i of a series, already in pixels: x non-decreasing with i; a y that is not finite is a
// gap.
using PixelOf = std::function<PixelPoint(std::size_t)>;

// The series as polylines (split at gaps). When it has more than two points per pixel column,
// each column of one pixel keeps only its lowest and highest point.
std::vector<Polyline> MinMaxPolylines(std::size_t count, const PixelOf& point);

// For X-Y plots (orbits), where x does not grow: drops each point that lands within half a
// pixel of the one before it, and splits at points that are not finite.
std::vector<Polyline> ThinnedPolylines(std::size_t count, const PixelOf& point);

}  // namespace Corvane::Lumera::Tool
