// The route jobs against the simulator: route files written into the test's temporary folder,
// the jobs run through the facade, and what reached the wire, the instrument and the disk.
#pragma once

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "formats/route_file_format.h"
#include "formats/route_records.h"
#include "link/memory_map.h"
#include "lumera/files/route_file_reader.h"
#include "lumera/files/route_image.h"
#include "readers/route_record_values.h"
#include "route_memory.h"
#include "support/service_fixture.h"

namespace Corvane::Lumera::Testing {

// A packed field by value: the test macros bind references, which a packed field cannot carry.
template <class T>
constexpr T Val(T v) {
    return v;
}

// Tables whose every byte is a pattern of (table, record, byte), cleared bytes included (so a
// test sees them cleared), with analyses of kind i % 2 and no measurement.
inline RouteFileData PatternRoute(int nr, int nm, int np, int na) {
    RouteFileData r;
    auto fill = [](auto& record, int table, int index) {
        auto* bytes = reinterpret_cast<uint8_t*>(&record);
        for (std::size_t b = 0; b < sizeof record; ++b) bytes[b] = static_cast<uint8_t>(table * 61 + index * 7 + static_cast<int>(b) * 3 + 1);
    };
    const auto filled = [&fill](auto record, int table, int index) {
        fill(record, table, index);
        return record;
    };
    for (int i = 0; i < nr; ++i) r.tables.routes.push_back(Plain(filled(strRegistroRuta{}, 1, i)));
    for (int i = 0; i < nm; ++i)
        r.tables.machines.push_back(Plain(filled(strRegistroMaquina{}, 2, i)));
    for (int i = 0; i < np; ++i) r.tables.points.push_back(Plain(filled(strRegistroPunto{}, 3, i)));
    for (int i = 0; i < na; ++i) {
        strRegistroAnalisis a = filled(strRegistroAnalisis{}, 4, i);
        a.kind = static_cast<int16_t>(i % 2);
        a.date = 0;
        r.analyses.push_back(Plain(a));
    }
    return r;
}

// 2024-05-06 08:00:00 UTC, instrument time: the measurements' dates.
inline constexpr uint32_t kMeasured = 768'297'600;

// A route as the instrument holds it after measuring: every third point (index 2, 5, ...) and
// every fourth analysis (index 3, 7, ...) unmeasured, every analysis of kind i % 2 with `values`
// values laid one after another in the data area, which holds a pattern.
inline Sim::RouteContents MeasuredRoute(int nr, int nm, int np, int na, uint16_t values) {
    const RouteFileData file = PatternRoute(nr, nm, np, na);
    Sim::RouteContents c;
    c.routes = PackedAll(file.tables.routes);
    c.machines = PackedAll(file.tables.machines);
    c.points = PackedAll(file.tables.points);
    for (std::size_t i = 0; i < c.points.size(); ++i) c.points[i].date = i % 3 == 2 ? 0 : kMeasured + static_cast<uint32_t>(i);
    uint32_t offset = 0;
    for (std::size_t i = 0; i < file.analyses.size(); ++i) {
        strRegistroAnalisis a = Packed(file.analyses[i]);
        a.count = values;
        a.date = i % 4 == 3 ? 0 : kMeasured + 1000 + static_cast<uint32_t>(i);
        a.floatValue = 1.5f * static_cast<float>(i);
        SetDataOffset(a, offset);
        a.ignored = 0xEE;
        offset += kValueSize * values;
        c.analyses.push_back(a);
    }
    c.data.resize(offset);
    for (std::size_t b = 0; b < c.data.size(); ++b) c.data[b] = static_cast<uint8_t>(b * 13 + b / 251);
    return c;
}

// Resizes and copies rather than inserting a range: on a vector of a size it can see, the range
// insert makes g++ 12 warn falsely at -O3 (-Warray-bounds in the vector's reallocation; GCC's
// -Warray-bounds meta-bug 56456).
template <class T>
void Append(std::vector<uint8_t>& out, const T& value) {
    const std::size_t at = out.size();
    out.resize(at + sizeof value);
    std::memcpy(out.data() + at, &value, sizeof value);
}

// The route upload file that `c` must give when the analyses for which `uploaded(i)` holds are
// the ones uploaded; with `replacement`, every non-zero date is replaced by it.
template <class Uploaded>
// With `analysisReplacement`, the analyses carry that date and the points `replacement`.
std::vector<uint8_t> ExpectedUpload(Sim::RouteContents c, Uploaded uploaded, std::optional<uint32_t> replacement = {},
                                    std::optional<uint32_t> analysisReplacement = {}) {
    if (!analysisReplacement) analysisReplacement = replacement;
    std::vector<uint8_t> out(kUploadFileMagic, kUploadFileMagic + kMagicSize);
    int32_t pntNMed = 0, espNMed = 0, fdoNMed = 0;
    Append(out, static_cast<int32_t>(c.routes.size()));
    for (auto r : c.routes) {
        r.cleared = 0;
        Append(out, r);
    }
    Append(out, static_cast<int32_t>(c.machines.size()));
    for (auto m : c.machines) {
        m.cleared = 0;
        Append(out, m);
    }
    Append(out, static_cast<int32_t>(c.points.size()));
    for (auto p : c.points) {
        p.cleared = 0;
        if (p.date == 0) ++pntNMed;
        else if (replacement) p.date = *replacement;
        Append(out, p);
    }
    int32_t k = 0;
    std::vector<uint8_t> blocks;
    for (std::size_t i = 0; i < c.analyses.size(); ++i) {
        strRegistroAnalisis a = c.analyses[i];
        if (a.date != 0 && analysisReplacement) a.date = *analysisReplacement;
        if (!uploaded(i)) {
            if (a.kind == kAnlKindEsp) ++espNMed;
            if (a.kind == kAnlKindFdo) ++fdoNMed;
            continue;
        }
        ++k;
        Append(blocks, a);
        Append(blocks, int32_t{a.count});
        const auto* v = c.data.data() + DataOffset(a);
        blocks.insert(blocks.end(), v, v + kValueSize * a.count);
    }
    Append(out, k);
    out.insert(out.end(), blocks.begin(), blocks.end());
    Append(out, espNMed);
    Append(out, fdoNMed);
    Append(out, pntNMed);
    return out;
}

inline std::vector<uint8_t> Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    return {p, p + size};
}

