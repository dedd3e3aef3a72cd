// The C interface over the file readers: each file's contents as the plain structs of
// lumera.h, every array and text of one file owned by one allocation the caller frees with
// lumera_file_free.
#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "lumera/files/any_file_reader.h"
#include "lumera/files/export_folder.h"
#include "lumera/files/export_formats.h"
#include "lumera/files/upload_verify.h"
#include "fixed_text.h"
#include "lumera/lumera.h"

namespace Corvane::Lumera::CInterface {
namespace {

// What the pointers of one lumera_file point into. Deques keep their elements in place as
// they grow; a vector's buffer stays where it is when the vector is moved into one.
class Storage {
public:
    const char* Text(std::string text) { return texts_.emplace_back(std::move(text)).c_str(); }
    template <class T>
    const T* Array(std::vector<T> items) {
        if (items.empty()) return nullptr;
        return std::get<std::deque<std::vector<T>>>(arrays_).emplace_back(std::move(items)).data();
    }

private:
    std::deque<std::string> texts_;
    std::tuple<std::deque<std::vector<float>>, std::deque<std::vector<uint8_t>>,
               std::deque<std::vector<int32_t>>, std::deque<std::vector<lumera_dsf_point>>,
               std::deque<std::vector<lumera_curve>>, std::deque<std::vector<lumera_ods_measurement>>,
               std::deque<std::vector<lumera_route_record>>, std::deque<std::vector<lumera_route_point>>,
               std::deque<std::vector<lumera_route_analysis>>>
        arrays_;
};

// The block lumera_read hands out: the file first, so that its address is the block's.
struct Owned {
    lumera_file file;
    Storage* storage;
};
static_assert(std::is_standard_layout_v<Owned>);

// A float array of n elements from f(i).
template <class F>
std::vector<float> Floats(std::size_t n, F f) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = f(i);
    return v;
}

class Builder {
public:
    Builder(lumera_file& file, Storage& storage) : f_(file), s_(storage) {}

    void Fill(const DsfData& d) {
        f_.index = d.index;
        f_.date = lumera_datetime{d.date.year, d.date.month, d.date.day, d.date.hour, d.date.minute,
                                  d.date.second};
        std::visit([&](const auto& content) { Content(content); }, d.content);
    }

    void Fill(const OdmData& d) {
        f_.kind = LUMERA_FILE_ODM;
        f_.date = lumera_datetime{d.date.year, d.date.month,  d.date.day,
                                  d.date.hour, d.date.minute, d.date.second};
        lumera_ods& o = f_.ods;
        o.title = s_.Text(d.title);
        o.speed = d.speed;
        o.trailer = d.trailer;
        std::vector<lumera_ods_measurement> m;
        m.reserve(d.measurements.size());
        for (const OdmMeasurement& r : d.measurements)
            m.push_back({r.number, r.code, r.value1, r.value2});
        o.count = m.size();
        o.measurements = s_.Array(std::move(m));
    }

    void Fill(const RouteFileData& d) {
        f_.kind = LUMERA_FILE_LRF;
        Tables(d.tables);
        std::vector<lumera_route_analysis> analyses;
        analyses.reserve(d.analyses.size());
        for (const AnalysisRecord& r : d.analyses) analyses.push_back(Analysis(r));
        f_.route.analysis_count = analyses.size();
        f_.route.analyses = s_.Array(std::move(analyses));
        f_.route.trailing_bytes = d.trailingBytes;
    }

    void Fill(const RouteUploadData& d) {
        f_.kind = LUMERA_FILE_LRM;
        Tables(d.tables);
        std::vector<lumera_route_analysis> analyses;
        analyses.reserve(d.analyses.size());
        for (const RouteUploadAnalysis& a : d.analyses) {
            lumera_route_analysis c = Analysis(a.record);
            c.value_count = a.values.size();
            c.values = s_.Array(a.values);
            analyses.push_back(c);
        }
        f_.route.analysis_count = analyses.size();
        f_.route.analyses = s_.Array(std::move(analyses));
        f_.route.esp_not_uploaded = d.espNotUploaded;
        f_.route.fdo_not_uploaded = d.fdoNotUploaded;
        f_.route.points_not_measured = d.pointsNotMeasured;
    }

private:
    lumera_dsf_point Point(const DsfPoint& p) {
        return lumera_dsf_point{s_.Text(p.name), p.number, p.direction};
    }
    const char* Variable(int8_t code) { return s_.Text(DsfVariableName(code)); }

