// The route download, job 1: a route file's four tables written into the instrument's route
// areas between the start and end marks, analyses first and routes last.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/job_events.h"
#include "core/job_results.h"
#include "core/job_state.h"
#include "core/packets.h"
#include "formats/route_file_format.h"
#include "formats/route_records.h"
#include "link/bulk.h"
#include "link/link_state.h"
#include "link/memory_map.h"
#include "link/protocol.h"
#include "lumera/LMRService.h"
#include "platform/clock.h"
#include "route/jobs.h"
#include "route/route_input.h"

namespace Corvane::Lumera {
namespace {

class Download {
public:
    explicit Download(JobContext& c) : c_(c) {}
    JobResult Run();

private:
    bool Cancelled() const { return c_.jobs.m_LmrDLCancel.load(); }

    JobResult ReadCounts();
    // One more write went through: false when the cancel flag is set, else raises progress.
    bool Step();
    JobResult WriteMark(uint32_t address);
    JobResult WriteStartMark() { return WriteMark(Address::StartMark); }
    JobResult WriteClock();
    JobResult SendAnalyses();
    JobResult SendPoints() {
        return SendTable(PointTableAt(nr_, nm_), np_, kPointRecordSize, kPointClearedByte, Address::PointTable);
    }
    JobResult SendMachines() {
        return SendTable(MachineTableAt(nr_), nm_, kMachineRecordSize, kMachineClearedByte, Address::MachineTable);
    }
    JobResult SendRoutes() {
        return SendTable(RouteTableAt(), nr_, kRouteRecordSize, kRouteClearedByte, Address::RouteTable);
    }
    // Reads `count` records of `size` bytes at `fileOffset`, clears byte `cleared` of each and
    // sends them to `area`.
    JobResult SendTable(int64_t fileOffset, int32_t count, uint32_t size, uint32_t cleared, uint32_t area);

