// The DSF files the writers make read back to the values written, kind by kind.
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "lumera/files/dsf_reader.h"
#include "recorded_files.h"
#include "service/default_service.h"

namespace Corvane::Lumera::Testing {
namespace {

class DsfReadBack : public WriterTest {
protected:
    DsfData Read(Recorded what) {
        const std::string path = WriteRecorded(what);
        auto result = ReadDsf(path);
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().Message());
        if (!result.ok()) return {};
        return std::move(result).value();
    }
    static std::vector<std::string> TagsOf(const DsfData& d) {
        std::vector<std::string> tags;
        for (const DsfBlock& b : d.blocks) tags.push_back(b.tag);
        return tags;
    }
};

using TagList = std::vector<std::string>;

TEST_F(DsfReadBack, SpectrumWithItsFrequencyAxis) {
    const DsfData d = Read(Recorded::Spectrum);
    ASSERT_EQ(d.kind, DsfKind::Spectrum);
    EXPECT_EQ(int32_t{d.index}, kAnalysisNumber);
    EXPECT_EQ(TagsOf(d), (TagList{"MED", "PNT", "FCH"}));
    EXPECT_EQ(d.date.Text(), "2024-02-29 13:45:07");
    const auto& s = std::get<DsfSpectrum>(d.content);
    const strAnlSdHdr h = Recorder().m_AnlHdr;
    EXPECT_EQ(int{s.variable}, 2);  // VEL
    EXPECT_EQ(float{s.speed}, 1480.0f);
    EXPECT_EQ(float{s.factorC}, 7.0f);
    ASSERT_EQ(s.values.size(), kAnalysisValues);
    for (uint32_t i = 0; i < kAnalysisValues; ++i) {
        EXPECT_EQ(s.values[i], static_cast<float>(RawValue(i)) * h.factorA) << i;
        EXPECT_EQ(s.Frequency(i), static_cast<float>(i) * 2.5f) << i;  // the spacing factorB
    }
    EXPECT_EQ(int{s.point.number}, 12);
    EXPECT_EQ(char{s.point.direction}, 'V');
    EXPECT_EQ(s.point.name, "");
}

TEST_F(DsfReadBack, WaveformWithItsTimeAxis) {
    const DsfData d = Read(Recorded::Waveform);
    ASSERT_EQ(d.kind, DsfKind::Waveform);
    EXPECT_EQ(TagsOf(d), (TagList{"MED", "PNT", "FCH"}));
    const auto& w = std::get<DsfWaveform>(d.content);
    const strAnlSdHdr h = Recorder().m_AnlHdr;
    EXPECT_EQ(float{w.sampleRate}, 2560.0f);
    ASSERT_EQ(w.values.size(), kAnalysisValues);
    for (uint32_t i = 0; i < kAnalysisValues; ++i) {
        EXPECT_EQ(w.values[i], static_cast<float>(RawValue(i)) * h.factorA) << i;
        EXPECT_EQ(w.Time(i), static_cast<float>(i / 2560.0)) << i;
    }
    EXPECT_EQ(w.Time(2560), 1.0f);
}

TEST_F(DsfReadBack, OrbitWithBothChannelsAndItsTriggerTimes) {
    const DsfData d = Read(Recorded::Orbit);
    ASSERT_EQ(d.kind, DsfKind::Orbit);
    EXPECT_EQ(TagsOf(d), (TagList{"MED", "APY", "FCH"}));
    const auto& o = std::get<DsfOrbit>(d.content);
    const strAnlSdHdr h = Recorder().m_AnlHdr;
    ASSERT_EQ(o.channel1.size(), kOrbitRecords);
    ASSERT_EQ(o.channel2.size(), kOrbitRecords);
    std::vector<float> triggers;
    for (uint32_t i = 0; i < kOrbitRecords; ++i) {
        EXPECT_EQ(o.channel1[i], static_cast<float>(RawValue(i)) * h.factorB) << i;
        EXPECT_EQ(o.channel2[i], static_cast<float>(-RawValue(i + 3)) * h.factorA) << i;
        if (i % 7 == 1) {
            const float ticks = static_cast<float>(i % 6);
            triggers.push_back(static_cast<float>(i) / h.sampleRate - ticks * (1.0f / 24'000.0f));
        }
    }
    EXPECT_EQ(o.triggerTimes, triggers);
    EXPECT_EQ(o.Time(1280), 0.5f);
    EXPECT_EQ(int{o.sensors.number}, 12);
    EXPECT_EQ(o.sensors.sensorNames[0], "Canal 1");
    EXPECT_EQ(o.sensors.sensorNames[2], "Trigger");
}

TEST_F(DsfReadBack, TrendCurvesNamedByPointAndQuantity) {
    const DsfData d = Read(Recorded::Trend);
    ASSERT_EQ(d.kind, DsfKind::Trend);
    EXPECT_EQ(TagsOf(d), (TagList{"MED", "PNT", "PNT", "PNT", "CRV", "CRV", "CRV", "CRV", "CRV", "CRV", "CRV", "CRV", "FCH"}));
    const auto& t = std::get<DsfTrend>(d.content);
    ASSERT_EQ(t.points.size(), 3u);
    EXPECT_EQ(t.points[2].name, "TRIGGER");
    std::vector<std::string> names;
    for (std::size_t c = 0; c < t.curves.size(); ++c) names.push_back(t.CurveName(c));
    EXPECT_EQ(names, (std::vector<std::string>{"CANAL 1 ACL", "CANAL 1 DES", "CANAL 1 VECTOR1", "CANAL 1 VECTOR2",
                                               "CANAL 2 COR", "CANAL 2 VECTOR1", "CANAL 2 VECTOR2", "TRIGGER"}));
    const auto entry = [](const strDynEntry& e) { return e.status == 0 ? e.value : 0.0f; };
    for (uint32_t r = 0; r < kRegisterRecords; ++r) {
        const strDynVariables& v = Recorder().m_RegBuffer[r];
        EXPECT_EQ(t.curves[1].values.at(r), entry(v.qty[0][2])) << r;
        EXPECT_EQ(t.curves[4].values.at(r), entry(v.qty[1][4])) << r;
        EXPECT_EQ(t.curves[6].values.at(r), v.vector[1].status == 0 ? v.vector[1].value2 : 0.0f) << r;
        EXPECT_EQ(t.curves[7].values.at(r), entry(v.trigger)) << r;
    }
    for (const DsfCurve& c : t.curves) EXPECT_EQ(c.values.size(), kRegisterRecords);
    EXPECT_NEAR(t.curves[0].Time(10), 1.0f, 1e-6f);  // 100 ms apart
}

TEST_F(DsfReadBack, VectorSamplesWithTheirValidity) {
    const DsfData d = Read(Recorded::Vector);
    ASSERT_EQ(d.kind, DsfKind::Vector);
    EXPECT_EQ(TagsOf(d), (TagList{"MED", "PNT", "FCH"}));
    const auto& v = std::get<DsfVector>(d.content);
    EXPECT_EQ(v.point.name, "Canal 2");
    EXPECT_EQ(int{v.point.number}, 2);
    ASSERT_EQ(v.samples.size(), kRegisterRecords);
    for (uint32_t r = 0; r < kRegisterRecords; ++r) {
        const strDynVector& in = Recorder().m_RegBuffer[r].vector[1];
        const DsfVectorSample s = v.samples[r];
        EXPECT_EQ(s.valid, in.status == 0) << r;
        EXPECT_EQ(float{s.value1}, in.status == 0 ? in.value1 : 0.0f) << r;
        EXPECT_EQ(float{s.value3}, in.status == 0 ? in.value3 : 0.0f) << r;
    }
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