// The bytes of a table as they lie in a file or the instrument (plain records packed).
template <class Record>
std::vector<uint8_t> TableBytes(const std::vector<Record>& records) {
    if constexpr (requires { records.front().raw; }) {
        return TableBytes(PackedAll(records));
    } else {
        return Bytes(records.data(), records.size() * sizeof(Record));
    }
}

inline std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool IsRouteArea(uint32_t address) {
    return address >= Address::RouteTable && address < Address::MeasurementData + kRouteAreaSize;
}

// The route jobs' own transactions: every write but the bit-rate switch (the connection engine
// only reads otherwise), and the reads of the route header and the route areas. The clock is
// read by the connection engine's polls too, so clock reads are left out.
inline bool IsRouteTraffic(const Sim::Transaction& t) {
    if (t.comando == 1) return t.direccion != Address::BitRate;
    return t.direccion == Address::RouteHeader || IsRouteArea(t.direccion);
}

class RouteTest : public ServiceTest {
protected:
    // Starts the service with this packet length, waits for the connection, forgets its event.
    void Connect(int16_t maxData = 502) {
        SlaveID id = sim.Identity();
        id.maxData = maxData;
        sim.SetIdentity(id);
        StartAndConnect();
        events.Clear();
        sim.ClearLog();
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string WriteRoute(const std::string& name, const RouteFileData& route) {
        return Write(name, RouteFileBytes(route));
    }

    // One job through the facade: its request (retried while the previous job hands back the
    // idle token), its finish event and its stored result.
    EResult Download(const std::string& path) {
        const int finished = events.Count("OnDLFinish");
        EXPECT_TRUE(WaitUntil([&] { return LMRService::DownLoadFromFile(path); }));
        EXPECT_TRUE(WaitFinish("OnDLFinish", finished + 1)) << "the download did not finish";
        return LMRService::DownLoadResultado();
    }
    EResult Upload(const std::string& path) {
        const int finished = events.Count("OnULFinish");
        EXPECT_TRUE(WaitUntil([&] { return LMRService::UpLoadInitToFile(path); }));
        EXPECT_TRUE(WaitFinish("OnULFinish", finished + 1)) << "the upload did not finish";
        return LMRService::UpLoadResultado();
    }

    std::vector<Sim::Transaction> Traffic() const {
        std::vector<Sim::Transaction> out;
        for (auto& t : sim.Log()) {
            if (IsRouteTraffic(t)) out.push_back(std::move(t));
        }
        return out;
    }
    // The route jobs' transactions whose address lies in [from, from + 16 MiB).
    std::vector<Sim::Transaction> TrafficIn(uint32_t area) const {
        std::vector<Sim::Transaction> out;
        for (auto& t : Traffic()) {
            if (t.direccion - area < kRouteAreaSize) out.push_back(std::move(t));
        }
        return out;
    }
    // The data written to an area, in order.
    std::vector<uint8_t> WrittenTo(uint32_t area) const {
        std::vector<uint8_t> out;
        for (const auto& t : TrafficIn(area)) {
            if (t.comando == 1) out.insert(out.end(), t.datos.begin(), t.datos.end());
        }
        return out;
    }

    std::vector<int> Progress(const std::string& event) const { return events.Values(event); }

    std::vector<int> Counters() const {
        return {LMRService::UpLoadPntCantidad(), LMRService::UpLoadPntNoMedidos(),
                LMRService::UpLoadEspCantidad(), LMRService::UpLoadEspNoMedidos(),
                LMRService::UpLoadFdoCantidad(), LMRService::UpLoadFdoNoMedidos()};
    }

    // Calls `action` on the simulator's thread when the n-th (1-based) route job write has been
    // applied, before the host sees its acknowledgement.
    template <class Action>
    void OnNthWrite(int n, Action action) {
        auto seen = std::make_shared<std::atomic<int>>(0);
        sim.memory().AddWriteHook([=](uint32_t address, const std::vector<uint8_t>&) {
            if (address != Address::BitRate && ++*seen == n) action();
        });
    }
    // The same for the n-th read of a route area or the route header, before it is served.
    template <class Action>
    void OnNthRead(int n, Action action) {
        auto seen = std::make_shared<std::atomic<int>>(0);
        sim.memory().AddReadHook([=](uint32_t address, uint16_t) {
            if ((address == Address::RouteHeader || IsRouteArea(address)) && ++*seen == n) action();
        });
    }
};

}  // namespace Corvane::Lumera::Testing
