// A strict reader of RIFF/WAVE files with 32-bit float samples (or 16-bit PCM ones), written for the tests from the
// format's published layout and independently of the writer: the RIFF size must be the file's,
// every chunk must fit and be padded to an even size, "fmt " must describe IEEE float samples
// (or 16-bit PCM) consistently, the "fact" frame count of float samples must match the data, and every INFO text must end in a
// NUL. Anything else is an error naming the fault.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace Corvane::Lumera::Testing {

struct WavFile {
    uint16_t format = 0;  // 3 IEEE float, 1 PCM
    uint16_t channels = 0;
    uint32_t rate = 0;
    std::vector<std::string> chunkIds;         // in file order
    std::map<std::string, std::string> info;  // INFO id -> text without its NUL
    std::vector<std::vector<float>> samples;   // per channel (16-bit samples as their whole numbers)
};

inline bool ReadWav(const std::string& bytes, WavFile& wav, std::string& error) {
    const auto u16 = [&](std::size_t at) {
        return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    const auto u32 = [&](std::size_t at) {
        return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16;
    };
    const auto fail = [&](const std::string& what) {
        error = what;
        return false;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        return fail("not RIFF/WAVE");
    }
    if (u32(4) != bytes.size() - 8) return fail("RIFF size " + std::to_string(u32(4)) + " for a file of " + std::to_string(bytes.size()));
    bool haveFmt = false, haveFact = false, haveData = false;
    uint32_t factFrames = 0;
    uint16_t blockAlign = 0;
    for (std::size_t at = 12; at < bytes.size();) {
        if (bytes.size() - at < 8) return fail("a chunk header cut short");
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = u32(at + 4);
        const std::size_t body = at + 8;
        const std::size_t padded = size + (size % 2);
        if (bytes.size() - body < padded) return fail(id + " chunk runs past the end");
        if (size % 2 != 0 && bytes[body + size] != '\0') return fail(id + " pad byte not 0");
        wav.chunkIds.push_back(id);
        if (id == "fmt ") {
            if (size != 16 && size != 18) return fail("fmt chunk of " + std::to_string(size) + " bytes");
            wav.format = u16(body);
            if (wav.format != 3 && !(wav.format == 1 && size == 16)) {
                return fail("format tag " + std::to_string(wav.format) + ", not IEEE float or 16-bit PCM");
            }
            const unsigned sampleSize = wav.format == 3 ? 4u : 2u;
            wav.channels = u16(body + 2);
            wav.rate = u32(body + 4);
            blockAlign = u16(body + 12);
            if (wav.channels == 0 || blockAlign != sampleSize * wav.channels || u16(body + 14) != 8 * sampleSize ||
                u32(body + 8) != wav.rate * blockAlign) {
                return fail("fmt chunk not consistent with its frames");
            }
            if (size == 18 && u16(body + 16) != 0) return fail("fmt extension size not 0");
            haveFmt = true;
        } else if (id == "fact") {
            if (size != 4) return fail("fact chunk of " + std::to_string(size) + " bytes");
            factFrames = u32(body);
            haveFact = true;
        } else if (id == "LIST") {
            if (size < 4 || bytes.compare(body, 4, "INFO") != 0) return fail("LIST chunk not of type INFO");
            for (std::size_t s = body + 4; s < body + size;) {
                if (body + size - s < 8) return fail("INFO entry header cut short");
                const std::string sid = bytes.substr(s, 4);
                const uint32_t ssize = u32(s + 4);
                const std::size_t spadded = ssize + (ssize % 2);
                if (body + size - (s + 8) < spadded) return fail("INFO " + sid + " runs past its LIST");
                if (ssize == 0 || bytes[s + 8 + ssize - 1] != '\0') return fail("INFO " + sid + " not ended by a NUL");
                wav.info[sid] = bytes.substr(s + 8, ssize - 1);
                s += 8 + spadded;
            }
        } else if (id == "data") {
            if (!haveFmt) return fail("data before fmt");
            if (size % blockAlign != 0) return fail("data not whole frames");
            const std::size_t frames = size / blockAlign;
            wav.samples.assign(wav.channels, {});
            for (std::size_t f = 0; f < frames; ++f) {
                for (uint16_t c = 0; c < wav.channels; ++c) {
                    if (wav.format == 1) {
                        const auto pcm = static_cast<int16_t>(u16(body + f * blockAlign + 2u * c));
                        wav.samples[c].push_back(static_cast<float>(pcm));
                        continue;
                    }
                    const uint32_t bits = u32(body + f * blockAlign + 4u * c);
                    float v = 0.0f;
                    std::memcpy(&v, &bits, sizeof v);
                    wav.samples[c].push_back(v);
                }
            }
            haveData = true;
        }
        at = body + padded;
    }
    if (!haveFmt || !haveData) return fail("no fmt or no data chunk");
    if (wav.format == 1) return true;
    if (!haveFact) return fail("no fact chunk, which float samples need");
    if (factFrames != wav.samples[0].size()) return fail("fact frame count disagrees with the data");
    return true;
}

}  // namespace Corvane::Lumera::Testing
