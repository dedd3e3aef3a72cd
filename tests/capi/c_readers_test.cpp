// The C readers give what the C++ readers give, kind by kind, in structs that one call frees;
// a file they cannot read gives the C++ reader's error and no contents.
#include <cstring>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "lumera/files/any_file_reader.h"
#include "lumera/lumera.h"
#include "readers/recorded_files.h"
#include "readers/route_bytes.h"
#include "lumera/files/route_image.h"

namespace Corvane::Lumera::Testing {
namespace {

// A field of a packed record by value, for the comparisons that take their operands by
// reference (a reference to a misaligned field is undefined).
template <class T>
T V(T field) {
    return field;
}

// lumera_read's result, freed at the end of the scope.
struct CFile {
    explicit CFile(const std::string& path) : file(lumera_read(path.c_str(), &error)) {}
    ~CFile() { lumera_file_free(file); }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    lumera_read_error error{};
    lumera_file* file;
};

FileContents ReadCxx(const std::string& path) {
    auto r = ReadAnyFile(path);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().Message());
    return std::move(r).value();
}

std::vector<float> Span(const float* p, std::size_t n) { return p == nullptr ? std::vector<float>() : std::vector<float>(p, p + n); }

void ExpectPoint(const lumera_dsf_point& c, const DsfPoint& p) {
    EXPECT_EQ(std::string(c.name), p.name);
    EXPECT_EQ(c.number, V(p.number));
    EXPECT_EQ(c.direction, V(p.direction));
}

void ExpectDate(const lumera_datetime& c, const FileDate& d) {
    EXPECT_EQ(std::vector<int>({c.year, c.month, c.day, c.hour, c.minute, c.second}),
              std::vector<int>({V(d.year), V(d.month), V(d.day), V(d.hour), V(d.minute), V(d.second)}));
}

class CReaders : public WriterTest {
protected:
    std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = In(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

// Every DSF kind: metadata, axes and values as the C++ reader has them.
TEST_F(CReaders, DsfFilesAreTheCxxReadersContents) {
    const struct {
        Recorded what;
        lumera_file_kind kind;
    } cases[] = {{Recorded::Spectrum, LUMERA_FILE_ESP}, {Recorded::Waveform, LUMERA_FILE_FDO},
                 {Recorded::Orbit, LUMERA_FILE_ORB},    {Recorded::Trend, LUMERA_FILE_TRD},
                 {Recorded::Vector, LUMERA_FILE_VCT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(RecordedName(c.what));
        Clear();
        const std::string path = WriteRecorded(c.what);
        const CFile cf(path);
        ASSERT_NE(cf.file, nullptr) << cf.error.message;
        const lumera_file& f = *cf.file;
        const DsfData d = std::get<DsfData>(ReadCxx(path));
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_STREQ(lumera_file_kind_name(f.kind), DsfKindTag(d.kind));
        EXPECT_EQ(f.index, V(d.index));
        ExpectDate(f.date, d.date);
        if (const auto* s = std::get_if<DsfSpectrum>(&d.content)) {
            EXPECT_EQ(std::string(f.spectrum.variable), DsfVariableName(s->variable));
            ExpectPoint(f.spectrum.point, s->point);
            EXPECT_EQ(f.spectrum.span, V(s->span));
            EXPECT_EQ(f.spectrum.speed, V(s->speed));
            ASSERT_EQ(f.spectrum.count, s->values.size());
            EXPECT_EQ(Span(f.spectrum.values, f.spectrum.count), s->values);
            for (std::size_t i = 0; i < s->values.size(); ++i) EXPECT_EQ(f.spectrum.x[i], s->Frequency(i));
            EXPECT_EQ(f.waveform.values, nullptr);  // the other kinds stay zero
        } else if (const auto* w = std::get_if<DsfWaveform>(&d.content)) {
            ExpectPoint(f.waveform.point, w->point);
            EXPECT_EQ(f.waveform.sample_rate, V(w->sampleRate));
            ASSERT_EQ(f.waveform.count, w->values.size());
            EXPECT_EQ(Span(f.waveform.values, f.waveform.count), w->values);
            for (std::size_t i = 0; i < w->values.size(); ++i) EXPECT_EQ(f.waveform.x[i], w->Time(i));
        } else if (const auto* o = std::get_if<DsfOrbit>(&d.content)) {
            EXPECT_EQ(f.orbit.number, V(o->sensors.number));
            EXPECT_EQ(std::string(f.orbit.sensor_names[2]), o->sensors.sensorNames[2]);
            EXPECT_EQ(Span(f.orbit.channel1, f.orbit.channel1_count), o->channel1);
            EXPECT_EQ(Span(f.orbit.channel2, f.orbit.channel2_count), o->channel2);
            EXPECT_EQ(Span(f.orbit.trigger_times, f.orbit.trigger_count), o->triggerTimes);
            ASSERT_EQ(f.orbit.count, o->channel1.size());
            EXPECT_EQ(f.orbit.x[f.orbit.count - 1], o->Time(f.orbit.count - 1));
        } else if (const auto* t = std::get_if<DsfTrend>(&d.content)) {
            ASSERT_EQ(f.trend.point_count, t->points.size());
            for (std::size_t p = 0; p < t->points.size(); ++p) ExpectPoint(f.trend.points[p], t->points[p]);
            ASSERT_EQ(f.trend.curve_count, t->curves.size());
            for (std::size_t i = 0; i < t->curves.size(); ++i) {
                const lumera_curve& cc = f.trend.curves[i];
                EXPECT_EQ(std::string(cc.name), t->CurveName(i));
                EXPECT_EQ(cc.point, V(t->curves[i].point));
                EXPECT_EQ(Span(cc.values, cc.count), t->curves[i].values);
                EXPECT_EQ(cc.x[cc.count - 1], t->curves[i].Time(cc.count - 1));
            }
        } else if (const auto* v = std::get_if<DsfVector>(&d.content)) {
            ExpectPoint(f.vector.point, v->point);
            ASSERT_EQ(f.vector.count, v->samples.size());
            for (std::size_t r = 0; r < v->samples.size(); ++r) {
                EXPECT_EQ(f.vector.valid[r], v->samples[r].valid ? 1 : 0) << r;
                EXPECT_EQ(f.vector.values[3 * r + 2], V(v->samples[r].value3)) << r;
                EXPECT_EQ(f.vector.x[r], v->Time(r)) << r;
            }
        }
    }
}

TEST_F(CReaders, OdsTestsAreTheirMeasurements) {
    const std::string path = WriteRecorded(Recorded::Ods);
    const CFile cf(path);
    ASSERT_NE(cf.file, nullptr) << cf.error.message;
    const OdmData d = std::get<OdmData>(ReadCxx(path));
    const lumera_ods& o = cf.file->ods;
    EXPECT_EQ(cf.file->kind, LUMERA_FILE_ODM);
    EXPECT_EQ(std::string(o.title), d.title);
    EXPECT_EQ(cf.file->date.year, V(d.date.year));
    EXPECT_EQ(cf.file->date.second, V(d.date.second));
    EXPECT_EQ(o.speed, V(d.speed));
    EXPECT_EQ(o.trailer, d.trailer);
    ASSERT_EQ(o.count, d.measurements.size());
    for (std::size_t i = 0; i < o.count; ++i) {
        EXPECT_EQ(o.measurements[i].number, V(d.measurements[i].number));
        EXPECT_EQ(o.measurements[i].code, V(d.measurements[i].code));
        EXPECT_EQ(o.measurements[i].value1, V(d.measurements[i].value1));
        EXPECT_EQ(o.measurements[i].value2, V(d.measurements[i].value2));
    }
}

TEST_F(CReaders, RouteFilesAreTheirRecords) {
    const RouteFileData sample = SampleRoute(2, 3, 2);
    const std::string path = WriteBytes("route.lrf", RouteFileBytes(sample));
    const CFile cf(path);
    ASSERT_NE(cf.file, nullptr) << cf.error.message;
    const lumera_route& r = cf.file->route;
    EXPECT_EQ(cf.file->kind, LUMERA_FILE_LRF);
    ASSERT_EQ(r.route_count, sample.tables.routes.size());
    ASSERT_EQ(r.machine_count, sample.tables.machines.size());
    ASSERT_EQ(r.point_count, sample.tables.points.size());
    ASSERT_EQ(r.analysis_count, sample.analyses.size());
    EXPECT_EQ(std::memcmp(r.routes[0].raw, sample.tables.routes[0].raw.data(), 30), 0);
    EXPECT_EQ(std::memcmp(r.machines[1].raw, sample.tables.machines[1].raw.data(), 30), 0);
    EXPECT_EQ(std::memcmp(r.points[5].raw, sample.tables.points[5].raw.data(), 78), 0);
    for (std::size_t i = 0; i < r.analysis_count; ++i) {
        EXPECT_EQ(r.analyses[i].kind, V(sample.analyses[i].kind));
        EXPECT_EQ(r.analyses[i].count, V(sample.analyses[i].count));
        EXPECT_EQ(std::memcmp(r.analyses[i].raw, sample.analyses[i].raw.data(), 26), 0);
        EXPECT_EQ(r.analyses[i].value_count, 0u);
    }
}

TEST_F(CReaders, RouteUploadsAreTheirAnalysesValuesAndCounters) {
    const std::string path = WriteBytes("route.lrm", UploadBytes().data());
    const CFile cf(path);
    ASSERT_NE(cf.file, nullptr) << cf.error.message;
    const lumera_route& r = cf.file->route;
    EXPECT_EQ(cf.file->kind, LUMERA_FILE_LRM);
    ASSERT_EQ(r.point_count, 3u);
    EXPECT_EQ(r.points[1].date, 762'529'507u);
    EXPECT_EQ(r.points[0].date, 0u);
    ASSERT_EQ(r.analysis_count, 2u);
    EXPECT_EQ(r.analyses[0].kind, 0);
    EXPECT_EQ(r.analyses[1].kind, 1);
    ASSERT_EQ(r.analyses[0].value_count, 2u);
    EXPECT_EQ(std::vector<int32_t>(r.analyses[0].values, r.analyses[0].values + 2),
              (std::vector<int32_t>{-8'388'608, 8'388'607}));
    ASSERT_EQ(r.analyses[1].value_count, 1u);
    EXPECT_EQ(r.analyses[1].values[0], -2);
    EXPECT_EQ(r.analyses[0].float_value, 0.5f);
    EXPECT_EQ((std::vector<int32_t>{r.esp_not_uploaded, r.fdo_not_uploaded, r.points_not_measured}),
              (std::vector<int32_t>{4, 5, 2}));
}

TEST_F(CReaders, AFileThatCannotBeReadGivesTheReadersErrorAndNoContents) {
    // Cut short: the C++ reader's offset and message.
    const std::string trend = WriteRecorded(Recorded::Trend);
    std::filesystem::resize_file(trend, 100);
    const auto cxx = ReadAnyFile(trend);
    ASSERT_FALSE(cxx.ok());
    const CFile cut(trend);
    EXPECT_EQ(cut.file, nullptr);
    EXPECT_EQ(cut.error.has_offset, 1);
    EXPECT_EQ(cut.error.offset, cxx.error().offset);
    EXPECT_EQ(std::string(cut.error.message), cxx.error().Message());

    const CFile missing(In("none.DSF"));
    EXPECT_EQ(missing.file, nullptr);
    EXPECT_EQ(missing.error.has_offset, 0);
    EXPECT_NE(std::string(missing.error.message).find(In("none.DSF")), std::string::npos);

    const std::string foreign = WriteBytes("notes.txt", {'h', 'i'});
    const CFile other(foreign);
    EXPECT_EQ(other.file, nullptr);
    EXPECT_NE(std::string(other.error.message), "");

    EXPECT_EQ(lumera_read(nullptr, nullptr), nullptr);
    EXPECT_EQ(lumera_read(trend.c_str(), nullptr), nullptr);
    EXPECT_EQ(lumera_file_kind_name(0), nullptr);
    lumera_file_free(nullptr);
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
