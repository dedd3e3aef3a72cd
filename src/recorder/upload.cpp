// The recorder upload, job 3: reads the recorder's descriptive records, judges which areas are
// present, reads each present analysis, the register recording and each present ODS test into
// the host buffers and hands each to its file writer. Nothing is allocated on the way: the data
// goes into the static recorder buffers and the events are raised without allocation.
#include <cstdlib>

#include "files/path_builder.h"
#include "files/writers.h"
#include "link/bulk.h"
#include "link/link_state.h"
#include "link/memory_map.h"
#include "link/read_piece.h"
#include "lumera/LMRService.h"
#include "platform/clock.h"
#include "core/recorder_buffers.h"
#include "recorder/checks.h"
#include "recorder/jobs.h"
#include "core/recorder_lock.h"
#include "core/packets.h"
#include "core/job_results.h"
#include "core/job_state.h"
#include "core/job_events.h"

namespace Corvane::Lumera {
namespace {

constexpr uint16_t kFormatWithoutOds = 10;
constexpr uint16_t kFormatWithOds = 11;
constexpr int64_t kOneDaySeconds = 86'400;

template <class T>
uint8_t* Bytes(T& buffer) {
    return reinterpret_cast<uint8_t*>(&buffer);
}

// The data length of the analysis in m_AnlHdr: three bytes a sample, nine for an orbit.
uint32_t AnalysisDataLength(const strAnlSdHdr& h) {
    return uint32_t{h.count} * (h.kind == kAnlKindOrbit ? 9u : 3u);
}

class FdrUpload {
public:
    explicit FdrUpload(JobContext& c) : c_(c) {}
    JobResult Run();

private:
    bool Cancelled() const { return c_.jobs.m_LmrULFDRCancel.load(); }
    uint32_t ReplacementDate() const { return c_.jobs.m_UpLoadFecha.load(); }

    // `steps` more progress steps are done; the figure is raised once. A total that is not
    // positive (only an instrument's negative packetCount makes one) raises nothing.
    void Advance(int64_t steps);
    // A chunked read of `length` bytes, with `room` more bytes of its block after it: after each
    // chunk, a failed read ends the job with ComErr, a cancel with Cancel, and otherwise one
    // progress step is raised.
    JobResult ReadChunked(uint32_t address, uint8_t* dst, uint32_t length, uint32_t room);
    // One descriptive record, the first thing in its block (kRecordBlock).
    template <class T>
    bool ReadRecord(uint32_t address, T& record) {
        return ReadShort(c_.link, address, Bytes(record), sizeof record, pieces_,
                         Address::RoomAfter(Address::kRecordBlock, sizeof record));
    }
    int32_t PacketsFor(uint32_t length) const {
        return LMRSrvGetCantidadDePaquetes(static_cast<int32_t>(length), L_);
    }

    JobResult ReadDescriptiveRecords();
    void JudgeAreas();
    JobResult UploadAnalyses();
    JobResult UploadAnalysis(uint32_t k, uint16_t count);
    JobResult UploadRegister();
    JobResult UploadOdsTests();

