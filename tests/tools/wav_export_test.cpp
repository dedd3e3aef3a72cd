// lmr export --format wav, run as the built program on files the real writers made (and on a
// few made byte by byte), read back with the tests' own strict WAV reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "files/bytes.h"
#include "lumera/files/dsf_reader.h"
#include "readers/recorded_files.h"
#include "run_lmr.h"
#include "wav_reader.h"
#include "support/text_files.h"

namespace Corvane::Lumera::Testing {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data().data()), static_cast<std::streamsize>(bytes.size()));
}

// Bit for bit, so that -0, the smallest subnormals and NaNs count too.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// An orbit file of `n1` and `n2` samples at `rate` (synchronous when `sync`).
Bytes OrbitFile(float rate, bool sync, int n1, int n2) {
    Bytes b;
    b.text("DSF", 4).u16(100).text("ORB", 4).i32(4);
    b.block("MED", 83 + 4 * static_cast<std::size_t>(n1 + n2)).u8(2).zeros(60).f32(rate).u16(sync ? 1 : 0).f32(3000.0f);
    b.i32(n1).i32(n2).i32(0);
    for (int i = 0; i < n1 + n2; ++i) b.f32(static_cast<float>(i) - 0.5f);
    b.block("APY", 214).text("Shaft", 50).u16(5).text("X", 50).text("Y", 50).zeros(50).zeros(12);
    b.block("FCH", 12).u16(7).u16(45).u16(13).u16(29).u16(2).u16(2024);
    return b;
}

Bytes WaveformFile(float rate) {
    Bytes b;
    b.text("DSF", 4).u16(100).text("FDO", 4).i32(2);
    b.block("MED", 77 + 8).u8(1).zeros(60).f32(rate).f32(1480.0f).i32(2).zeros(4).f32(1.0f).f32(-1.0f);
    b.block("PNT", 53).text("Pump", 50).u16(3).u8('H');
    b.block("FCH", 12).u16(7).u16(45).u16(13).u16(29).u16(2).u16(2024);
    return b;
}

// A waveform of 64 samples of a sine of amplitude 5: far beyond the +-1 of a player's float.
Bytes LoudWaveformFile() {
    Bytes b;
    b.text("DSF", 4).u16(100).text("FDO", 4).i32(2);
    b.block("MED", 77 + 4 * 64).u8(1).zeros(60).f32(2560.0f).f32(1480.0f).i32(64).zeros(4);
    for (int i = 0; i < 64; ++i) b.f32(5.0f * static_cast<float>(std::sin(i * 0.3)));
    b.block("PNT", 53).text("Pump", 50).u16(3).u8('H');
    b.block("FCH", 12).u16(7).u16(45).u16(13).u16(29).u16(2).u16(2024);
    return b;
}

// What `sox FILE -n stat` says on its standard error, or nothing when sox is not installed.
std::string SoxStat(const std::string& wav, const std::string& scratch) {
    if (!fs::exists("/usr/bin/sox")) return {};
    const std::string command = "/usr/bin/sox '" + wav + "' -n stat 2>'" + scratch + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadText(scratch);
}

class WavExport : public WriterTest {
protected:
    WavFile Export(const std::string& path, const char* format = "wav") {
        const LmrRun run = RunLmr({"export", path, "--format", format, "-o", In("out.wav")});
        EXPECT_EQ(run.status, 0) << run.err;
        WavFile wav;
        std::string error;
        EXPECT_TRUE(ReadWav(ReadText(In("out.wav")), wav, error)) << path << ": " << error;
        return wav;
    }
};

// A waveform is one channel and an orbit two, at the sample rate, every sample the file's
// float bit for bit; the chunks come in their order and INFO names the quantity and point.
TEST_F(WavExport, WaveformsAndOrbitsRoundTripExactly) {
    const std::string waveform = WriteRecorded(Recorded::Waveform);
    const std::string orbit = WriteRecorded(Recorded::Orbit);
    const auto w = ReadDsf(waveform);
    const auto o = ReadDsf(orbit);
    ASSERT_TRUE(w.ok() && o.ok());
    const DsfWaveform& wd = std::get<DsfWaveform>(w.value().content);
    const DsfOrbit& od = std::get<DsfOrbit>(o.value().content);

    WavFile wav = Export(waveform);
    EXPECT_EQ(wav.chunkIds, (std::vector<std::string>{"fmt ", "fact", "LIST", "data"}));
    EXPECT_EQ(wav.channels, 1u);
    EXPECT_EQ(wav.rate, 2560u);
    ASSERT_EQ(wav.samples.size(), 1u);
    EXPECT_TRUE(SameBits(wav.samples[0], wd.values));
    EXPECT_EQ(wav.info["INAM"], "Waveform, analysis 7, point 12, VEL");
    EXPECT_EQ(wav.info["ISBJ"], "quantity VEL, point 12 V");
    EXPECT_EQ(wav.info["ICRD"], "2024-02-29 13:45:07 UTC");
    EXPECT_TRUE(Has(wav.info["ICMT"], "2560 samples a second")) << wav.info["ICMT"];
    EXPECT_FALSE(Has(wav.info["ICMT"], "rounded")) << wav.info["ICMT"];

    wav = Export(orbit);
    EXPECT_EQ(wav.channels, 2u);
    EXPECT_EQ(wav.rate, 2560u);
    ASSERT_EQ(wav.samples.size(), 2u);
    EXPECT_TRUE(SameBits(wav.samples[0], od.channel1));
    EXPECT_TRUE(SameBits(wav.samples[1], od.channel2));
    EXPECT_TRUE(Has(wav.info["ISBJ"], "quantity VEL, point 12")) << wav.info["ISBJ"];
    EXPECT_TRUE(Has(wav.info["ICMT"], "5 trigger times")) << wav.info["ICMT"];
}

