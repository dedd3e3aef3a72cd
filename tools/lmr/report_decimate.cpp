/*
 * Reduces a series to the polylines worth drawing, asking the caller's function for one point at a
 * time. MinMaxPolylines gathers a pixel column in ColumnExtremes and flushes it when the column
 * changes, a gap comes or the series ends; ThinnedPolylines compares each point with the last one
 * kept. Both close a line through EndLine, which drops empty ones.
 */
#include "report_decimate.h"

#include <cmath>

namespace Corvane::Lumera::Tool {

namespace {

bool Finite(const PixelPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Collects the lowest and highest point of the current pixel column.
class ColumnExtremes {
public:
    bool Empty() const { return m_Count == 0; }
    double Column() const { return m_Column; }

    void Start(double column, std::size_t index, const PixelPoint& p) {
        m_Column = column;
        m_Count = 1;
        // The first point is both extremes until another beats it; equal indices then tell FlushTo
        // to write it once.
        m_Low = m_High = p;
        m_LowIndex = m_HighIndex = index;
    }

    void Add(std::size_t index, const PixelPoint& p) {
        ++m_Count;
        // Pixel y grows downwards: the lowest value has the largest y.
        if (p.y > m_Low.y) { m_Low = p; m_LowIndex = index; }
        if (p.y < m_High.y) { m_High = p; m_HighIndex = index; }
    }

    // Appends the column's extremes in the order they came, and empties it.
    void FlushTo(Polyline& line) {
        if (m_Count == 0) return;
        if (m_LowIndex == m_HighIndex) {
            line.push_back(m_Low);
        } else if (m_LowIndex < m_HighIndex) {
            line.push_back(m_Low);
            line.push_back(m_High);
        } else {
            line.push_back(m_High);
            line.push_back(m_Low);
        }
        m_Count = 0;
    }

private:
    double m_Column = 0.0;
    std::size_t m_Count = 0;
    PixelPoint m_Low, m_High;
    std::size_t m_LowIndex = 0, m_HighIndex = 0;
};

void EndLine(std::vector<Polyline>& lines, Polyline& line) {
    // A moved-from vector has unspecified contents, so it is cleared before the caller fills it
    // again.
    if (!line.empty()) lines.push_back(std::move(line));
    line.clear();
}

}  // namespace

std::vector<Polyline> MinMaxPolylines(std::size_t count, const PixelOf& point) {
    std::vector<Polyline> lines;
    if (count == 0) return lines;
    const PixelPoint first = point(0);
    const PixelPoint last = point(count - 1);
    // Without finite ends the width is unknown; 0 columns makes the series count as dense.
    const double columns = std::isfinite(first.x) && std::isfinite(last.x) ? std::abs(last.x - first.x) + 1.0 : 0.0;
    // From x = 0 to 599 there are 600 columns, so thinning starts at 1201 values.
    const bool thin = static_cast<double>(count) > 2.0 * columns;

    Polyline line;
    ColumnExtremes column;
    for (std::size_t i = 0; i < count; ++i) {
        const PixelPoint p = point(i);
        if (!Finite(p)) {
            // Flushed before the line ends, or the column's points would land beyond the gap.
            column.FlushTo(line);
            EndLine(lines, line);
            continue;
        }
        if (!thin) {
            line.push_back(p);
            continue;
        }
        const double x = std::floor(p.x);
        if (!column.Empty() && x == column.Column()) {
            column.Add(i, p);
            continue;
        }
        column.FlushTo(line);
        column.Start(x, i, p);
    }
    column.FlushTo(line);
    EndLine(lines, line);
    return lines;
}

std::vector<Polyline> ThinnedPolylines(std::size_t count, const PixelOf& point) {
    std::vector<Polyline> lines;
    Polyline line;
    for (std::size_t i = 0; i < count; ++i) {
        const PixelPoint p = point(i);
        if (!Finite(p)) {
            EndLine(lines, line);
            continue;
        }
        // Measured from the last point kept, so slow drift still adds up to a new point. The final
        // point is exempt, so the curve ends where the data does.
        if (!line.empty() && std::abs(p.x - line.back().x) < 0.5 && std::abs(p.y - line.back().y) < 0.5 &&
            i + 1 != count) {
            continue;
        }
        line.push_back(p);
    }
    EndLine(lines, line);
    return lines;
}

}  // namespace Corvane::Lumera::Tool
