/*
 * Turns the samples of a waveform or an orbit into the bytes of a RIFF/WAVE file, held in a
 * string. Both public functions go through Wav: one writes 32-bit floats that keep the values, the
 * other 16-bit PCM scaled to the peak for playing. Describe takes the texts, the rate and pointers
 * to the samples out of the parsed file; Wav then checks that rate and sizes fit the header
 * fields, builds each chunk as a string and nests them. On a refusal the result is false, the
 * reason is in why, and bytes is left as it was.
 */
#include "lumera/files/export_wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "lumera/files/export_text.h"

namespace Corvane::Lumera {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatIeeeFloat = 3;
constexpr double kFullScale = 32767.0;  // the 16-bit sample of the peak, as far from 0 both ways

// Low byte first whatever the host's byte order, as RIFF asks: 0x1234 goes out as 34 12.
void U16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void U32(std::string& out, uint32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
}

// One chunk: its id, its size and its bytes, padded to an even size.
void Chunk(std::string& out, const char (&id)[5], const std::string& body) {
    out.append(id, 4);
    U32(out, static_cast<uint32_t>(body.size()));
    out += body;
    // The size written above leaves the padding out, as RIFF asks. A body of 5 bytes gives the
    // size 5 but takes 8 + 6 = 14 bytes.
    if (body.size() % 2 != 0) out.push_back('\0');
}

// An INFO text: printable ASCII (anything else becomes '?'), ended by a NUL.
std::string InfoText(const std::string& text) {
    std::string out;
    for (const char c : text) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    out.push_back('\0');
    return out;
}

struct Sound {
    std::string title;    // INAM
    std::string subject;  // ISBJ: quantity and point
    std::string comment;  // ICMT
    float rate = 0.0f;
    // Pointers into the DsfData given to Describe, not copies, so that data must outlive the
    // Sound. Their order is the channel order in the WAV file, and they must all have one length.
    std::vector<const std::vector<float>*> channels;
};

// Number 3, direction 'H' and name "FAN" give "point 3 H (FAN)". Another direction letter or an
// empty name is left out.
std::string PointText(const DsfPoint& p) {
    std::string text = "point " + std::to_string(p.number);
    if (p.direction == 'H' || p.direction == 'V' || p.direction == 'A') text += std::string(" ") + p.direction;
    const std::string name = p.name;
    if (!name.empty()) text += " (" + name + ")";
    return text;
}

// Fills s and returns true, or returns false with the reason in why and s untouched.
bool Describe(const DsfData& d, Sound& s, std::string& why) {
    const std::string analysis = "analysis " + std::to_string(d.index);
    if (const auto* w = std::get_if<DsfWaveform>(&d.content)) {
        const std::string quantity = DsfVariableName(w->variable);
        s.title = "Waveform, " + analysis + ", point " + std::to_string(w->point.number) + ", " + quantity;
        s.subject = "quantity " + quantity + ", " + PointText(w->point);
        s.comment = "speed " + FloatText(w->speed) + " rpm";
        s.rate = w->sampleRate;
        s.channels = {&w->values};
        return true;
    }
    if (const auto* o = std::get_if<DsfOrbit>(&d.content)) {
        // Wav takes the frame count from the first channel and reads the others up to it, so a
        // shorter channel 2 would be read past its end.
        if (o->channel1.size() != o->channel2.size()) {
            why = "the orbit's channel 1 holds " + std::to_string(o->channel1.size()) + " samples and channel 2 " +
                  std::to_string(o->channel2.size()) + ": a WAV file's channels share one length (export it as UFF or CSV)";
            return false;
        }
        const std::string quantity = DsfVariableName(o->variable);
        std::string point = "point " + std::to_string(o->sensors.number);
        if (const std::string name = o->sensors.name; !name.empty()) point += " (" + name + ")";
        s.title = "Orbit, " + analysis + ", point " + std::to_string(o->sensors.number) + ", " + quantity;
        s.subject = "quantity " + quantity + ", " + point + ", channel 1 " +
                    o->sensors.sensorNames[0] + ", channel 2 " + o->sensors.sensorNames[1];
        s.comment = "speed " + FloatText(o->speed) + " rpm" +
                    (o->syncSampling != 0 ? ", sampled synchronously" : "") + ", " +
                    std::to_string(o->triggerTimes.size()) +
                    " trigger times (in the UFF and CSV exports)";
        s.rate = o->sampleRate;
        s.channels = {&o->channel1, &o->channel2};
        return true;
    }
    why = "only a waveform or an orbit has samples to play (export this file as CSV or UFF)";
    return false;
}

// The largest magnitude among the finite samples of the channels; 0 when there is none.
double Peak(const std::vector<const std::vector<float>*>& channels) {
    double peak = 0.0;
    for (const std::vector<float>* channel : channels) {
        for (const float v : *channel) {
            // An infinity let in here would make the gain 0 and silence every finite sample.
            if (std::isfinite(v)) peak = std::max(peak, std::fabs(static_cast<double>(v)));
        }
    }
    return peak;
}

bool Wav(const FileContents& contents, const std::string& name, bool listening, std::string& bytes, std::string& why) {
    const auto* dsf = std::get_if<DsfData>(&contents);
    Sound s;
    if (dsf == nullptr) {
        why = "only a waveform or an orbit has samples to play (export this file as CSV or UFF)";
        return false;
    }
    if (!Describe(*dsf, s, why)) return false;
    // A rate that is not finite becomes 0 and so meets the same refusal as one that rounds to 0,
    // such as 0.4.
    const double rounded = std::isfinite(s.rate) ? std::round(static_cast<double>(s.rate)) : 0.0;
    // This has to come before the cast: converting a double outside the range of uint32_t is
    // undefined.
    if (!(rounded >= 1.0 && rounded <= static_cast<double>(std::numeric_limits<uint32_t>::max()))) {
        why = "the sample rate " + FloatText(s.rate) + " is no rate a WAV file can give (export it as UFF or CSV)";
        return false;
    }
    const auto rate = static_cast<uint32_t>(rounded);
    const auto channels = static_cast<uint16_t>(s.channels.size());
    // The index 0 exists because Describe gives one or two channels whenever it returns true.
    const std::size_t frames = s.channels[0]->size();
    const uint16_t sampleSize = listening ? 2 : 4;
    const uint64_t dataSize = uint64_t{frames} * channels * sampleSize;
    const uint16_t blockAlign = static_cast<uint16_t>(channels * sampleSize);
    // The first test keeps the bytes-per-second field within 32 bits. The second leaves 65535
    // bytes below the 32-bit limit, because the RIFF size also counts the headers and the texts.
    if (uint64_t{rate} * blockAlign > std::numeric_limits<uint32_t>::max() || dataSize > 0xFFFF0000u) {
        why = "too large for a WAV file";
        return false;
    }

    std::string fmt;
    U16(fmt, listening ? kFormatPcm : kFormatIeeeFloat);
    U16(fmt, channels);
    U32(fmt, rate);
    // Bytes per second: an orbit at 2560 samples a second as floats has a block of 2 * 4 = 8
    // bytes, so 20480.
    U32(fmt, rate * blockAlign);
    U16(fmt, blockAlign);
    U16(fmt, static_cast<uint16_t>(8 * sampleSize));
    if (!listening) U16(fmt, 0);  // no extension (PCM has no such field)
    std::string fact;
    // Counts the samples of one channel, not of all together. Only the float form writes this
    // chunk.
    U32(fact, static_cast<uint32_t>(frames));
    // Listening: the peak at full scale, every sample scaled by the same gain.
    const double peak = listening ? Peak(s.channels) : 0.0;
    // Peak 0 keeps the gain at 1 and avoids a division by zero. With peak 0.5 the gain is 65534,
    // and a sample of -0.25 scales to -16383.5 and is stored as -16384.
    const double gain = peak > 0.0 ? kFullScale / peak : 1.0;

    std::string comment = s.comment + ", " + FloatText(s.rate) + " samples a second";
    // The header can hold whole rates only, so 2560.5 is stored as 2561 and the comment tells of
    // it.
    if (static_cast<double>(s.rate) != rounded) comment += " (the WAV rate " + std::to_string(rate) + " is rounded)";
    if (listening) {
        comment += ", 16-bit samples for listening at gain " + DoubleText(gain) + ": value = sample / gain (full scale " +
                   DoubleText(kFullScale) + " is " + DoubleText(peak) + ", the peak of " + name + ")";
    } else {
        comment += ", values as in " + name + ", not scaled";
    }
    const FileDate& f = dsf->date;
    // A LIST chunk's body opens with its type, and each text follows as a chunk of its own, padded
    // like the outer ones.
    std::string info = "INFO";
    Chunk(info, "INAM", InfoText(s.title));
    Chunk(info, "ISBJ", InfoText(s.subject));
    Chunk(info, "ICMT", InfoText(comment));
    Chunk(info, "ICRD", InfoText(f.Text() + " UTC"));
    Chunk(info, "ISFT", InfoText("lmr"));

    std::string data;
    // Sized once and filled through at. The loops below write exactly frames * channels *
    // sampleSize bytes, which is dataSize.
    data.resize(static_cast<std::size_t>(dataSize));
    std::size_t at = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        // Samples are interleaved: channel 1 and channel 2 of frame 0, then both of frame 1.
        for (const std::vector<float>* channel : s.channels) {
            const float value = (*channel)[i];
            if (listening) {
                // A sample that is not a number is silence; the rest lie within full scale.
                const double scaled = std::isfinite(value) ? std::round(static_cast<double>(value) * gain) : 0.0;
                // The clamp keeps the cast within int16_t. Its bounds are symmetric, so -32768 is
                // never written.
                const auto pcm = static_cast<int16_t>(std::clamp(scaled, -kFullScale, kFullScale));
                // Unsigned, so that the shift works on the plain two's complement bits: -2 goes
                // out as FE FF.
                const auto bits = static_cast<uint16_t>(pcm);
                data[at++] = static_cast<char>(bits & 0xFF);
                data[at++] = static_cast<char>(bits >> 8);
                continue;
            }
            uint32_t bits = 0;
            // Copies the bit pattern instead of converting the number, so 1.0f goes out as 00 00
            // 80 3F and a NaN stays a NaN.
            std::memcpy(&bits, &value, sizeof bits);
            for (int b = 0; b < 4; ++b) data[at++] = static_cast<char>((bits >> (8 * b)) & 0xFF);
        }
    }

    // The RIFF body starts with the form type. The "fmt " chunk must come before "data", since it
    // tells a reader how to take the samples.
    std::string body = "WAVE";
    Chunk(body, "fmt ", fmt);
    if (!listening) Chunk(body, "fact", fact);
    Chunk(body, "LIST", info);
    Chunk(body, "data", data);
    bytes.clear();
    // Exactly the final length: the 8 bytes are the RIFF id and size, and the body is even because
    // each chunk in it is padded.
    bytes.reserve(body.size() + 8);
    Chunk(bytes, "RIFF", body);
    return true;
}

}  // namespace

bool ExportWav(const FileContents& contents, const std::string& name, std::string& bytes, std::string& why) {
    return Wav(contents, name, false, bytes, why);
}

// The ICMT text gives the gain, so dividing a finite sample by it returns the measured value to
// within the rounding to 16 bits.
bool ExportListeningWav(const FileContents& contents, const std::string& name, std::string& bytes, std::string& why) {
    return Wav(contents, name, true, bytes, why);
}

}  // namespace Corvane::Lumera