// For listening (--format wav16): the same samples as 16-bit PCM at one gain that puts the peak at
// full scale, the gain in the INFO comment, so that sox reads it without clipping, where it
// clips the float WAV of the values as stored.
TEST_F(WavExport, TheListeningWavIsTheSamplesAtFullScale) {
    WriteBytes(In("loud.DSF"), LoudWaveformFile());
    const auto loud = ReadDsf(In("loud.DSF"));
    ASSERT_TRUE(loud.ok());
    const std::vector<float>& values = std::get<DsfWaveform>(loud.value().content).values;
    const std::string orbit = WriteRecorded(Recorded::Orbit);
    const auto o = ReadDsf(orbit);
    ASSERT_TRUE(o.ok());
    const DsfOrbit& od = std::get<DsfOrbit>(o.value().content);
    for (const auto& [path, channels] : {std::pair{In("loud.DSF"), std::vector<std::vector<float>>{values}},
                                          std::pair{orbit, std::vector<std::vector<float>>{od.channel1, od.channel2}}}) {
        SCOPED_TRACE(path);
        WavFile wav = Export(path, "wav16");
        EXPECT_EQ(wav.format, 1u);
        EXPECT_EQ(wav.chunkIds, (std::vector<std::string>{"fmt ", "LIST", "data"}));
        ASSERT_EQ(wav.samples.size(), channels.size());
        const std::string& comment = wav.info["ICMT"];
        const std::size_t at = comment.find("at gain ");
        ASSERT_NE(at, std::string::npos) << comment;
        const double gain = std::stod(comment.substr(at + 8));
        float peak = 0.0f;
        for (std::size_t c = 0; c < channels.size(); ++c) {
            ASSERT_EQ(wav.samples[c].size(), channels[c].size());
            for (std::size_t i = 0; i < channels[c].size(); ++i) {
                EXPECT_EQ(wav.samples[c][i], static_cast<float>(std::round(channels[c][i] * gain))) << i;
                peak = std::max(peak, std::fabs(wav.samples[c][i]));
            }
        }
        EXPECT_EQ(peak, 32767.0f);
        EXPECT_FALSE(Has(SoxStat(In("out.wav"), In("sox.txt")), "clipped"));
    }
    Export(In("loud.DSF"));
    const std::string floats = SoxStat(In("out.wav"), In("sox.txt"));
    if (!floats.empty()) {
        EXPECT_TRUE(Has(floats, "clipped")) << floats;
    }
}

// A synchronous orbit's rate has a fraction: the WAV rate is the nearest whole number and INFO
// keeps the exact one. Channels of one sample each make the odd-sized chunks pad correctly.
TEST_F(WavExport, FractionalRateIsRoundedAndSaid) {
    WriteBytes(In("sync.DSF"), OrbitFile(51200.004f, true, 1, 1));
    WavFile wav = Export(In("sync.DSF"));
    EXPECT_EQ(wav.rate, 51200u);
    EXPECT_TRUE(Has(wav.info["ICMT"], "51200.004 samples a second (the WAV rate 51200 is rounded)")) << wav.info["ICMT"];
    EXPECT_TRUE(Has(wav.info["ICMT"], "sampled synchronously"));
    EXPECT_EQ(wav.info["ISBJ"], "quantity VEL, point 5 (Shaft), channel 1 X, channel 2 Y");
    EXPECT_EQ(wav.samples, (std::vector<std::vector<float>>{{-0.5f}, {0.5f}}));
}

// What a WAV cannot hold is refused with the reason, and nothing is written.
TEST_F(WavExport, WhatHasNoSoundIsRefused) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    const std::string spectrum = WriteRecorded(Recorded::Spectrum);
    const std::vector<Case> cases = {
        {"uneven.DSF", OrbitFile(2560.0f, false, 3, 2), "channel 1 holds 3 samples and channel 2 2"},
        {"norate.DSF", WaveformFile(0.0f), "the sample rate 0 is no rate"},
        {"nanrate.DSF", WaveformFile(std::numeric_limits<float>::quiet_NaN()), "is no rate"},
    };
    for (const Case& c : cases) {
        WriteBytes(In(c.name), c.bytes);
        const LmrRun run = RunLmr({"export", In(c.name), "--format", "wav", "-o", In("out.wav")});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_TRUE(Has(run.err, c.reason)) << c.name << ": " << run.err;
    }
    const LmrRun run = RunLmr({"export", spectrum, "--format", "wav", "-o", In("out.wav")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.err, "only a waveform or an orbit")) << run.err;
    EXPECT_FALSE(fs::exists(In("out.wav")));
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
