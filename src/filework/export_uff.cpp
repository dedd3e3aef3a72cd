/*
 * Writes measurement data as UFF type 58 datasets, as text or with binary values. DsfRecords or
 * OdmRecords first turns the contents into Records, each one evenly spaced series of doubles with
 * its axes and id texts. Put then writes each Record as one dataset, adding the file name and date
 * held in Common. Header lines have fixed columns, so free text passes through Field, which cuts
 * it to the width and replaces unprintable characters.
 */
#include "lumera/files/export_uff.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Corvane::Lumera {

namespace {

// Specific data types of the axes.
constexpr int kTypeUnknown = 0;
constexpr int kTypeGeneral = 1;
constexpr int kTypeDisplacement = 8;
constexpr int kTypeVelocity = 11;
constexpr int kTypeAcceleration = 12;
constexpr int kTypeTime = 17;
constexpr int kTypeFrequency = 18;

// Function types.
constexpr int kFunctionGeneral = 0;
constexpr int kFunctionTime = 1;
constexpr int kFunctionSpectrum = 12;

// The type of the ordinate values as given in the header. It must agree with how Put writes them:
// 8 bytes each in binary, 20 columns each in text.
constexpr int kOrdinateRealDouble = 4;

struct AxisInfo {
    int type = kTypeUnknown;
    std::string label = "NONE";
    std::string units = "NONE";
};

// The abscissa is not stored per value: value i lies at start + i * step. The defaults are what
// the dataset shows for anything a builder leaves unset.
struct Record {
    std::string id1, id4;
    int function = kFunctionGeneral;
    std::string entity = "NONE";
    int node = 0;
    int direction = 0;
    double start = 0.0;
    double step = 1.0;
    AxisInfo abscissa;
    AxisInfo ordinate;
    std::vector<double> values;
};

// What every record of one file shares.
struct Common {
    std::string id2;  // the file's name
    std::string id3;  // its date
};

// The attribute lets the compiler check the arguments against the format string, as it does for
// printf.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, not what fitted. A text of 300 characters is cut to
    // 255, and a negative result, an error, gives an empty string.
    return std::string(text, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)));
}

// Text for a fixed-width field: printable ASCII only (anything else becomes '?'), at most
// `width` characters, "NONE" when empty.
std::string Field(const std::string& text, std::size_t width) {
    std::string out;
    for (const char c : text) {
        if (out.size() == width) break;
        out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    }
    return out.empty() ? "NONE" : out;
}

// A record 7 abscissa value in its 13 columns: as many digits as fit after a blank (E13.6 for a
// value that is not negative, E13.5 for one that is).
std::string Abscissa(double v) { return Format(v < 0.0 ? "%13.5E" : "%13.6E", v); }

// Gives the number for the direction column of the dataset; any other letter gives 0, no
// direction.
int DirectionCode(char direction) {
    switch (direction) {
        case 'H': return 1;
        case 'V': return 2;
        case 'A': return 3;
        default: return 0;
    }
}

// The tag of the quantity serves as the units text. For a variable without an axis type of its own
// it is also the label.
AxisInfo Quantity(int8_t variable) {
    const std::string tag = DsfVariableName(variable);
    switch (variable) {
        case 1: return {kTypeAcceleration, "Acceleration", tag};
        case 2: return {kTypeVelocity, "Velocity", tag};
        case 3: return {kTypeDisplacement, "Displacement", tag};
        default: return {kTypeGeneral, tag, tag};
    }
}

// For values whose physical quantity is not known from the file: the label says which field they
// come from.
AxisInfo General(const std::string& label) { return {kTypeGeneral, label, "NONE"}; }

// An axis over time at `rate` samples a second; over the sample number when the rate is no
// usable number.
void TimeAxis(Record& r, double secondsPerSample) {
    // A rate of 0 arrives here as 1.0 / 0.0, which is infinite, and so ends in the sample axis;
    // NaN and negative values do too. A rate of 2560 gives a step of 0.000390625 s. `start` keeps
    // its 0.0 in both branches.
    if (std::isfinite(secondsPerSample) && secondsPerSample > 0.0) {
        r.step = secondsPerSample;
        r.abscissa = {kTypeTime, "Time", "s"};
    } else {
        r.step = 1.0;
        r.abscissa = {kTypeUnknown, "Sample", "NONE"};
    }
}

// Counts from 1, unlike the fallback in TimeAxis, which counts samples from 0.
void IndexAxis(Record& r, const char* label) {
    r.start = 1.0;
    r.step = 1.0;
    r.abscissa = {kTypeUnknown, label, "NONE"};
}

