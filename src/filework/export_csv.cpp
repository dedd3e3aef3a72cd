/*
 * Turns the contents of a measurement file into CSV text. DSF and ODM data first go into a Table
 * of named columns, filled by one visitor overload per kind of DSF content or from the ODM
 * measurements, and Csv() then writes the columns side by side. A route upload skips the table and
 * is written row by row. ExportCsv chooses between them by the type the contents hold, and refuses
 * other contents with a reason in `why`.
 */
#include "lumera/files/export_csv.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "lumera/files/export_text.h"

namespace Corvane::Lumera {

namespace {

struct Column {
    std::string name;
    std::vector<std::string> cells;
};

// Columns keep the order in which they were added, and their lengths may differ; Csv() evens them
// out.
class Table {
public:
    // A column of `n` cells, cell i being cell(i).
    template <class Cell>
    void Add(std::string name, std::size_t n, Cell cell) {
        Column c{std::move(name), {}};
        c.cells.reserve(n);
        // The cells are made before Add returns, so `cell` may hold references to data that does
        // not outlive the table.
        for (std::size_t i = 0; i < n; ++i) c.cells.push_back(cell(i));
        m_Columns.push_back(std::move(c));
    }
    void AddFloats(std::string name, const std::vector<float>& values) {
        Add(std::move(name), values.size(), [&values](std::size_t i) { return FloatText(values[i]); });
    }

    std::string Csv() const {
        // The longest column sets the number of rows. An orbit with 1024 samples and 3 trigger
        // times gives a header and 1024 rows, the last 1021 of them ending in an empty trigger
        // cell.
        std::size_t rows = 0;
        for (const Column& c : m_Columns) rows = std::max(rows, c.cells.size());
        std::string out;
        Row(out, [](const Column& c) -> const std::string& { return c.name; });
        for (std::size_t r = 0; r < rows; ++r) {
            // A column that has ended gives an empty cell, so the commas still line up. The lambda
            // returns a reference, which is why the blank is the shared object from Empty() and
            // not a temporary that would dangle.
            Row(out, [r](const Column& c) -> const std::string& { return r < c.cells.size() ? c.cells[r] : Empty(); });
        }
        return out;
    }

private:
    static const std::string& Empty() {
        static const std::string empty;
        return empty;
    }
    template <class Cell>
    void Row(std::string& out, Cell cell) const {
        for (std::size_t i = 0; i < m_Columns.size(); ++i) {
            if (i > 0) out.push_back(',');
            out += CsvField(cell(m_Columns[i]));
        }
        out.push_back('\n');
    }

