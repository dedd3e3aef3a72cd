#include "lumera/files/route_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/route_file_format.h"
#include "formats/wire_records.h"
#include "readers/route_record_values.h"

namespace Corvane::Lumera {
namespace {

// Appends to a buffer sized in advance.
class Writer {
public:
    explicit Writer(std::size_t size) : out_(size) {}
    void Put(const void* data, std::size_t size) {
        if (size == 0) return;  // an empty table's data() may be null
        std::memcpy(out_.data() + at_, data, size);
        at_ += size;
    }
    // The count, then each record packed.
    template <class Record>
    void Table(const std::vector<Record>& records) {
        const auto count = static_cast<int32_t>(records.size());
        Put(&count, sizeof count);
        for (const Record& r : records) {
            const auto packed = Packed(r);
            Put(&packed, sizeof packed);
        }
    }
    std::vector<uint8_t> Take() { return std::move(out_); }

private:
    std::vector<uint8_t> out_;
    std::size_t at_ = 0;
};

// Fills an opaque field with `label` and then '.'.
template <std::size_t N>
void Label(uint8_t (&field)[N], const char* label) {
    std::memset(field, '.', N);
    std::memcpy(field, label, std::min(N, std::strlen(label)));
}

}  // namespace

std::vector<uint8_t> RouteFileBytes(const RouteFileData& route) {
    const RouteTables& t = route.tables;
    Writer out(kMagicSize + 4 * kCountSize + t.routes.size() * kRouteRecordSize +
               t.machines.size() * kMachineRecordSize + t.points.size() * kPointRecordSize +
               route.analyses.size() * kAnalysisRecordSize);
    out.Put(kRouteFileMagic, kMagicSize);
    out.Table(t.routes);
    out.Table(t.machines);
    out.Table(t.points);
    out.Table(route.analyses);
    return out.Take();
}

RouteFileData SampleRoute(int machines, int pointsPerMachine, int analysesPerPoint) {
    static constexpr const char* kDirections[] = {"H", "V", "A"};
    static constexpr const char* kTags[] = {"ACL", "VEL", "DES", "ENV", "COR"};
    RouteFileData route;
    RouteTables& t = route.tables;
    char text[32];

    strRegistroRuta r = Zeroed<strRegistroRuta>();
    Label(r.opaque0, "ROUTE 1");
    Label(r.opaque28, "");
    t.routes.push_back(Plain(r));

    int point = 0, analysis = 0;
    for (int m = 1; m <= machines; ++m) {
        strRegistroMaquina machine = Zeroed<strRegistroMaquina>();
        std::snprintf(text, sizeof text, "MACHINE %02d", m);
        Label(machine.opaque0, text);
        Label(machine.opaque22, "");
        t.machines.push_back(Plain(machine));
        for (int p = 0; p < pointsPerMachine; ++p, ++point) {
            strRegistroPunto pt = Zeroed<strRegistroPunto>();
            std::snprintf(text, sizeof text, "POINT %04d", point + 1);
            Label(pt.opaque0, text);
            std::snprintf(text, sizeof text, "%s %s", kDirections[point % 3], kTags[point % 5]);
            Label(pt.opaque20, text);
            Label(pt.opaque72, "");
            t.points.push_back(Plain(pt));
            for (int a = 0; a < analysesPerPoint; ++a, ++analysis) {
                strRegistroAnalisis an = Zeroed<strRegistroAnalisis>();
                const bool esp = a % 2 == 0;
                an.kind = esp ? kAnlKindEsp : kAnlKindFdo;
                an.count = esp ? 400 : 1024;
                std::snprintf(text, sizeof text, "ANL%05d", analysis + 1);
                Label(an.opaque0, "AN");
                Label(an.opaque6, text);
                Label(an.opaque16, "..");
                route.analyses.push_back(Plain(an));
            }
        }
    }
    return route;
}

}  // namespace Corvane::Lumera