// Widening a float to double is exact, so no value changes.
std::vector<double> Doubles(const std::vector<float>& values) { return {values.begin(), values.end()}; }

template <class Item, class Get>
std::vector<double> DoublesOf(const std::vector<Item>& items, Get get) {
    std::vector<double> out;
    out.reserve(items.size());
    for (const Item& item : items) out.push_back(get(item));
    return out;
}

std::string Rpm(float speed) { return Format("speed %g rpm", static_cast<double>(speed)); }

std::string DateLines(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The month is unsigned, so a wrapped negative one fails the upper bound and cannot index the
    // table.
    const char* mon = month >= 1 && month <= 12 ? kMonths[month - 1] : "???";
    // The date appears twice, short and in full: "05-Mar-24 07:08:09  2024-03-05 07:08:09 UTC".
    // The remainders hold the short form to two digits a field even when a field is out of range;
    // the full form then shows the number as stored.
    return Format("%02u-%s-%02u %02u:%02u:%02u  %04u-%02u-%02u %02u:%02u:%02u UTC", day % 100, mon, year % 100,
                  hour % 100, minute % 100, second % 100, year, month, day, hour, minute, second);
}

std::string PointText(unsigned number, char direction) {
    std::string text = "point " + std::to_string(number);
    // The same three letters as in DirectionCode; another character is left out of the text, as in
    // "point 12".
    if (direction == 'H' || direction == 'V' || direction == 'A') text += std::string(" ") + direction;
    return text;
}

