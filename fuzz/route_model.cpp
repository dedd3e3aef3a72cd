#include "route_model.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace Corvane::Lumera::Fuzz {
namespace {

constexpr int32_t kOK = 0, kCancel = 1, kComErr = 2, kFileErr = 4, kFileTypeErr = 5;
constexpr int64_t kAreaSize = 0x0100'0000;  // each route table's area in the instrument

// The tables in file order: record size, area, the byte the download clears (-1: none).
struct Table {
    int64_t size;
    uint32_t area;
    int64_t cleared;
};
constexpr Table kRoutes{30, 0x8000'0000u, 27};
constexpr Table kMachines{30, 0x8100'0000u, 21};
constexpr Table kPoints{78, 0x8200'0000u, 19};
constexpr Table kAnalyses{26, 0x8300'0000u, -1};

int64_t Packets(int64_t bytes, int64_t L) { return (bytes + L - 1) / L; }

// The writes the download would make if every one of them went through: a table is read from
// the file before it is sent (the analyses one packet at a time), and a read that runs past the
// end of the file ends the plan with FileErr.
struct Plan {
    std::vector<ExpectedWrite> writes;
    bool fileErrAtEnd = false;
};

// Appends the table's packets; false when the file does not hold the bytes to send.
bool PlanTable(Plan& plan, const RouteCase& c, const Table& t, int64_t offset, int64_t count) {
    const int64_t length = count * t.size;
    const int64_t L = c.maxData;
    const bool streamed = t.cleared < 0;
    if (!streamed && offset + length > static_cast<int64_t>(c.fileSize)) return false;
    for (int64_t o = 0; o < length; o += L) {
        const int64_t n = std::min(L, length - o);
        if (offset + o + n > static_cast<int64_t>(c.fileSize)) return false;
        ExpectedWrite w;
        w.address = t.area + static_cast<uint32_t>(o);
        w.data.assign(c.file + offset + o, c.file + offset + o + n);
        if (!streamed) {
            for (int64_t i = 0; i < n; ++i) {
                if ((o + i) % t.size == t.cleared) w.data[static_cast<std::size_t>(i)] = 0;
            }
        }
        plan.writes.push_back(std::move(w));
    }
    return true;
}

}  // namespace

DownloadExpectation ModelDownload(const RouteCase& c) {
    DownloadExpectation e;
    if (c.maxData < 1 || c.maxData > 502) {
        e.result = kComErr;
        return e;
    }
    if (c.fileSize < 10) {
        e.result = kFileErr;
        return e;
    }
    if (c.cancel == kCancelAtStart) {
        e.result = kCancel;
        return e;
    }
    if (std::memcmp(c.file, "ArchivoLRF", 10) != 0) {
        e.result = kFileTypeErr;
        return e;
    }

    // The four counts, each followed by its table, which is skipped; a count below 0 or one whose
    // table cannot fit its area is refused.
    const Table* tables[4] = {&kRoutes, &kMachines, &kPoints, &kAnalyses};
    int64_t count[4] = {};
    int64_t at = 10;
    for (int t = 0; t < 4; ++t) {
        if (at + 4 > static_cast<int64_t>(c.fileSize)) {
            e.result = kFileErr;
            return e;
        }
        int32_t n = 0;
        std::memcpy(&n, c.file + at, 4);
        at += 4;
        if (n < 0 || n > kAreaSize / tables[t]->size) {
            e.result = kFileErr;
            return e;
        }
        count[t] = n;
        at += n * tables[t]->size;
    }
    const int64_t nr = count[0], nm = count[1], np = count[2], na = count[3];
    const int64_t L = c.maxData;
    const int64_t total = Packets(30 * nr, L) + Packets(78 * np, L) + Packets(26 * na, L) +
                          Packets(30 * nm, L) + 3;

    Plan plan;
    plan.writes.push_back({30, {0}});
    plan.writes.push_back({kClockAddress, {}});
    const bool complete =
        PlanTable(plan, c, kAnalyses, 26 + 30 * (nr + nm) + 78 * np, na) &&
        PlanTable(plan, c, kPoints, 22 + 30 * (nr + nm), np) &&
        PlanTable(plan, c, kMachines, 18 + 30 * nr, nm) && PlanTable(plan, c, kRoutes, 14, nr);
    if (complete) {
        plan.writes.push_back({100, {0}});
    } else {
        plan.fileErrAtEnd = true;
    }

    // Each write that goes through is followed by the cancel check and then by its progress.
    bool cancelled = false;
    for (std::size_t i = 0; i < plan.writes.size(); ++i) {
        e.writes.push_back(plan.writes[i]);
        if (std::size_t{c.faultAt} == i + 1) {
            e.result = kComErr;
            return e;
        }
        if (cancelled) {
            e.result = kCancel;
            return e;
        }
        const auto k = static_cast<int64_t>(i + 1);
        e.progress.push_back(static_cast<int32_t>(100 * k / total));
        if (std::size_t{c.cancel} == e.progress.size()) cancelled = true;
    }
    e.result = plan.fileErrAtEnd ? kFileErr : kOK;
    return e;
}

}  // namespace Corvane::Lumera::Fuzz
