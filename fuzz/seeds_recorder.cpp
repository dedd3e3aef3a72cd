// Seeds of the recorder fuzzer: a recorder holding each kind of analysis, a register recording
// of two channels with everything recorded, ODS tests at and past their limits, an erased
// recorder, and records that just fail their checks.
#include <cmath>
#include <cstring>
#include <tuple>

#include "seeds.h"

namespace Corvane::Lumera::Fuzz {
namespace {

constexpr uint32_t kSomeDate = 0x2D5A'1C00;  // instrument time in 2024

template <class T>
void Put(Bytes& b, std::size_t at, T value) {
    std::memcpy(b.data() + at, &value, sizeof value);
}

// Two register records, the first with every value valid, the second with none; repeated, the
// same bytes also give the analysis samples and the ODS measurements.
Bytes DataPattern() {
    Bytes b(2 * sizeof(strDynVariables), 0);
    for (std::size_t e = 0; e < 10; ++e) Put(b, 6 * e + 2, 1.25f * static_cast<float>(e + 1));
    for (std::size_t ch = 0; ch < 2; ++ch) {
        Put(b, 60 + 14 * ch + 2, 0.5f);
        Put(b, 60 + 14 * ch + 6, -90.0f);
        Put(b, 60 + 14 * ch + 10, 3.0f);
    }
    Put(b, 88 + 2, 7.0f);
    // The second record: every status 1, no valid value.
    const std::size_t second = sizeof(strDynVariables);
    for (std::size_t e = 0; e < 10; ++e) b[second + 6 * e] = 1;
    b[second + 60] = b[second + 74] = b[second + 88] = 1;
    return b;
}

RecorderInput Sealed() {
    RecorderInput in;
    in.flags = RecorderFlag::kSealIndex | RecorderFlag::kSealRegHdr | RecorderFlag::kSealRegSts |
               RecorderFlag::kSealOds;
    in.data = DataPattern();
    return in;
}

strAnlSdHdr Analysis(char kind, uint16_t count) {
    auto h = Zeroed<strAnlSdHdr>();
    h.machine = 3;
    h.point = 12;
    h.direction = 1;
    h.kind = kind;
    h.quantity = 1;
    h.date = kSomeDate;
    h.speed = 1480;
    h.factorA = 0.001f;
    h.factorB = 0.25f;
    h.factorC = 1.0f;
    h.count = count;
    h.sampleRate = 2560.0f;
    return h;
}

void RegisterRecording(RecorderInput& in, uint16_t count) {
    auto& hdr = in.records.regHdr;
    hdr.channelCount = 2;
    hdr.channelCode[0] = 0;
    hdr.channelCode[1] = 2;
    hdr.intervalMs = 1000;
    hdr.date = kSomeDate;
    auto& sts = in.records.regSts;
    sts.count = count;
    for (int c = 0; c < kChannels; ++c) {
        for (int q = 0; q < kQuantities; ++q) sts.qtyLevel[c][q] = 1.0f;
    }
    sts.vectorLevel[0] = 1.0f;
    sts.vectorLevel[1] = 1.0f;
    sts.triggerLevel = 1.0f;
}

void OdsTest(RecorderInput& in, int k, float speed, uint16_t count) {
    auto& h = in.records.odsHdr[k];
    h.speed = speed;
    h.date = kSomeDate + 60u * static_cast<uint32_t>(k);
    h.count = count;
}

}  // namespace

std::vector<std::pair<std::string, RecorderInput>> RecorderSeedCases() {
    std::vector<std::pair<std::string, RecorderInput>> cases;

    RecorderInput erased;
    cases.emplace_back("erased", erased);

    for (const auto& [name, kind, count] : {std::tuple{"spectrum", 'E', uint16_t{200}},
                                           std::tuple{"waveform", 'F', uint16_t{250}},
                                           std::tuple{"orbit", 'O', uint16_t{100}}}) {
        RecorderInput in = Sealed();
        in.records.anlIdx.count = 3;
        in.records.anlIdx.packetCount = 9;
        in.records.anlHdr = Analysis(kind, count);
        in.analysis = 7;
        RegisterRecording(in, 20);
        cases.emplace_back(name, in);
    }
    RecorderInput triggers = Sealed();
    triggers.records.anlHdr = Analysis('O', 64);
    triggers.records.anlHdr.hasTrigger = 1;
    triggers.records.anlHdr.syncSampling = 1;
    triggers.data = Bytes(9, 0);
    triggers.data[8] = 5;  // every record: a trigger 4 ticks early
    cases.emplace_back("orbit-triggers", triggers);

    RecorderInput full = Sealed();
    full.flags |= RecorderFlag::kFullSize;
    full.records.anlHdr = Analysis('E', 16'384);
    cases.emplace_back("spectrum-fills-buffer", full);
    RecorderInput over = Sealed();
    over.flags |= RecorderFlag::kFullSize;
    over.records.anlHdr = Analysis('O', 5'462);
    cases.emplace_back("orbit-past-buffer", over);
    RecorderInput badKind = Sealed();
    badKind.records.anlHdr = Analysis('X', 10);
    badKind.records.anlHdr.quantity = 5;
    cases.emplace_back("analysis-unknown-kind", badKind);

    RecorderInput reg = Sealed();
    RegisterRecording(reg, 50);
    cases.emplace_back("register-two-channels", reg);
    // A full recording of 36,000 records takes a quarter of a second: the fuzzer starts from a
    // large one and from one past the limit.
    RecorderInput regLarge = Sealed();
    regLarge.flags |= RecorderFlag::kFullSize;
    RegisterRecording(regLarge, 2'000);
    cases.emplace_back("register-2000", regLarge);
    RecorderInput regOver = regLarge;
    regOver.records.regSts.count = 36'001;
    cases.emplace_back("register-36001", regOver);
    RecorderInput regOdd = Sealed();
    RegisterRecording(regOdd, 9);
    regOdd.records.regHdr.channelCount = 1;
    regOdd.records.regHdr.intervalMs = 300;
    regOdd.records.regSts.qtyLevel[0][2] = std::nanf("");
    regOdd.records.regSts.vectorLevel[1] = std::nanf("");
    regOdd.records.regSts.triggerLevel = -1.0f;
    cases.emplace_back("register-odd-levels", regOdd);

    RecorderInput ods = Sealed();
    ods.flags |= RecorderFlag::kFullSize;
    OdsTest(ods, 0, 1480.9f, 1);
    OdsTest(ods, 1, 60.0f, 2);
    OdsTest(ods, 2, 72000.0f, 3'025);
    OdsTest(ods, 3, 72000.5f, 3);
    OdsTest(ods, 4, 1500.0f, 3'026);
    OdsTest(ods, 5, std::nanf(""), 4);
    OdsTest(ods, 9, 59.9f, 5);
    cases.emplace_back("ods-tests", ods);

    // In /dev/shm the work folder's name has 36 characters: with a sub-folder of n - 1 more,
    // the analysis's name just fits at 188 and not at 189, the trend file's at 214 and not
    // at 215, and at 225 the folder's own name no longer does.
    for (const int longer : {188, 189, 214, 215, 225, 255}) {
        RecorderInput in = cases[1].second;
        in.longerFolder = static_cast<uint8_t>(longer);
        cases.emplace_back("long-folder-" + std::to_string(longer), in);
    }

    RecorderInput unsealed = reg;
    unsealed.flags = 0;
    unsealed.records.anlIdx.signature = 10;
    unsealed.records.anlIdx.count = 513;
    cases.emplace_back("records-unsealed", unsealed);
    return cases;
}

void MakeRecorderSeeds(const std::filesystem::path& dir) {
    for (const auto& [name, in] : RecorderSeedCases()) PutSeed(dir, name, in.Bytes());
}

}  // namespace Corvane::Lumera::Fuzz