// A spectrum or waveform gives one record, an orbit three, a trend one per curve and a vector
// four, since a record holds a single series.
std::vector<Record> DsfRecords(const DsfData& d) {
    std::vector<Record> records;
    const int analysis = d.index;
    struct Visitor {
        // A local struct cannot use the variables of the enclosing function, so the list and the
        // analysis number come in as members. Being a reference, `out` can be appended to from the
        // const operators.
        std::vector<Record>& out;
        int analysis;
        void operator()(const DsfSpectrum& x) const {
            Record r;
            r.function = kFunctionSpectrum;
            r.id1 = "Spectrum, analysis " + std::to_string(analysis) + ", " +
                    PointText(x.point.number, x.point.direction) + ", " +
                    DsfVariableName(x.variable);
            r.id4 = Rpm(x.speed) +
                    Format(", span %g Hz, %zu lines", static_cast<double>(x.span), x.values.size());
            r.entity = x.point.name;
            r.node = x.point.number;
            r.direction = DirectionCode(x.point.direction);
            const std::size_t n = x.values.size();
            // n lines from 0 to the span have n - 1 gaps: 401 lines over 1000 Hz lie 2.5 Hz apart.
            // A single line has no gap, and the test avoids dividing by 0.
            r.step = n > 1 ? static_cast<double>(x.span) / static_cast<double>(n - 1) : 0.0;
            r.abscissa = {kTypeFrequency, "Frequency", "Hz"};
            r.ordinate = Quantity(x.variable);
            r.values = Doubles(x.values);
            out.push_back(std::move(r));
        }
        void operator()(const DsfWaveform& x) const {
            Record r;
            r.function = kFunctionTime;
            r.id1 = "Waveform, analysis " + std::to_string(analysis) + ", " +
                    PointText(x.point.number, x.point.direction) + ", " +
                    DsfVariableName(x.variable);
            r.id4 =
                Rpm(x.speed) + Format(", %g samples a second", static_cast<double>(x.sampleRate));
            r.entity = x.point.name;
            r.node = x.point.number;
            r.direction = DirectionCode(x.point.direction);
            TimeAxis(r, 1.0 / static_cast<double>(x.sampleRate));
            r.ordinate = Quantity(x.variable);
            r.values = Doubles(x.values);
            out.push_back(std::move(r));
        }
        void operator()(const DsfOrbit& x) const {
            const std::string what = "Orbit, analysis " + std::to_string(analysis) + ", point " +
                                     std::to_string(x.sensors.number) + ", " +
                                     DsfVariableName(x.variable);
            const std::string details =
                Rpm(x.speed) + Format(", %g samples a second%s", static_cast<double>(x.sampleRate),
                                      x.syncSampling ? " (synchronous)" : "");
            // Pointers, so that the samples are copied just once, by Doubles. The index also
            // selects the sensor name, so the order must match sensorNames.
            const std::vector<float>* channels[] = {&x.channel1, &x.channel2};
            for (std::size_t c = 0; c < 2; ++c) {
                Record r;
                r.function = kFunctionTime;
                r.id1 = what + ", channel " + std::to_string(c + 1);
                r.id4 = details;
                r.entity = x.sensors.sensorNames[c];
                r.node = x.sensors.number;
                TimeAxis(r, 1.0 / static_cast<double>(x.sampleRate));
                r.ordinate = Quantity(x.variable);
                r.values = Doubles(*channels[c]);
                out.push_back(std::move(r));
            }
            // The trigger times are the values here, plotted over the trigger number, as they are
            // not evenly spaced samples. The function type keeps its general default. An orbit
            // without triggers still gets this record, with 0 values.
            Record t;
            t.id1 = what + ", trigger times";
            t.id4 = Format("%zu triggers, in s on the channels' time axis", x.triggerTimes.size());
            t.entity = x.sensors.name;
            t.node = x.sensors.number;
            IndexAxis(t, "Trigger");
            t.ordinate = {kTypeTime, "Trigger time", "s"};
            t.values = Doubles(x.triggerTimes);
            out.push_back(std::move(t));
        }
        void operator()(const DsfTrend& x) const {
            for (std::size_t c = 0; c < x.curves.size(); ++c) {
                const DsfCurve& curve = x.curves[c];
                // A curve may refer to a point that the file does not hold. It is still exported,
                // with the entity "NONE", node 0 and direction 0.
                const DsfPoint* point =
                    curve.point < x.points.size() ? &x.points[curve.point] : nullptr;
                Record r;
                r.function = kFunctionTime;
                r.id1 = "Trend, " + x.CurveName(c);
                r.id4 = Format("a value every %g s", static_cast<double>(curve.interval));
                if (point != nullptr) {
                    r.entity = point->name;
                    r.node = point->number;
                    r.direction = DirectionCode(point->direction);
                }
                // Each curve gets its own axis from its own interval, so curves of different
                // lengths need no padding.
                TimeAxis(r, static_cast<double>(curve.interval));
                r.ordinate = Quantity(curve.variable);
                r.values = Doubles(curve.values);
                out.push_back(std::move(r));
            }
        }
        void operator()(const DsfVector& x) const {
            const std::string name = x.point.name;
            // Captures `x` and `name` by reference, which is enough as it is called only within
            // this overload. `what` ends up both in the first id line and as the axis label.
            const auto record = [&](const std::string& what, std::vector<double> values) {
                Record r;
                r.function = kFunctionTime;
                r.id1 = "Vector, " + name + ", " + what;
                r.id4 = Format("a sample every %g s; invalid samples hold 0",
                               static_cast<double>(x.interval));
                r.entity = name;
                r.node = x.point.number;
                TimeAxis(r, static_cast<double>(x.interval));
                r.ordinate = General(what);
                r.values = std::move(values);
                out.push_back(std::move(r));
            };
            const auto& s = x.samples;
            record("value1", DoublesOf(s, [](const DsfVectorSample& v) {
                       return static_cast<double>(v.value1);
                   }));
            record("value2", DoublesOf(s, [](const DsfVectorSample& v) {
                       return static_cast<double>(v.value2);
                   }));
            record("value3", DoublesOf(s, [](const DsfVectorSample& v) {
                       return static_cast<double>(v.value3);
                   }));
            // The flag as a series of 1 and 0 on the same time axis, so that a reader can tell an
            // invalid sample from a measured 0.
            record("valid",
                   DoublesOf(s, [](const DsfVectorSample& v) { return v.valid ? 1.0 : 0.0; }));
        }
    };
    std::visit(Visitor{records, analysis}, d.content);
    return records;
}

// The four series share one axis, the measurement number from 1, so equal positions in them belong
// to the same measurement.
std::vector<Record> OdmRecords(const OdmData& d) {
    std::vector<Record> records;
    const auto& m = d.measurements;
    const auto record = [&](const char* what, std::vector<double> values) {
        Record r;
        r.id1 = "ODS test, " + d.title + ", " + what;
        r.id4 = Format("speed %d rpm, %zu measurements", d.speed, m.size());
        IndexAxis(r, "Measurement");
        r.ordinate = General(what);
        r.values = std::move(values);
        records.push_back(std::move(r));
    };
    record("number",
           DoublesOf(m, [](const OdmMeasurement& v) { return static_cast<double>(v.number); }));
    record("code",
           DoublesOf(m, [](const OdmMeasurement& v) { return static_cast<double>(v.code); }));
    record("value1",
           DoublesOf(m, [](const OdmMeasurement& v) { return static_cast<double>(v.value1); }));
    record("value2",
           DoublesOf(m, [](const OdmMeasurement& v) { return static_cast<double>(v.value2); }));
    return records;
}

