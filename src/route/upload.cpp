// The route upload, job 2: the route header, the clock check, the four tables and then the
// values of every measured analysis, from the instrument into a route upload file.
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
#include "link/read_piece.h"
#include "lumera/LMRService.h"
#include "lumera/files/output_file.h"
#include "platform/clock.h"
#include "route/analysis_check.h"
#include "route/jobs.h"

namespace Corvane::Lumera {
namespace {

constexpr uint32_t kClockTolerance = 86'400;  // one day
// The most values one analysis can have, and so the value buffer's size.
constexpr uint32_t kMaxValueBytes = kValueSize * UINT16_MAX;

uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

strRegistroAnalisis AnalysisAt(const uint8_t* table, int32_t i) {
    strRegistroAnalisis ra;
    std::memcpy(&ra, table + static_cast<std::size_t>(i) * kAnalysisRecordSize, sizeof ra);
    return ra;
}

void StoreAnalysisAt(uint8_t* table, int32_t i, const strRegistroAnalisis& ra) {
    std::memcpy(table + static_cast<std::size_t>(i) * kAnalysisRecordSize, &ra, sizeof ra);
}

class Upload {
public:
    explicit Upload(JobContext& c) : c_(c) {}
    JobResult Run();

private:
    bool Cancelled() const { return c_.jobs.m_LmrULCancel.load(); }
    uint32_t ReplacementDate() const { return c_.jobs.m_UpLoadFecha.load(); }

    JobResult ReadHeaderAndClock();
    JobResult PrepareOutput();
    int32_t PacketsFor(uint32_t length) const {
        return LMRSrvGetCantidadDePaquetes(static_cast<int32_t>(length), L_);
    }
    // Reads `length` bytes at `address` into `dst`, with a cancel check and a progress figure of
    // phase `done` / `total` after each packet; `room` bytes of the area follow the run. With
    // `ahead` (read_piece.h, bulk.h), the run takes what the last one read past its end; the
    // packets it then need not read count as done, with one figure after the run.
    JobResult ReadPackets(uint32_t address, uint8_t* dst, uint32_t length, uint32_t room,
                          int64_t& done, int64_t total, ReadAhead* ahead = nullptr);
    // A table from the start of its area.
    JobResult ReadTable(uint32_t area, uint32_t length) {
        return ReadPackets(area, table_.get(), length, Address::RoomAfter(kRouteAreaSize, length),
                           j1_, T1_);
    }
    // Writes a table with its count, after clearing byte `cleared` of every record.
    JobResult WriteTable(int32_t count, uint32_t size, uint32_t cleared);
    JobResult UploadTables();
    JobResult UploadPoints();
    void CountAnalyses();
    JobResult UploadValues();
    JobResult WriteTrailer();

    JobContext& c_;
    int32_t L_ = 0;
    ReadPieces pieces_;  // L_, and how a run's last piece is read (read_piece.h)
    ReadAhead ahead_;    // the values a last piece read past its analysis's, for the next one
    strHeader header_ = Zeroed<strHeader>();
    bool clockOff_ = false;
    int32_t nr_ = 0, nm_ = 0, np_ = 0, na_ = 0;
    uint32_t maxSize_ = 0;   // of the measurement data area, for the validity test
    int64_t j1_ = 0, T1_ = 0;  // first phase: packets read, packets in all
    int64_t j2_ = 0, T2_ = 0;  // second phase
    int32_t K_ = 0;            // analyses that pass the validity test
    int32_t espNMed_ = 0, fdoNMed_ = 0, pntNMed_ = 0;

