/*
 * Turns decoded instrument data into measurements waiting to be stored, each with the point it
 * belongs to. For a DSF file the kind of content decides how many come out, and the file's path in
 * the upload decides the name of the point. For a route the point is known by a hash of the
 * analysis settings instead, with the measured fields blanked out. Nothing is written here; the
 * results are returned in the order of the source.
 */
#include "upload_measurements.h"

#include <cmath>
#include <cstring>
#include <map>

#include "file_digest.h"

namespace Corvane::Lumera::ArchiveImport {

namespace {

// A letter other than these three gives an empty text, not an error.
std::string Direction(char d) { return d == 'H' || d == 'V' || d == 'A' ? std::string(1, d) : std::string(); }

// The point a file in a folder belongs to: its folder.
PointRef FolderPoint(const std::string& relativePath) {
    // The path must contain a slash. "pump/motor/a.dsf" gives the point "pump/motor" of machine
    // "pump"; for "pump/a.dsf" both are "pump", because substr takes the whole name when no slash
    // is found.
    PointRef p;
    const std::size_t slash = relativePath.rfind('/');
    p.name = relativePath.substr(0, slash);
    p.machine = p.name.substr(0, p.name.find('/'));
    return p;
}

// A point of a file at the top of the upload: under the file's stem.
PointRef NamedPoint(const std::string& relativePath, const DsfPoint& pnt, std::size_t index) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken. Just
    // the last extension goes: "a.b.dsf" leaves "a.b". A name whose only dot comes first is kept
    // whole.
    std::string stem = relativePath.substr(relativePath.rfind('/') + 1);
    if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
    std::string name = pnt.name;
    // Unnamed points are numbered from 1, so index 0 becomes "point 1".
    if (name.empty()) name = "point " + std::to_string(index + 1);
    PointRef p;
    p.machine = stem;
    p.name = stem + "/" + name;
    p.number = pnt.number;
    p.direction = Direction(pnt.direction);
    return p;
}

PendingMeasurement Base(PointRef point, const char* kind, const DsfData& dsf) {
    PendingMeasurement m;
    m.point = std::move(point);
    m.kind = kind;
    m.date = DsfUnixTime(dsf.date);
    return m;
}

}  // namespace

// Takes the fields as they stand, with no time zone applied. Years are counted from March, which
// puts the leap day at the end of the year. For 2000-03-01 era is 5 and doy and doe are 0, so days
// is 5 * 146097 - 719468 = 11017.
int64_t DsfUnixTime(const FileDate& d) {
    // Days from 1970-01-01 to the civil date (proleptic Gregorian).
    const int64_t y = int64_t{d.year} - (d.month <= 2 ? 1 : 0);
    // An era is 400 years. Division truncates toward zero, so negative years are shifted by 399
    // first to round down, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t m = d.month;
    // March becomes month 0 and February month 11; (153 * month + 2) / 5 gives the days before
    // that month, 31 for April.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + int64_t{d.day} - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + int64_t{d.hour} * 3600 + int64_t{d.minute} * 60 + d.second;
}

// The root of the sum of squares: lines of 3 and 4 give 5, and no lines give 0. Summing in double
// keeps small lines from being lost beside large ones.
double Overall(const std::vector<float>& lines) {
    double sum = 0;
    for (float v : lines) sum += double{v} * double{v};
    return std::sqrt(sum);
}