    JobContext& c_;
    RouteInput file_;
    int32_t L_ = 0;
    int32_t nr_ = 0, nm_ = 0, np_ = 0, na_ = 0;
    int64_t k_ = 0;  // writes done
    int64_t T_ = 0;  // writes in all
    // The one buffer of the run: the largest held table, or one analysis packet.
    std::unique_ptr<uint8_t[]> buffer_;
};

bool Download::Step() {
    ++k_;
    if (Cancelled()) return false;
    RaiseOnDLProgress(c_.events, ProgressPercent(k_, T_));
    return true;
}

// The four counts in file order, each followed by a cancel check and by the skip of its table.
// A count below 0, or one whose table would not fit its route area, is refused here, before
// anything is written to the instrument.
JobResult Download::ReadCounts() {
    auto readCount = [this](int32_t& count, uint32_t size, bool skipTable) {
        if (!file_.Read(&count, kCountSize)) return kFileErr;
        if (Cancelled()) return kCancel;
        if (count < 0 || count > MaxRecords(size)) return kFileErr;
        if (skipTable && !file_.Skip(int64_t{count} * size)) return kFileErr;
        return kOK;
    };
    if (const JobResult r = readCount(nr_, kRouteRecordSize, true); r != kOK) return r;
    if (const JobResult r = readCount(nm_, kMachineRecordSize, true); r != kOK) return r;
    if (const JobResult r = readCount(np_, kPointRecordSize, true); r != kOK) return r;
    return readCount(na_, kAnalysisRecordSize, false);
}

JobResult Download::WriteMark(uint32_t address) {
    const uint8_t zero = 0;
    if (!RWCWrite(c_.link, address, Address::kSize_Mark, &zero)) return kComErr;
    return Step() ? kOK : kCancel;
}

JobResult Download::WriteClock() {
    const uint32_t now = InstrumentNow();
    if (!RWCWrite(c_.link, Address::Clock, Address::kSize_Clock, &now)) return kComErr;
    return Step() ? kOK : kCancel;
}

// The analysis table goes from the file to the instrument one packet at a time.
JobResult Download::SendAnalyses() {
    if (na_ == 0) return kOK;
    if (!file_.SeekTo(AnalysisTableAt(nr_, nm_, np_))) return kFileErr;
    const auto length = static_cast<uint32_t>(na_) * kAnalysisRecordSize;
    const auto L = static_cast<uint32_t>(L_);
    for (uint32_t o = 0; o < length;) {
        const uint32_t n = std::min(L, length - o);
        if (!file_.Read(buffer_.get(), n)) return kFileErr;
        if (!RWCWrite(c_.link, Address::AnalysisTable + o, static_cast<uint16_t>(n), buffer_.get()))
            return kComErr;
        o += n;
        if (!Step()) return kCancel;
    }
    return kOK;
}

JobResult Download::SendTable(int64_t fileOffset, int32_t count, uint32_t size, uint32_t cleared,
                            uint32_t area) {
    if (count == 0) return kOK;
    if (!file_.SeekTo(fileOffset)) return kFileErr;
    const uint32_t length = static_cast<uint32_t>(count) * size;
    uint8_t* records = buffer_.get();
    if (!file_.Read(records, length)) return kFileErr;
    for (uint32_t at = cleared; at < length; at += size) records[at] = 0;
    switch (WriteRun(c_.link, area, records, length, L_, [this] { return Step(); })) {
    case RunStop::LinkFailed: return kComErr;
    case RunStop::Stopped: return kCancel;
    case RunStop::Done: break;
    }
    return kOK;
}

JobResult Download::Run() {
    // Every packet count divides by L, so a packet length the link cannot carry (0 before the
    // first identification) ends the job before anything else.
    L_ = CurrentMaxData(c_.link);
    if (!UsablePacketLength(L_)) return kComErr;

    // A name that was cut is not the file the host named: it is never opened.
    const JobState& jobs = c_.jobs;
    if (jobs.m_FileNameCut || !file_.Open(jobs.m_FileName)) return kFileErr;

    char magic[kMagicSize];
    if (!file_.Read(magic, kMagicSize)) return kFileErr;
    if (Cancelled()) return kCancel;
    if (std::memcmp(magic, kRouteFileMagic, kMagicSize) != 0) return kFileTypeErr;

    if (const JobResult r = ReadCounts(); r != kOK) return r;
    auto packets = [this](int32_t count, uint32_t size) {
        return int64_t{LMRSrvGetCantidadDePaquetes(count * static_cast<int32_t>(size), L_)};
    };
    T_ = packets(nr_, kRouteRecordSize) + packets(np_, kPointRecordSize) +
         packets(na_, kAnalysisRecordSize) + packets(nm_, kMachineRecordSize) + 3;

    // Allocated before the first write, so that a table too large for memory is refused
    // before the instrument is touched.
    const uint32_t held = std::max({static_cast<uint32_t>(nr_) * kRouteRecordSize,
                                    static_cast<uint32_t>(nm_) * kMachineRecordSize,
                                    static_cast<uint32_t>(np_) * kPointRecordSize, static_cast<uint32_t>(L_)});
    buffer_.reset(new (std::nothrow) uint8_t[held]);
    if (!buffer_) return kFileErr;

    // The tables go out in the reverse of their file order.
    using Stage = JobResult (Download::*)();
    for (const Stage stage : {&Download::WriteStartMark, &Download::WriteClock, &Download::SendAnalyses,
                              &Download::SendPoints, &Download::SendMachines, &Download::SendRoutes}) {
        if (const JobResult r = (this->*stage)(); r != kOK) return r;
    }
    file_.Close();
    buffer_.reset();

    if (const JobResult r = WriteMark(Address::EndMark); r != kOK) return r;
    return kOK;
}

}  // namespace

int32_t LMRSrvDownLoadFromFile(JobContext& c) {
    Download download(c);
    return ResultOf(download.Run());
}

}  // namespace Corvane::Lumera