    JobContext& c_;
    uint16_t format_ = 0;
    bool clockOff_ = false;
    int32_t maxData_ = 0;
    int32_t L_ = 0;  // the read piece: maxData, or less on a bridge
    ReadPieces pieces_;  // L_, and how short reads are read (read_piece.h)
    int64_t s_ = 0;  // progress steps done
    int64_t T_ = 0;  // progress steps in all
    bool analyses_ = false;
    bool register_ = false;
    bool ods_ = false;
};

void FdrUpload::Advance(int64_t steps) {
    s_ += steps;
    if (T_ <= 0) return;
    // Computed wide so that neither s x 100 nor the total can overflow; the figure is not
    // clamped to 100, only held to what the event's 32 bits carry.
    const int64_t figure = s_ * 100 / T_;
    RaiseOnULFdrProgress(c_.events, figure > INT32_MAX ? INT32_MAX : static_cast<int32_t>(figure));
}

JobResult FdrUpload::ReadChunked(uint32_t address, uint8_t* dst, uint32_t length, uint32_t room) {
    const RunStop stop = ReadRun(c_.link, address, dst, length, pieces_, room, nullptr, [this] {
        if (Cancelled()) return false;
        Advance(1);
        return true;
    });
    switch (stop) {
    case RunStop::LinkFailed: return kComErr;
    case RunStop::Stopped: return kCancel;
    case RunStop::Done: break;
    }
    return kOK;
}

// Steps 2 to 8: the format word, the clock and its check, the index, the register header and
// status and, in the newer format, the ODS test headers, each one transaction.
JobResult FdrUpload::ReadDescriptiveRecords() {
    RecorderBuffers& rec = c_.recorder;
    if (!RWCRead(c_.link, Address::RecorderFormat, Address::kSize_Word, &format_)) return kComErr;
    if (Cancelled()) return kCancel;
    if (format_ != kFormatWithoutOds && format_ != kFormatWithOds) return kVersionErr;

    uint32_t clock = 0;
    if (!RWCRead(c_.link, Address::Clock, Address::kSize_Clock, &clock)) return kComErr;
    if (Cancelled()) return kCancel;
    const int64_t now = InstrumentNow();
    if (std::llabs(now - int64_t{clock}) > kOneDaySeconds) {
        clockOff_ = true;
        RaiseOnULFdrFechayHoraError(c_.events);
        if (Cancelled()) return kCancel;
    }

    if (!ReadRecord(Address::AnlIndex, rec.m_AnlIdx)) return kComErr;
    if (Cancelled()) return kCancel;
    if (!ReadRecord(Address::RegHeader, rec.m_RegHdr)) return kComErr;
    if (Cancelled()) return kCancel;
    if (!ReadRecord(Address::RegStatus, rec.m_RegSts)) return kComErr;
    if (Cancelled()) return kCancel;
    if (format_ == kFormatWithOds) {
        if (!ReadRecord(Address::OdsHeaders, rec.m_OdsHdr)) return kComErr;
        if (Cancelled()) return kCancel;
    }
    return kOK;
}

// Step 9: presence and the progress total, fixed before any data is read.
void FdrUpload::JudgeAreas() {
    const RecorderBuffers& rec = c_.recorder;
    if (LMRAnlIdxCheck(rec)) {
        analyses_ = true;
        T_ = rec.m_AnlIdx.packetCount;  // the instrument's figure, taken as it is
    }
    if (LMRRegCheck(rec)) {
        register_ = true;
        T_ += PacketsFor(uint32_t{rec.m_RegSts.count} * sizeof(strDynVariables));
    }
    if (format_ != kFormatWithOds) return;
    for (int32_t k = 0; k < kOdsTests; ++k) {
        if (!LMROdsCheck(rec, k)) continue;
        ods_ = true;
        T_ += PacketsFor(uint32_t{rec.m_OdsHdr[k].count} * sizeof(strOdsEnyMedicion));
    }
}

JobResult FdrUpload::UploadAnalyses() {
    const uint16_t count = c_.recorder.m_AnlIdx.count;
    for (uint32_t k = 0; k < count; ++k) {
        if (const JobResult r = UploadAnalysis(k, count); r != kOK) return r;
    }
    return kOK;
}

JobResult FdrUpload::UploadAnalysis(uint32_t k, uint16_t count) {
    RecorderBuffers& rec = c_.recorder;
    JobState& jobs = c_.jobs;
    const auto n = static_cast<int32_t>(k + 1);
    RaiseOnULFdrAnalisisInit(c_.events, n, count);
    if (!ReadRecord(Address::AnlHeaderAt(k), rec.m_AnlHdr)) return kComErr;
    if (clockOff_) rec.m_AnlHdr.date = ReplacementDate();
    const uint32_t length = AnalysisDataLength(rec.m_AnlHdr);
    // The instrument's packetCount counts maxData pieces; where the bridge's pieces are smaller
    // the total grows by the extra ones as each analysis's length becomes known.
    if (L_ != maxData_ && T_ > 0)
        T_ += PacketsFor(length) - LMRSrvGetCantidadDePaquetes(static_cast<int32_t>(length), maxData_);
    Advance(1);
    if (Cancelled()) return kCancel;

    if (length > sizeof rec.m_AnlBuffer) {
        // More data than the buffer holds (and than the slot has room for): nothing of it is
        // read, the progress keeps the steps its chunks would have taken, and the file counts
        // as attempted and failed.
        const int32_t chunks = PacketsFor(length);
        if (Cancelled()) return kCancel;
        Advance(chunks);
        ++jobs.m_UpLoadCount;
        ++jobs.m_UpLoadErrCount;
        return kOK;
    }
    if (const JobResult r = ReadChunked(Address::AnlDataAt(k), Bytes(rec.m_AnlBuffer), length,
                                        Address::RoomAfter(Address::kAnlDataRoom, length));
        r != kOK) {
        return r;
    }
    ++jobs.m_UpLoadCount;
    if (!LmrWriteAnalisis(c_, n)) ++jobs.m_UpLoadErrCount;
    return kOK;
}

JobResult FdrUpload::UploadRegister() {
    RecorderBuffers& rec = c_.recorder;
    JobState& jobs = c_.jobs;
    RaiseOnULFdrTendenciasInit(c_.events);
    const uint32_t length = uint32_t{rec.m_RegSts.count} * sizeof(strDynVariables);
    if (const JobResult r = ReadChunked(Address::RegRecords, Bytes(rec.m_RegBuffer), length,
                                        Address::RoomAfter(Address::kRegRecordsRoom, length));
        r != kOK) {
        return r;
    }
    if (clockOff_) rec.m_RegHdr.date = ReplacementDate();
    // All three, always, in this order; the writers count their own files.
    if (!LmrWriteTendencia(c_)) ++jobs.m_UpLoadErrCount;
    if (!LmrWriteVector(c_, 0)) ++jobs.m_UpLoadErrCount;
    if (!LmrWriteVector(c_, 1)) ++jobs.m_UpLoadErrCount;
    return kOK;
}

JobResult FdrUpload::UploadOdsTests() {
    RecorderBuffers& rec = c_.recorder;
    JobState& jobs = c_.jobs;
    for (int32_t k = 0; k < kOdsTests; ++k) {
        if (!LMROdsCheck(rec, k)) continue;
        strOdsEnyHeader& hdr = rec.m_OdsHdr[k];
        RaiseOnULFdrOdsInit(c_.events, k + 1, hdr.count);
        if (clockOff_) hdr.date = ReplacementDate();
        const uint32_t length = uint32_t{hdr.count} * sizeof(strOdsEnyMedicion);
        if (const JobResult r =
                ReadChunked(Address::OdsSlotAt(static_cast<uint32_t>(k)), Bytes(rec.m_OdsBuffer),
                            length, Address::RoomAfter(Address::OdsSlotSize, length));
            r != kOK) {
            return r;
        }
        ++jobs.m_UpLoadCount;
        if (!LmrWriteOds(c_, k)) ++jobs.m_UpLoadErrCount;
    }
    return kOK;
}

JobResult FdrUpload::Run() {
    JobState& jobs = c_.jobs;
    jobs.m_UpLoadCount.store(0);
    jobs.m_UpLoadErrCount.store(0);

    // A folder that cannot take the files ends the job before anything is read: otherwise the
    // whole recorder would be read to fail every file, and the job would still end OK.
    if (!TargetFolderWritable(jobs)) return kFileErr;

    // The descriptive records are short reads of their own: on a bridge they may end on a
    // packet boundary too (read_piece.h). Without a usable maxData they are read as they are.
    if (const int32_t maxData = CurrentMaxData(c_.link); UsablePacketLength(maxData))
        pieces_ = CurrentReadPieces(maxData);
    if (const JobResult r = ReadDescriptiveRecords(); r != kOK) return r;

    // Every data run is chunked by maxData (or the bridge's piece, read_piece.h), and the
    // progress total divides by it: a packet length the link cannot carry ends the job before
    // any of it.
    maxData_ = CurrentMaxData(c_.link);
    if (!UsablePacketLength(maxData_)) return kComErr;
    pieces_ = CurrentReadPieces(maxData_);
    L_ = pieces_.piece;

    JudgeAreas();
    if (analyses_) {
        if (const JobResult r = UploadAnalyses(); r != kOK) return r;
    }
    if (register_) {
        if (const JobResult r = UploadRegister(); r != kOK) return r;
    }
    if (ods_) {
        if (const JobResult r = UploadOdsTests(); r != kOK) return r;
    }
    return kOK;
}

}  // namespace

int32_t LMRSrvUpLoadFdr(JobContext& c) {
    // The recorder buffers (and the recorder's records) are the upload's for its whole run: a
    // clear test or erase asked for meanwhile is refused.
    const UploadHold hold(c.recorderLock);
    FdrUpload upload(c);
    return ResultOf(upload.Run());
}

}  // namespace Corvane::Lumera
