#include "route/route_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "route/file_format.h"

namespace Corvane::Lumera {
namespace {

template <class T>
void Append(std::vector<uint8_t>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

template <class Record>
void AppendTable(std::vector<uint8_t>& out, const std::vector<Record>& records) {
    Append(out, static_cast<int32_t>(records.size()));
    for (const Record& r : records) Append(out, r);
}

// Fills an opaque field with `label` and then '.'.
template <std::size_t N>
void Label(uint8_t (&field)[N], const char* label) {
    std::memset(field, '.', N);
    std::memcpy(field, label, std::min(N, std::strlen(label)));
}

}  // namespace

std::vector<uint8_t> RouteFileBytes(const RouteFileData& route) {
    std::vector<uint8_t> out(kRouteFileMagic, kRouteFileMagic + kMagicSize);
    AppendTable(out, route.tables.routes);
    AppendTable(out, route.tables.machines);
    AppendTable(out, route.tables.points);
    AppendTable(out, route.analyses);
    return out;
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
    t.routes.push_back(r);

    int point = 0, analysis = 0;
    for (int m = 1; m <= machines; ++m) {
        strRegistroMaquina machine = Zeroed<strRegistroMaquina>();
        std::snprintf(text, sizeof text, "MACHINE %02d", m);
        Label(machine.opaque0, text);
        Label(machine.opaque22, "");
        t.machines.push_back(machine);
        for (int p = 0; p < pointsPerMachine; ++p, ++point) {
            strRegistroPunto pt = Zeroed<strRegistroPunto>();
            std::snprintf(text, sizeof text, "POINT %04d", point + 1);
            Label(pt.opaque0, text);
            std::snprintf(text, sizeof text, "%s %s", kDirections[point % 3], kTags[point % 5]);
            Label(pt.opaque20, text);
            Label(pt.opaque72, "");
            t.points.push_back(pt);
            for (int a = 0; a < analysesPerPoint; ++a, ++analysis) {
                strRegistroAnalisis an = Zeroed<strRegistroAnalisis>();
                const bool esp = a % 2 == 0;
                an.kind = esp ? kAnlKindEsp : kAnlKindFdo;
                an.count = esp ? 400 : 1024;
                std::snprintf(text, sizeof text, "ANL%05d", analysis + 1);
                Label(an.opaque0, "AN");
                Label(an.opaque6, text);
                Label(an.opaque16, "..");
                route.analyses.push_back(an);
            }
        }
    }
    return route;
}

}  // namespace Corvane::Lumera