// Both texts are cut to 20 characters, because a longer one would push the columns after it out of
// place. The strings from Field live until Format has returned.
std::string AxisLine(const AxisInfo& a) {
    return Format("%10d%5d%5d%5d %-20s %-20s\n", a.type, 0, 0, 0, Field(a.label, 20).c_str(), Field(a.units, 20).c_str());
}

// Appends one dataset, enclosed in its two "-1" lines. `number` is the 1-based position of the
// record in the file.
void Put(std::string& out, const Record& r, int number, const Common& common, bool binary) {
    const std::size_t n = r.values.size();
    out += "    -1\n";
    if (binary) {
        // Little-endian IEEE 754, 11 header lines, then the bytes.
        out += Format("%6d%c%6d%6d%12d%12zu%6d%6d%12d%12d\n", 58, 'b', 1, 2, 11, n * sizeof(double), 0, 0, 0, 0);
    } else {
        out += "    58\n";
    }
    // The header takes 11 lines from here: five ids, the function line, the data line and four
    // axes. The binary line above states that 11, so a line added or removed here must change it
    // too.
    for (const std::string* id : {&r.id1, &common.id2, &common.id3, &r.id4}) out += Format("%-80s\n", Field(*id, 80).c_str());
    out += Format("%-80s\n", "NONE");
    out += Format("%5d%10d%5d%10d %-10s%10d%4d %-10s%10d%4d\n", r.function, number, 1, 0, Field(r.entity, 10).c_str(),
                  r.node, r.direction, "NONE", 0, 0);
    // The 1 after the count declares even spacing, so start and step stand for the whole abscissa
    // and the data holds ordinates alone.
    out += Format("%10d%10zu%10d", kOrdinateRealDouble, n, 1) + Abscissa(r.start) + Abscissa(r.step) + Abscissa(0.0) + "\n";
    out += AxisLine(r.abscissa);
    out += AxisLine(r.ordinate);
    out += AxisLine({kTypeUnknown, "NONE", "NONE"});  // ordinate denominator
    out += AxisLine({kTypeUnknown, "NONE", "NONE"});  // z axis
    if (binary) {
        // Taken before the resize: the bytes of value i begin at at + 8 * i.
        const std::size_t at = out.size();
        out.resize(at + n * sizeof(double));
        for (std::size_t i = 0; i < n; ++i) {
            uint64_t bits = 0;
            // Copies the bit pattern of the double; a cast would convert its value instead.
            std::memcpy(&bits, &r.values[i], sizeof bits);
            // Shifting puts the lowest byte first whatever the byte order of the machine, as the
            // header promises. 1.0 has the bits 3FF0000000000000 and is written as six zero bytes,
            // then F0 and 3F.
            for (int b = 0; b < 8; ++b) out[at + 8 * i + static_cast<std::size_t>(b)] = static_cast<char>(bits >> (8 * b));
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            out += Format("%20.12E", r.values[i]);
            // Four values to a line, and the last line is ended even when it is short: 6 values
            // give lines of 4 and 2. Without values no line is written.
            if (i % 4 == 3 || i + 1 == n) out.push_back('\n');
        }
    }
    // In binary form this follows the last data byte directly, with no line break between, so the
    // byte count in the first line stays exact.
    out += "    -1\n";
}

}  // namespace

// Refused contents leave `bytes` as they were, since it is cleared only after the type check.
// `name` becomes the second id line of each dataset.
bool ExportUff(const FileContents& contents, const std::string& name, bool binary, std::string& bytes,
               std::string& why) {
    std::vector<Record> records;
    Common common;
    common.id2 = name;
    // The fields as unsigned, as a DSF file stores them (and an ODM date's negative field wraps).
    const auto dateLines = [](const FileDate& t) {
        const auto u = [](int32_t v) { return static_cast<unsigned>(v); };
        return DateLines(u(t.year), u(t.month), u(t.day), u(t.hour), u(t.minute), u(t.second));
    };
    if (const auto* dsf = std::get_if<DsfData>(&contents)) {
        common.id3 = dateLines(dsf->date);
        records = DsfRecords(*dsf);
    } else if (const auto* odm = std::get_if<OdmData>(&contents)) {
        common.id3 = dateLines(odm->date);
        records = OdmRecords(*odm);
    } else {
        why = "a route or route upload file has no physical axis for UFF (export it as CSV)";
        return false;
    }
    bytes.clear();
    for (std::size_t i = 0; i < records.size(); ++i) Put(bytes, records[i], static_cast<int>(i + 1), common, binary);
    return true;
}

}  // namespace Corvane::Lumera