std::vector<PendingMeasurement> DsfMeasurements(const DsfData& dsf, const std::string& relativePath) {
    std::vector<PendingMeasurement> out;
    // A file in a folder takes its point's name from the folder; one at the top takes it from its
    // own stem and the point's name.
    const bool inFolder = relativePath.find('/') != std::string::npos;
    if (const auto* s = std::get_if<DsfSpectrum>(&dsf.content)) {
        PointRef p = inFolder ? FolderPoint(relativePath) : NamedPoint(relativePath, s->point, 0);
        // Number and direction come from the file in both cases, as FolderPoint knows only the
        // path.
        p.number = s->point.number;
        p.direction = Direction(s->point.direction);
        PendingMeasurement m = Base(p, "ESP", dsf);
        m.quantity = DsfVariableName(s->variable);
        m.speed = s->speed;
        m.axis = s->span;
        m.values = s->values;
        m.hasOverall = true;
        m.overall = Overall(s->values);
        out.push_back(std::move(m));
    } else if (const auto* w = std::get_if<DsfWaveform>(&dsf.content)) {
        PointRef p = inFolder ? FolderPoint(relativePath) : NamedPoint(relativePath, w->point, 0);
        p.number = w->point.number;
        p.direction = Direction(w->point.direction);
        PendingMeasurement m = Base(p, "FDO", dsf);
        m.quantity = DsfVariableName(w->variable);
        m.speed = w->speed;
        m.axis = w->sampleRate;
        m.values = w->values;
        out.push_back(std::move(m));
    } else if (const auto* o = std::get_if<DsfOrbit>(&dsf.content)) {
        // An orbit has a sensor entry and no point, so its name and number are put into one for
        // NamedPoint to use.
        DsfPoint pnt{};
        pnt.name = o->sensors.name;
        pnt.number = o->sensors.number;
        PointRef p = inFolder ? FolderPoint(relativePath) : NamedPoint(relativePath, pnt, 0);
        p.number = o->sensors.number;
        for (int channel = 0; channel < 2; ++channel) {
            PendingMeasurement m = Base(p, "ORB", dsf);
            m.quantity = DsfVariableName(o->variable);
            m.speed = o->speed;
            m.axis = o->sampleRate;
            // The two channels share point, kind and date; `part` is what tells them apart.
            m.part = channel;
            m.values = channel == 0 ? o->channel1 : o->channel2;
            out.push_back(std::move(m));
        }
    } else if (const auto* t = std::get_if<DsfTrend>(&dsf.content)) {
        for (std::size_t c = 0; c < t->curves.size(); ++c) {
            const DsfCurve& curve = t->curves[c];
            const std::size_t pi = curve.point;
            // `at` throws std::out_of_range if a curve names a point that is not in the list. In a
            // folder the list is not consulted, and the curves share the folder's point.
            PointRef p = inFolder ? FolderPoint(relativePath) : NamedPoint(relativePath, t->points.at(pi), pi);
            PendingMeasurement m = Base(p, "TRD", dsf);
            m.quantity = DsfVariableName(curve.variable);
            m.axis = curve.interval;
            m.part = static_cast<int>(c);
            m.values = curve.values;
            out.push_back(std::move(m));
        }
    } else if (const auto* v = std::get_if<DsfVector>(&dsf.content)) {
        PointRef p = inFolder ? FolderPoint(relativePath) : NamedPoint(relativePath, v->point, 0);
        p.number = v->point.number;
        p.direction = Direction(v->point.direction);
        for (int k = 0; k < 3; ++k) {
            PendingMeasurement m = Base(p, "VCT", dsf);
            m.quantity = "VALUE" + std::to_string(k + 1);
            m.axis = v->interval;
            m.part = k;
            for (const DsfVectorSample& sample : v->samples) {
                const float value = k == 0 ? sample.value1 : k == 1 ? sample.value2 : sample.value3;
                // An invalid sample becomes NaN and is not left out, so the position in the list
                // still gives the time through the interval.
                m.values.push_back(sample.valid ? value : std::nanf(""));
            }
            out.push_back(std::move(m));
        }
    }
    return out;
}

std::vector<uint8_t> StableAnalysisBytes(const AnalysisRecord& record) {
    // Where the instrument's fields lie in the record: count, date, floatValue and the 24-bit
    // data offset (byte 25 is the route's own).
    static constexpr std::size_t kMeasured[][2] = {{4, 2}, {12, 4}, {18, 4}, {22, 3}};
    // Works on a copy, so the record keeps its values. With bytes 4-5, 12-15, 18-21 and 22-24
    // zeroed, two uploads of the same analysis agree even though what was measured differs.
    std::vector<uint8_t> bytes(record.raw.begin(), record.raw.end());
    for (const auto& [offset, size] : kMeasured) std::memset(bytes.data() + offset, 0, size);
    return bytes;
}

std::vector<PendingMeasurement> RouteMeasurements(const RouteUploadData& route) {
    std::vector<PendingMeasurement> out;
    std::map<std::string, uint32_t> seen;  // analyses with the same stable bytes, told apart by their order
    for (std::size_t i = 0; i < route.analyses.size(); ++i) {
        const RouteUploadAnalysis& a = route.analyses[i];
        std::vector<uint8_t> key = StableAnalysisBytes(a.record);
        const std::string base(key.begin(), key.end());
        // The first analysis with these bytes gets 0, the next identical one 1. Identical analyses
        // are thus told apart by their order alone, and swapping two of them swaps their keys.
        const uint32_t occurrence = seen[base]++;
        // Appended lowest byte first, so 1 becomes 01 00 00 00 on any machine. A change to this
        // layout would give every route point a new key.
        for (int k = 0; k < 4; ++k) key.push_back(static_cast<uint8_t>(occurrence >> (8 * k)));
        PendingMeasurement m;
        m.point.routeKey = Sha256Hex(key.data(), key.size());
        m.point.machine = "route";
        // The name shows the first 12 of the 64 hexadecimal digits; routeKey keeps them all.
        m.point.name = "route/" + m.point.routeKey.substr(0, 12);
        // Any kind other than a spectrum is taken as a waveform.
        m.kind = a.record.kind == kAnalysisSpectrum ? "RESP" : "RFDO";
        m.quantity = "RAW";
        m.date = InstrumentUnixTime(a.record.date);
        // The position in the whole route, not the occurrence counted above.
        m.part = static_cast<int>(i);
        m.raw = a.values;
        m.hasFloatValue = true;
        m.floatValue = a.record.floatValue;
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace Corvane::Lumera::ArchiveImport