    void Content(const DsfSpectrum& d) {
        f_.kind = LUMERA_FILE_ESP;
        lumera_spectrum& c = f_.spectrum;
        c.variable = Variable(d.variable);
        c.point = Point(d.point);
        c.span = d.span;
        c.factor_c = d.factorC;
        c.speed = d.speed;
        c.count = d.values.size();
        c.x = s_.Array(Floats(c.count, [&](std::size_t i) { return d.Frequency(i); }));
        c.values = s_.Array(d.values);
    }

    void Content(const DsfWaveform& d) {
        f_.kind = LUMERA_FILE_FDO;
        lumera_waveform& c = f_.waveform;
        c.variable = Variable(d.variable);
        c.point = Point(d.point);
        c.sample_rate = d.sampleRate;
        c.speed = d.speed;
        c.count = d.values.size();
        c.x = s_.Array(Floats(c.count, [&](std::size_t i) { return d.Time(i); }));
        c.values = s_.Array(d.values);
    }

    void Content(const DsfOrbit& d) {
        f_.kind = LUMERA_FILE_ORB;
        lumera_orbit& c = f_.orbit;
        c.variable = Variable(d.variable);
        c.name = s_.Text(d.sensors.name);
        c.number = d.sensors.number;
        for (std::size_t i = 0; i < 3; ++i) {
            c.sensor_names[i] = s_.Text(d.sensors.sensorNames[i]);
            c.sensor_values[i] = d.sensors.sensorValues[i];
        }
        c.sample_rate = d.sampleRate;
        c.sync_sampling = d.syncSampling;
        c.speed = d.speed;
        c.count = std::max(d.channel1.size(), d.channel2.size());
        c.x = s_.Array(Floats(c.count, [&](std::size_t i) { return d.Time(i); }));
        c.channel1_count = d.channel1.size();
        c.channel1 = s_.Array(d.channel1);
        c.channel2_count = d.channel2.size();
        c.channel2 = s_.Array(d.channel2);
        c.trigger_count = d.triggerTimes.size();
        c.trigger_times = s_.Array(d.triggerTimes);
    }

    void Content(const DsfTrend& d) {
        f_.kind = LUMERA_FILE_TRD;
        std::vector<lumera_dsf_point> points;
        for (const DsfPoint& p : d.points) points.push_back(Point(p));
        std::vector<lumera_curve> curves;
        for (std::size_t i = 0; i < d.curves.size(); ++i) {
            const DsfCurve& curve = d.curves[i];
            lumera_curve c{};
            c.name = s_.Text(d.CurveName(i));
            c.point = curve.point;
            c.variable = Variable(curve.variable);
            c.interval = curve.interval;
            c.count = curve.values.size();
            c.x = s_.Array(Floats(c.count, [&](std::size_t r) { return curve.Time(r); }));
            c.values = s_.Array(curve.values);
            curves.push_back(c);
        }
        f_.trend.point_count = points.size();
        f_.trend.points = s_.Array(std::move(points));
        f_.trend.curve_count = curves.size();
        f_.trend.curves = s_.Array(std::move(curves));
    }

    void Content(const DsfVector& d) {
        f_.kind = LUMERA_FILE_VCT;
        lumera_vector& c = f_.vector;
        c.variable = Variable(d.variable);
        c.point = Point(d.point);
        c.interval = d.interval;
        c.flag = d.flag;
        c.count = d.samples.size();
        c.x = s_.Array(Floats(c.count, [&](std::size_t r) { return d.Time(r); }));
        std::vector<uint8_t> valid(c.count);
        std::vector<float> values(3 * c.count);
        for (std::size_t r = 0; r < c.count; ++r) {
            const DsfVectorSample& sample = d.samples[r];
            valid[r] = sample.valid ? 1 : 0;
            values[3 * r] = sample.value1;
            values[3 * r + 1] = sample.value2;
            values[3 * r + 2] = sample.value3;
        }
        c.valid = s_.Array(std::move(valid));
        c.values = s_.Array(std::move(values));
    }

    template <class C, class Record>
    static std::vector<C> Raw(const std::vector<Record>& records) {
        static_assert(sizeof(Record::raw) == sizeof(C::raw));
        std::vector<C> out(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            std::memcpy(out[i].raw, records[i].raw.data(), sizeof out[i].raw);
        }
        return out;
    }

    void Tables(const RouteTables& t) {
        lumera_route& r = f_.route;
        r.route_count = t.routes.size();
        r.routes = s_.Array(Raw<lumera_route_record>(t.routes));
        r.machine_count = t.machines.size();
        r.machines = s_.Array(Raw<lumera_route_record>(t.machines));
        std::vector<lumera_route_point> points = Raw<lumera_route_point>(t.points);
        for (std::size_t i = 0; i < points.size(); ++i) points[i].date = t.points[i].date;
        r.point_count = points.size();
        r.points = s_.Array(std::move(points));
    }

