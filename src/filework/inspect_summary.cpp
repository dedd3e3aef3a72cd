/*
 * Boils a parsed file down to a JSON object of counts, ranges and descriptions, and turns such an
 * object into indented lines of text. Summarize hands the object to the filler that fits the type
 * held, and the fillers share helpers such as Range and Axis. SummaryText knows nothing of the
 * file types: it walks the members in the order they were set, so the order of the Set calls is
 * the order of the lines. Keys carry meaning too, since Label reads units off their endings and
 * Item looks for a leading "name".
 */
#include "lumera/files/inspect_summary.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "lumera/files/display_text.h"
#include "lumera/files/export_text.h"

namespace Corvane::Lumera {

namespace {

// {"min": ..., "max": ...} of the finite values, with the count of values that are not finite
// when there are any; null when no value is finite.
template <class Values, class Get>
JsonValue Range(const Values& values, Get get) {
    // Tells whether lo and hi hold a real value yet. Without it their starting 0 would pass for
    // the minimum of values that are all positive.
    bool any = false;
    float lo = 0.0f, hi = 0.0f;
    std::size_t notFinite = 0;
    for (const auto& item : values) {
        const float v = get(item);
        // Kept out of the comparisons: a NaN taken first would stay, because every later
        // comparison with it is false.
        if (!std::isfinite(v)) {
            ++notFinite;
            continue;
        }
        if (!any || v < lo) lo = v;
        if (!any || v > hi) hi = v;
        any = true;
    }
    // Only an empty input gives null here. Three NaN values give an object with "not_finite" 3 and
    // neither "min" nor "max".
    if (!any && notFinite == 0) return nullptr;
    JsonValue range = JsonValue::MakeObject();
    if (any) range.Set("min", lo).Set("max", hi);
    if (notFinite > 0) range.Set("not_finite", notFinite);
    return range;
}

template <class Values>
JsonValue Range(const Values& values) {
    return Range(values, [](float v) { return v; });
}

JsonValue Direction(char letter) {
    // A zero letter means there is no direction. The null shows as "-" in the text form.
    if (letter == 0) return nullptr;
    return std::string(1, letter);
}

// An axis from its first to its last point.
JsonValue Axis(float from, float to) { return JsonValue::MakeObject().Set("from", from).Set("to", to); }

void Dsf(JsonValue& s, const DsfData& d) {
    s.Set("kind", DsfKindTag(d.kind));
    // std::visit passes only the content, so the visitor also holds references to the output
    // object and to the whole file, whose index and date the overloads need. Each content type
    // needs its own overload, or the visit does not compile.
    struct Visitor {
        JsonValue& s;
        const DsfData& d;
        void operator()(const DsfSpectrum& x) const {
            const std::size_t n = x.values.size();
            s.Set("description", "spectrum").Set("analysis", d.index).Set("point", x.point.number);
            s.Set("direction", Direction(x.point.direction))
                .Set("quantity", DsfVariableName(x.variable));
            s.Set("date", d.date.Text()).Set("speed_rpm", float{x.speed}).Set("values", n);
            s.Set("range", Range(x.values));
            // The axis ends at the last index, n - 1. The test matters because n is unsigned: with
            // no values n - 1 would wrap to a huge index. An empty spectrum gives an axis from 0
            // to 0.
            s.Set("frequency", Axis(0.0f, n > 0 ? x.Frequency(n - 1) : 0.0f));
        }
        void operator()(const DsfWaveform& x) const {
            const std::size_t n = x.values.size();
            s.Set("description", "waveform").Set("analysis", d.index).Set("point", x.point.number);
            s.Set("direction", Direction(x.point.direction))
                .Set("quantity", DsfVariableName(x.variable));
            s.Set("date", d.date.Text()).Set("speed_rpm", float{x.speed});
            s.Set("sample_rate", float{x.sampleRate})
                .Set("values", n)
                .Set("range", Range(x.values));
            s.Set("time_s", Axis(0.0f, n > 0 ? x.Time(n - 1) : 0.0f));
        }
        void operator()(const DsfOrbit& x) const {
            // The record count and the time axis go by channel 1; channel 2 shows through its
            // range alone.
            const std::size_t n = x.channel1.size();
            s.Set("description", "orbit").Set("analysis", d.index).Set("point", x.sensors.number);
            s.Set("quantity", DsfVariableName(x.variable)).Set("date", d.date.Text());
            s.Set("speed_rpm", float{x.speed}).Set("sample_rate", float{x.sampleRate});
            s.Set("sync_sampling", x.syncSampling != 0).Set("records", n);
            s.Set("channel1", Range(x.channel1)).Set("channel2", Range(x.channel2));
            s.Set("triggers", x.triggerTimes.size()).Set("trigger_times_s", Range(x.triggerTimes));
            s.Set("time_s", Axis(0.0f, n > 0 ? x.Time(n - 1) : 0.0f));
        }
        void operator()(const DsfTrend& x) const {
            s.Set("description", "trend").Set("date", d.date.Text());
            JsonValue points = JsonValue::MakeArray();
            for (const DsfPoint& p : x.points) points.Push(p.name);
            s.Set("points", std::move(points));
            JsonValue curves = JsonValue::MakeArray();
            // Walks by index because CurveName needs the position of the curve, not the curve
            // itself. "name" is set first so that Item can lead the text line with it.
            for (std::size_t c = 0; c < x.curves.size(); ++c) {
                const DsfCurve& curve = x.curves[c];
                curves.Push(JsonValue::MakeObject()
                                .Set("name", x.CurveName(c))
                                .Set("values", curve.values.size())
                                .Set("interval_s", float{curve.interval})
                                .Set("range", Range(curve.values)));
            }
            s.Set("curves", std::move(curves));
            // Curves may differ in length, so the time axis follows the one with the most values,
            // the first of them on a tie: with 25, 40 and 40 values it is the second. The choice
            // goes by count, not by duration. When no curve holds a value, "time_s" is left out.
            const DsfCurve* longest = nullptr;
            for (const DsfCurve& c : x.curves) {
                if (longest == nullptr || c.values.size() > longest->values.size()) longest = &c;
            }
            if (longest != nullptr && !longest->values.empty()) {
                s.Set("time_s", Axis(0.0f, longest->Time(longest->values.size() - 1)));
            }
        }
        void operator()(const DsfVector& x) const {
            // Ranges are taken over the valid samples only, while "samples" counts them all: 10
            // samples with 2 invalid ones show 10 and 8.
            std::vector<DsfVectorSample> valid;
            for (const DsfVectorSample& sample : x.samples) {
                if (sample.valid) valid.push_back(sample);
            }
            s.Set("description", "vector")
                .Set("point", x.point.name)
                .Set("channel", x.point.number);
            s.Set("date", d.date.Text()).Set("interval_s", float{x.interval});
            s.Set("samples", x.samples.size()).Set("valid", valid.size());
            s.Set("value1", Range(valid, [](const DsfVectorSample& v) { return float{v.value1}; }));
            s.Set("value2", Range(valid, [](const DsfVectorSample& v) { return float{v.value2}; }));
            s.Set("value3", Range(valid, [](const DsfVectorSample& v) { return float{v.value3}; }));
        }
    };
    std::visit(Visitor{s, d}, d.content);
}

void Odm(JsonValue& s, const OdmData& d) {
    s.Set("kind", "ODM")
        .Set("description", "ODS test")
        .Set("title", d.title)
        .Set("date", d.date.Text());
    s.Set("speed_rpm", d.speed).Set("measurements", d.measurements.size());
    s.Set("value1", Range(d.measurements, [](const OdmMeasurement& m) { return float{m.value1}; }));
    s.Set("value2", Range(d.measurements, [](const OdmMeasurement& m) { return float{m.value2}; }));
    s.Set("trailer", "ok");
}

// Shared by both route kinds, so that their table counts have the same keys and order.
void Tables(JsonValue& s, const RouteTables& t) {
    const std::size_t measured = t.MeasuredPoints();
    s.Set("routes", t.routes.size()).Set("machines", t.machines.size()).Set("points", t.points.size());
    // Taken by subtraction, so the two counts add up to "points". MeasuredPoints must not exceed
    // the number of points, or the unsigned difference would wrap.
    s.Set("points_measured", measured).Set("points_unmeasured", t.points.size() - measured);
}

// Counts the two known kinds; an analysis of another kind goes into neither, so the two may add up
// to less than the whole list. The getter lets one loop serve lists whose items are records and
// lists whose items contain one. The prefix "uploaded" gives the keys "uploaded_esp" and
// "uploaded_fdo".
template <class Analyses, class Get>
void KindCounts(JsonValue& s, const char* prefix, const Analyses& analyses, Get record) {
    std::size_t esp = 0, fdo = 0;
    for (const auto& a : analyses) {
        const int16_t kind = record(a).kind;
        if (kind == kAnalysisSpectrum) ++esp;
        if (kind == kAnalysisWaveform) ++fdo;
    }
    s.Set(std::string(prefix) + "_esp", esp).Set(std::string(prefix) + "_fdo", fdo);
}

void Route(JsonValue& s, const RouteFileData& d) {
    s.Set("kind", "LRF").Set("description", "route file");
    Tables(s, d.tables);
    s.Set("analyses", d.analyses.size());
    // The return type is spelled out to hand back a reference; a lambda with a deduced type would
    // copy the record at each call.
    KindCounts(s, "analyses", d.analyses,
               [](const AnalysisRecord& a) -> const AnalysisRecord& { return a; });
    s.Set("trailing_bytes", d.trailingBytes);
}

void RouteUpload(JsonValue& s, const RouteUploadData& d) {
    s.Set("kind", "LRM").Set("description", "route upload file");
    Tables(s, d.tables);
    std::size_t values = 0;
    for (const RouteUploadAnalysis& a : d.analyses) values += a.values.size();
    s.Set("analyses_uploaded", d.analyses.size());
    KindCounts(s, "uploaded", d.analyses,
               [](const RouteUploadAnalysis& a) -> const AnalysisRecord& { return a.record; });
    s.Set("values", values);
    s.Set("esp_not_uploaded", d.espNotUploaded).Set("fdo_not_uploaded", d.fdoNotUploaded);
    s.Set("points_not_measured", d.pointsNotMeasured);
}

// Null counts as a scalar, so Inline shows it as "-" and does not look for members.
bool IsScalar(const JsonValue& v) { return !v.IsObject() && !v.IsArray(); }

// "speed_rpm" as "speed (rpm)", "time_s" as "time (s)", "points_measured" as "points measured".
std::string Label(const std::string& key) {
    std::string label = key;
    std::string unit;
    // The ending is cut off and kept as the unit: "trigger_times_s" becomes "trigger times (s)". A
    // new key that happens to end in "_s" would be shown as seconds too.
    for (const char* suffix : {"_s", "_rpm"}) {
        const std::string tail(suffix);
        // The strict comparison leaves a key that is nothing but the suffix as it is, and keeps
        // the subtraction from wrapping.
        if (label.size() > tail.size() && label.compare(label.size() - tail.size(), tail.size(), tail) == 0) {
            unit = " (" + tail.substr(1) + ")";
            label.resize(label.size() - tail.size());
        }
    }
    for (char& c : label) {
        if (c == '_') c = ' ';
    }
    return label + unit;
}

// "(text)". Built by appending: `"(" + text + ")"` makes g++ 12 warn falsely at -O3
// (-Wrestrict inside std::string, GCC bug 105329).
std::string Parenthesized(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '(';
    out += text;
    out += ')';
    return out;
}

// An object or array on one line: "min -1, max 2"; "CANAL 1, TRIGGER".
std::string Inline(const JsonValue& v) {
    // The recursion ends here. Containers never reach PlainText, which has only placeholders for
    // them.
    if (IsScalar(v)) return v.PlainText();
    std::string out;
    const auto add = [&out](const std::string& piece) {
        if (!out.empty()) out += ", ";
        out += piece;
    };
    if (v.IsArray()) {
        // A nested container gets parentheses so that its commas do not mix with those of the
        // outer list. An empty array reads "none", an empty object gives an empty text.
        for (const JsonValue& item : v.Items()) add(IsScalar(item) ? item.PlainText() : Parenthesized(Inline(item)));
        return out.empty() ? "none" : out;
    }
    for (const auto& [key, value] : v.Members()) {
        // Values 25 with a range from -1 to 2 read "values 25, range (min -1, max 2)". An array
        // within an object goes without parentheses.
        add(Label(key) + " " + (IsScalar(value) || value.IsArray() ? Inline(value) : Parenthesized(Inline(value))));
    }
    return out;
}

// One item of a list of objects, led by its name when it has one: "CANAL 1 VEL: values 25, ...".
std::string Item(const JsonValue& item) {
    // The name counts only in first place; an object that holds it further on is written like any
    // other.
    if (!item.IsObject() || item.Members().empty() || item.Members().front().first != "name") return Inline(item);
    // A copy without the first member, so that the name is not repeated after the colon.
    JsonValue rest = JsonValue::MakeObject();
    for (std::size_t i = 1; i < item.Members().size(); ++i) rest.Set(item.Members()[i].first, item.Members()[i].second);
    return item.Members().front().second.PlainText() + ": " + Inline(rest);
}

}  // namespace

// The variant holds one type, so at most one of these tests succeeds. A type with no line here
// would give a summary of the path alone.
JsonValue Summarize(const std::string& path, const FileContents& contents) {
    JsonValue s = JsonValue::MakeObject();
    s.Set("path", path);
    if (const auto* dsf = std::get_if<DsfData>(&contents)) Dsf(s, *dsf);
    if (const auto* odm = std::get_if<OdmData>(&contents)) Odm(s, *odm);
    if (const auto* route = std::get_if<RouteFileData>(&contents)) Route(s, *route);
    if (const auto* upload = std::get_if<RouteUploadData>(&contents)) RouteUpload(s, *upload);
    return s;
}

// The offset is set only when the error has one, so that a missing offset is not taken for 0. The
// path comes first as in Summarize, and SummaryText can print either object.
JsonValue SummarizeError(const std::string& path, const ReadError& error) {
    JsonValue e = JsonValue::MakeObject();
    if (error.hasOffset) e.Set("offset", error.offset);
    e.Set("reason", error.reason);
    return JsonValue::MakeObject().Set("path", path).Set("error", std::move(e));
}

std::string SummaryText(const JsonValue& summary) {
    // Each line goes through DisplayText: a name holding a line feed or an ESC sequence shows it
    // escaped and cannot start a line of its own or reach the terminal.
    std::string out;
    // The line end is added after DisplayText, so that it is not escaped along with the text.
    const auto line = [&out](const std::string& text) { out += DisplayText(text) + "\n"; };
    for (const auto& [key, value] : summary.Members()) {
        if (key == "path") {
            line(value.PlainText());
            continue;
        }
        // The first item decides for the whole list: objects or arrays get a line each. Lists of
        // plain values and empty lists fall through to a single line below, where an empty one
        // reads "none".
        if (value.IsArray() && !value.Items().empty() && !IsScalar(value.Items().front())) {
            line("  " + Label(key) + ":");
            for (const JsonValue& item : value.Items()) line("    " + Item(item));
            continue;
        }
        line("  " + Label(key) + ": " + Inline(value));
    }
    return out;
}

}  // namespace Corvane::Lumera