    // Both buffers are had before the output file is created. The table buffer holds each
    // table in turn, the analysis table last and to the end; the value buffer one analysis's
    // values at a time.
    std::unique_ptr<uint8_t[]> table_;
    std::unique_ptr<uint8_t[]> values_;
    OutputFile file_;  // Unfinished::Remove: only a whole file stays
};

JobResult Upload::ReadHeaderAndClock() {
    if (!RWCRead(c_.link, Address::RouteHeader, Address::kSize_RouteHeader, &header_))
        return kComErr;
    if (Cancelled()) return kCancel;
    uint32_t clock = 0;
    if (!RWCRead(c_.link, Address::Clock, Address::kSize_Clock, &clock)) return kComErr;
    if (Cancelled()) return kCancel;

    clockOff_ = Distance(InstrumentNow(), clock) > kClockTolerance;
    if (clockOff_) {
        // The handlers may set the replacement date or cancel. Each record then takes the date
        // as it is when it is stamped (ReplacementDate), so a host may still change it later,
        // in OnULValoresFinish, for the analyses.
        RaiseOnULFechayHoraError(c_.events);
        if (Cancelled()) return kCancel;
    }
    return kOK;
}

JobResult Upload::PrepareOutput() {
    // The instrument's route areas have 24-bit offsets: a longer table, or a data area said to
    // be larger, cannot be real, and the header is refused as a failed exchange would be.
    const uint32_t lengths[] = {header_.routeTableSize, header_.machineTableSize, header_.pointTableSize,
                                header_.analysisTableSize};
    for (const uint32_t length : lengths) {
        if (length > kRouteAreaSize) return kComErr;
    }
    nr_ = static_cast<int32_t>(header_.routeTableSize / kRouteRecordSize);
    nm_ = static_cast<int32_t>(header_.machineTableSize / kMachineRecordSize);
    np_ = static_cast<int32_t>(header_.pointTableSize / kPointRecordSize);
    na_ = static_cast<int32_t>(header_.analysisTableSize / kAnalysisRecordSize);
    maxSize_ = std::min(header_.dataAreaSize, kRouteAreaSize);

    const uint32_t routeBytes = static_cast<uint32_t>(nr_) * kRouteRecordSize;
    const uint32_t machineBytes = static_cast<uint32_t>(nm_) * kMachineRecordSize;
    const uint32_t pointBytes = static_cast<uint32_t>(np_) * kPointRecordSize;
    const uint32_t analysisBytes = static_cast<uint32_t>(na_) * kAnalysisRecordSize;
    T1_ = int64_t{PacketsFor(routeBytes)} + PacketsFor(pointBytes) + PacketsFor(machineBytes) +
          PacketsFor(analysisBytes);

    const uint32_t held = std::max({routeBytes, machineBytes, pointBytes, analysisBytes, 1u});
    table_.reset(new (std::nothrow) uint8_t[held]);
    values_.reset(new (std::nothrow) uint8_t[kMaxValueBytes]);
    if (!table_ || !values_) return kComErr;

    JobState& jobs = c_.jobs;
    for (auto* counter : {&jobs.m_PntCant, &jobs.m_PntNMed, &jobs.m_EspCant, &jobs.m_EspNMed,
                          &jobs.m_FdoCant, &jobs.m_FdoNMed}) {
        counter->store(0);
    }

    // A name that was cut is not the file the host named: nothing is created.
    if (jobs.m_FileNameCut || !file_.OpenNamed(jobs.m_FileName, OutputFile::Mode::Write, OutputFile::Unfinished::Remove)) return kFileErr;
    if (!file_.Write(kUploadFileMagic, kMagicSize)) return kFileErr;
    return kOK;
}

JobResult Upload::ReadPackets(uint32_t address, uint8_t* dst, uint32_t length, uint32_t room,
                              int64_t& done, int64_t total, ReadAhead* ahead) {
    int64_t read = 0;
    const RunStop stop = ReadRun(c_.link, address, dst, length, pieces_, room, ahead, [&] {
        ++read;
        if (Cancelled()) return false;
        RaiseOnULProgress(c_.events, ProgressPercent(++done, total));
        return true;
    });
    switch (stop) {
    case RunStop::LinkFailed: return kComErr;
    case RunStop::Stopped: return kCancel;
    case RunStop::Done: break;
    }
    if (const int64_t skipped = PacketsFor(length) - read; skipped > 0) {
        done += skipped;
        RaiseOnULProgress(c_.events, ProgressPercent(done, total));
    }
    return kOK;
}

JobResult Upload::WriteTable(int32_t count, uint32_t size, uint32_t cleared) {
    const uint32_t length = static_cast<uint32_t>(count) * size;
    for (uint32_t at = cleared; at < length; at += size) table_[at] = 0;
    if (!file_.Put(count) || !file_.Write(table_.get(), length)) return kFileErr;
    return kOK;
}

JobResult Upload::UploadPoints() {
    const uint32_t length = static_cast<uint32_t>(np_) * kPointRecordSize;
    if (const JobResult r = ReadTable(Address::PointTable, length); r != kOK) return r;
    for (uint32_t at = 0; at < length; at += kPointRecordSize) {
        strRegistroPunto point;
        std::memcpy(&point, table_.get() + at, sizeof point);
        if (point.date == 0) {
            ++pntNMed_;
        } else if (clockOff_) {
            point.date = ReplacementDate();
            std::memcpy(table_.get() + at, &point, sizeof point);
        }
    }
    JobState& jobs = c_.jobs;
    jobs.m_PntNMed.store(pntNMed_);
    jobs.m_PntCant.store(np_);
    return WriteTable(np_, kPointRecordSize, kPointClearedByte);
}

JobResult Upload::UploadTables() {
    const uint32_t routeBytes = static_cast<uint32_t>(nr_) * kRouteRecordSize;
    if (const JobResult r = ReadTable(Address::RouteTable, routeBytes); r != kOK) return r;
    if (const JobResult r = WriteTable(nr_, kRouteRecordSize, kRouteClearedByte); r != kOK) return r;

    const uint32_t machineBytes = static_cast<uint32_t>(nm_) * kMachineRecordSize;
    if (const JobResult r = ReadTable(Address::MachineTable, machineBytes); r != kOK) return r;
    if (const JobResult r = WriteTable(nm_, kMachineRecordSize, kMachineClearedByte); r != kOK) return r;

    if (const JobResult r = UploadPoints(); r != kOK) return r;

    // The analysis table stays in the buffer for both passes; nothing of it is written yet.
    const uint32_t analysisBytes = static_cast<uint32_t>(na_) * kAnalysisRecordSize;
    return ReadTable(Address::AnalysisTable, analysisBytes);
}

// The first pass: dates replaced, kinds counted, the analyses to upload and their packets.
void Upload::CountAnalyses() {
    int32_t espCant = 0, fdoCant = 0;
    for (int32_t i = 0; i < na_; ++i) {
        strRegistroAnalisis ra = AnalysisAt(table_.get(), i);
        if (ra.date != 0 && clockOff_) {
            ra.date = ReplacementDate();
            StoreAnalysisAt(table_.get(), i, ra);
        }
        if (ra.kind == kAnlKindEsp) ++espCant;
        if (ra.kind == kAnlKindFdo) ++fdoCant;
        if (LmrSrvAnlDescargar(&ra, maxSize_)) {
            ++K_;
            T2_ += PacketsFor(kValueSize * ra.count);
        } else if (ra.kind == kAnlKindEsp) {
            ++espNMed_;
        } else if (ra.kind == kAnlKindFdo) {
            ++fdoNMed_;
        }
    }
    JobState& jobs = c_.jobs;
    jobs.m_EspCant.store(espCant);
    jobs.m_EspNMed.store(espNMed_);
    jobs.m_FdoCant.store(fdoCant);
    jobs.m_FdoNMed.store(fdoNMed_);
}

// The second pass: each analysis that passed, its record, its value count and its values.
JobResult Upload::UploadValues() {
    int32_t index = 0;
    for (int32_t i = 0; i < na_; ++i) {
        const strRegistroAnalisis ra = AnalysisAt(table_.get(), i);
        if (!LmrSrvAnlDescargar(&ra, maxSize_)) continue;
        RaiseOnULAnalisisInit(c_.events, ++index, K_);
        if (!file_.Put(ra)) return kFileErr;
        const uint32_t length = kValueSize * ra.count;
        // The validity test holds the values inside the data area's maxSize_ bytes.
        const uint32_t room = maxSize_ - DataOffset(ra) - length;
        if (const JobResult r = ReadPackets(Address::MeasurementData + DataOffset(ra),
                                            values_.get(), length, room, j2_, T2_, &ahead_);
            r != kOK) {
            return r;
        }
        if (!file_.Put(int32_t{ra.count}) || !file_.Write(values_.get(), length)) return kFileErr;
    }
    return kOK;
}

JobResult Upload::WriteTrailer() {
    if (!file_.Put(espNMed_) || !file_.Put(fdoNMed_) || !file_.Put(pntNMed_)) return kFileErr;
    return kOK;
}

JobResult Upload::Run() {
    // Every packet count divides by L, so a packet length the link cannot carry (0 before the
    // first identification) ends the job before anything else.
    L_ = CurrentMaxData(c_.link);
    if (!UsablePacketLength(L_)) return kComErr;
    pieces_ = CurrentReadPieces(L_);  // maxData, or the bridge's piece (read_piece.h)
    L_ = pieces_.piece;

    if (const JobResult r = ReadHeaderAndClock(); r != kOK) return r;
    // From here on any exit but the last deletes the output file (OutputFile).
    if (const JobResult r = PrepareOutput(); r != kOK) return r;
    if (const JobResult r = UploadTables(); r != kOK) return r;

    RaiseOnULValoresFinish(c_.events);
    CountAnalyses();
    if (!file_.Put(K_)) return kFileErr;
    if (const JobResult r = UploadValues(); r != kOK) return r;
    table_.reset();
    values_.reset();
    if (const JobResult r = WriteTrailer(); r != kOK) return r;
    if (!file_.Close()) return kFileErr;
    ReportWritten(c_.written, {c_.jobs.m_FileName, file_.Position()});
    return kOK;
}

}  // namespace

int32_t LMRSrvUpLoadToFile(JobContext& c) {
    Upload upload(c);
    return ResultOf(upload.Run());
}

}  // namespace Corvane::Lumera