    static lumera_route_analysis Analysis(const AnalysisRecord& record) {
        lumera_route_analysis a{};
        a.kind = record.kind;
        a.count = record.count;
        a.date = record.date;
        a.float_value = record.floatValue;
        static_assert(sizeof record.raw == sizeof a.raw);
        std::memcpy(a.raw, record.raw.data(), sizeof a.raw);
        return a;
    }

    lumera_file& f_;
    Storage& s_;
};

void Fail(lumera_read_error* error, const ReadError& e) {
    if (error == nullptr) return;
    *error = lumera_read_error{};
    error->has_offset = e.hasOffset ? 1 : 0;
    error->offset = e.hasOffset ? e.offset : 0;
    CopyText(error->message, e.Message());
}

void Fail(lumera_read_error* error, const std::string& path, const char* reason) {
    ReadError e;
    e.file = path;
    e.hasOffset = false;
    e.reason = reason;
    Fail(error, e);
}

}  // namespace
}  // namespace Corvane::Lumera::CInterface

using namespace Corvane::Lumera;
using namespace Corvane::Lumera::CInterface;

extern "C" {

const char* lumera_file_kind_name(int kind) {
    switch (kind) {
    case LUMERA_FILE_ESP: return "ESP";
    case LUMERA_FILE_FDO: return "FDO";
    case LUMERA_FILE_ORB: return "ORB";
    case LUMERA_FILE_TRD: return "TRD";
    case LUMERA_FILE_VCT: return "VCT";
    case LUMERA_FILE_ODM: return "ODM";
    case LUMERA_FILE_LRF: return "LRF";
    case LUMERA_FILE_LRM: return "LRM";
    default: return nullptr;
    }
}

lumera_file* lumera_read(const char* path, lumera_read_error* error) {
    if (path == nullptr) {
        Fail(error, std::string(), "no path given");
        return nullptr;
    }
    Owned* owned = nullptr;
    try {
        const ReadResult<FileContents> read = ReadAnyFile(path);
        if (!read) {
            Fail(error, read.error());
            return nullptr;
        }
        owned = new Owned{lumera_file{}, new Storage};
        Builder builder(owned->file, *owned->storage);
        std::visit([&](const auto& contents) { builder.Fill(contents); }, read.value());
        if (error != nullptr) *error = lumera_read_error{};
        return &owned->file;
    } catch (const std::bad_alloc&) {
        if (owned != nullptr) lumera_file_free(&owned->file);
        Fail(error, path, "out of memory");
    } catch (const std::exception& e) {
        if (owned != nullptr) lumera_file_free(&owned->file);
        Fail(error, path, e.what());
    }
    return nullptr;
}

void lumera_file_free(lumera_file* file) {
    if (file == nullptr) return;
    Owned* owned = reinterpret_cast<Owned*>(file);
    delete owned->storage;
    delete owned;
}

int lumera_export(const char* path, int format, const char* out, char* error, std::size_t error_size) {
    const auto fail = [&](const std::string& why) {
        CopyText(error, error_size, why);
        return 0;
    };
    if (path == nullptr || out == nullptr) return fail("no path given");
    if (format < LUMERA_EXPORT_CSV || format > LUMERA_EXPORT_WAV16) return fail("no such export format");
    try {
        const ExportFormat as = static_cast<ExportFormat>(format - LUMERA_EXPORT_CSV);
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            const FolderExport done = ExportFolder(path, as, out);
            if (!done.error.empty()) return fail(done.error);
            if (!done.notes.empty()) CopyText(error, error_size, done.notes.front());
            return done.Ok() ? 1 : 0;
        }
        std::string why, warning;
        if (ExportToFile(path, std::string(), as, out, why, warning) == ExportOutcome::Done) {
            CopyText(error, error_size, warning);
            return 1;
        }
        return fail(why);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

int lumera_verify(const char* path, int check_manifest, lumera_verify_callback callback, void* user) {
    if (path == nullptr) return -1;
    try {
        VerifyOptions options;
        options.manifest = check_manifest != 0;
        const VerifyTally tally = VerifyPaths({path}, options, [&](const VerifyFinding& finding) {
            if (callback == nullptr) return;
            const int status = finding.status == VerifyStatus::Ok    ? LUMERA_VERIFY_OK
                               : finding.status == VerifyStatus::Bad ? LUMERA_VERIFY_BAD
                                                                     : LUMERA_VERIFY_SKIP;
            callback(status, finding.path.c_str(), finding.line.c_str(), user);
        });
        return tally.bad;
    } catch (const std::exception&) {
        return -1;
    }
}

}  // extern "C"
