// Drawing the report's plots as inline SVG: a canvas that collects elements, and plot panels
// that map data to pixels and draw their grid, ticks, axis labels and series. Every text is
// escaped; coordinates are written with one decimal.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report_axis.h"
#include "report_decimate.h"

namespace Corvane::Lumera::Tool {

struct Box {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double Right() const { return x + width; }
    double Bottom() const { return y + height; }
};

// Colour of the i-th series: distinct colours for up to 15 series, then they repeat.
const char* SeriesColour(std::size_t i);

struct LegendItem {
    enum class Mark { Line, Band, Box };  // a line, a pale band (e.g. invalid samples), a bar
    std::string text;
    std::string colour;
    Mark mark = Mark::Line;
};

class SvgCanvas {
public:
    SvgCanvas(double width, double height) : m_Width(width), m_Height(height) {}

    double Width() const { return m_Width; }
    // Grows the drawing downwards (for plots whose height is known only once laid out).
    void SetHeight(double height) { m_Height = height; }

    // The plot's title, at the top left.
    void Title(std::string_view text);
    // `anchor`: "start", "middle" or "end"; `cls` a class of the page's style sheet or empty.
    void Text(double x, double y, std::string_view text, const char* anchor = "start", const char* cls = "");
    // Text turned a quarter to the left (a value axis label), centred on (x, y).
    void UprightText(double x, double y, std::string_view text);
    void Line(double x1, double y1, double x2, double y2, const char* colour, double width = 1.0);
    void Rect(const Box& box, const char* fill, const char* stroke = "none", double opacity = 1.0);
    void Circle(double x, double y, double r, const char* fill, const char* stroke = "none");
    void Polylines(const std::vector<Polyline>& lines, const char* colour, double width = 1.4);
    // A row of legend entries from (x, y), wrapped to `maxWidth`; returns the height it took.
    double Legend(double x, double y, double maxWidth, const std::vector<LegendItem>& items);

    // The <svg> element: `title` is its accessible name; `kind` becomes a data attribute.
    std::string Finish(std::string_view title, std::string_view kind) const;

private:
    double m_Width;
    double m_Height;
    std::string m_Body;
};

// One plotting area: a pixel box and the axes that map data into it.
class PlotPanel {
public:
    PlotPanel(Box area, Axis x, Axis y) : m_Area(area), m_X(std::move(x)), m_Y(std::move(y)) {}

    const Box& Area() const { return m_Area; }
    const Axis& XAxis() const { return m_X; }
    const Axis& YAxis() const { return m_Y; }
    double PixelX(double v) const;
    double PixelY(double v) const;

    // Background, grid lines, frame and the value axis's tick labels.
    void DrawFrame(SvgCanvas& svg) const;
    // The x axis's tick labels under the panel, and its label below them.
    void DrawXTicks(SvgCanvas& svg, std::string_view label) const;
    // The value axis's label, to the left of its tick labels.
    void DrawYLabel(SvgCanvas& svg, std::string_view label) const;

    // A short note in the middle of the panel ("no values to draw").
    void DrawNote(SvgCanvas& svg, std::string_view note) const;

    // The series (x(i), y(i)), i < count, thinned per pixel column.
    void DrawSeries(SvgCanvas& svg, std::size_t count, const std::function<double(std::size_t)>& x,
                    const std::function<double(std::size_t)>& y, const char* colour) const;

private:
    Box m_Area;
    Axis m_X;
    Axis m_Y;
};

// Smallest and largest finite value of f(i), i < count; false when there is none.
bool FiniteRange(std::size_t count, const std::function<double(std::size_t)>& f, double& lo, double& hi);

}  // namespace Corvane::Lumera::Tool