    std::vector<Column> m_Columns;
};

// "value_VEL": a column name with the quantity's tag.
std::string Tagged(const char* name, int8_t variable) { return std::string(name) + "_" + DsfVariableName(variable); }

// The returned lambda holds a reference to `axis`, so it must be used while the content lives.
template <class Axis>
auto TimeColumn(const Axis& axis) {
    return [&axis](std::size_t i) { return FloatText(axis.Time(i)); };
}

Table Dsf(const DsfData& d) {
    Table t;
    struct Visitor {
        Table& t;
        void operator()(const DsfSpectrum& x) const {
            t.Add("frequency_hz", x.values.size(), [&x](std::size_t i) { return FloatText(x.Frequency(i)); });
            t.AddFloats(Tagged("value", x.variable), x.values);
        }
        void operator()(const DsfWaveform& x) const {
            t.Add("time_s", x.values.size(), TimeColumn(x));
            t.AddFloats(Tagged("value", x.variable), x.values);
        }
        void operator()(const DsfOrbit& x) const {
            // The longer channel sets the axis, so no sample of either one lacks a time.
            t.Add("time_s", std::max(x.channel1.size(), x.channel2.size()), TimeColumn(x));
            t.AddFloats(Tagged("channel1", x.variable), x.channel1);
            t.AddFloats(Tagged("channel2", x.variable), x.channel2);
            t.AddFloats("trigger_time_s", x.triggerTimes);
        }
        void operator()(const DsfTrend& x) const {
            // All curves of a trend share one time base; the longest gives the axis.
            const DsfCurve* longest = nullptr;
            for (const DsfCurve& c : x.curves) {
                if (longest == nullptr || c.values.size() > longest->values.size()) longest = &c;
            }
            // Without curves `longest` is null, but the count is then 0 and the lambda is not
            // called; the CSV is just the header time_s.
            t.Add("time_s", longest ? longest->values.size() : 0, [longest](std::size_t r) { return FloatText(longest->Time(r)); });
            for (std::size_t c = 0; c < x.curves.size(); ++c) t.AddFloats(x.CurveName(c), x.curves[c].values);
        }
        void operator()(const DsfVector& x) const {
            const auto& s = x.samples;
            t.Add("time_s", s.size(), TimeColumn(x));
            // An invalid sample keeps its row, so the times stay evenly spaced; this column tells
            // it from a measured 0.
            t.Add("valid", s.size(),
                  [&s](std::size_t i) { return std::string(s[i].valid ? "1" : "0"); });
            t.Add("value1", s.size(), [&s](std::size_t i) { return FloatText(s[i].value1); });
            t.Add("value2", s.size(), [&s](std::size_t i) { return FloatText(s[i].value2); });
            t.Add("value3", s.size(), [&s](std::size_t i) { return FloatText(s[i].value3); });
        }
    };
    std::visit(Visitor{t}, d.content);
    return t;
}

Table Odm(const OdmData& d) {
    const auto& m = d.measurements;
    Table t;
    t.Add("number", m.size(), [&m](std::size_t i) { return IntText(m[i].number); });
    t.Add("code", m.size(), [&m](std::size_t i) { return IntText(m[i].code); });
    t.Add("value1", m.size(), [&m](std::size_t i) { return FloatText(m[i].value1); });
    t.Add("value2", m.size(), [&m](std::size_t i) { return FloatText(m[i].value2); });
    return t;
}

const char* RouteKindName(int16_t kind) {
    if (kind == kAnalysisSpectrum) return "Esp";
    if (kind == kAnalysisWaveform) return "Fdo";
    return "";  // never uploaded
}

// One row per value; written directly, as the rows of one analysis share most of their cells.
std::string RouteUpload(const RouteUploadData& d, const TableIndices* tableIndices) {
    std::string out = "analysis,table_index,kind,date,float_value,index,raw\n";
    for (std::size_t a = 0; a < d.analyses.size(); ++a) {
        const RouteUploadAnalysis& analysis = d.analyses[a];
        std::string lead = IntText(static_cast<int64_t>(a + 1)) + ",";
        // The cell stays empty when no indices were given, the list is too short or this analysis
        // has no match; the comma that ends it is added below in each case.
        if (tableIndices != nullptr && a < tableIndices->size() && (*tableIndices)[a]) {
            lead += IntText(static_cast<int64_t>(*(*tableIndices)[a]));
        }
        lead += std::string(",") + RouteKindName(analysis.record.kind) + "," + InstrumentTimeIso(analysis.record.date) +
                "," + FloatText(analysis.record.floatValue) + ",";
        // Analysis 2 with table index 5 and values {10, -3} gives two rows that start with "2,5,"
        // and end in "0,10" and "1,-3". An analysis without values gives no row.
        for (std::size_t i = 0; i < analysis.values.size(); ++i) {
            out += lead + IntText(static_cast<int64_t>(i)) + "," + IntText(analysis.values[i]) + "\n";
        }
    }
    return out;
}

}  // namespace

// A refusal leaves `csv` as it was. `tableIndices` matters only for an upload and may be null.
bool ExportCsv(const FileContents& contents, std::string& csv, std::string& why, const TableIndices* tableIndices) {
    if (const auto* dsf = std::get_if<DsfData>(&contents)) {
        csv = Dsf(*dsf).Csv();
        return true;
    }
    if (const auto* odm = std::get_if<OdmData>(&contents)) {
        csv = Odm(*odm).Csv();
        return true;
    }
    if (const auto* upload = std::get_if<RouteUploadData>(&contents)) {
        csv = RouteUpload(*upload, tableIndices);
        return true;
    }
    why = "a route file has no measured values to export (lmr inspect summarises it)";
    return false;
}

}  // namespace Corvane::Lumera
