// An ODS test as an ODM file: file header, test record, measurement records, and the trailer
// computed over the bytes read back from the file.

#include <algorithm>
#include <cstdio>

#include "files/path_builder.h"
#include "files/writers.h"
#include "formats/odm_records.h"
#include "formats/odm_trailer.h"
#include "lumera/files/output_file.h"
#include "platform/clock.h"

namespace Corvane::Lumera {

namespace {

// The whole-number part of a speed; 0 for a speed that is not a number or lies outside the
// 32-bit range.
int32_t WholeRpm(float speed) {
    if (!(speed > -2147483648.0f && speed < 2147483648.0f)) return 0;
    return static_cast<int32_t>(speed);
}

strOdmFileEny TestRecord(const strOdsEnyHeader& hdr, int number) {
    auto eny = Zeroed<strOdmFileEny>();
    std::snprintf(eny.title, sizeof eny.title, "Ensayo #%d", number);
    // The instrument time becomes Unix time in 32-bit arithmetic.
    const uint32_t unixTime = hdr.date + static_cast<uint32_t>(kInstrumentEpoch);
    const CalendarTime t = UtcBreakdown(int64_t{unixTime});
    eny.year = t.year;
    eny.month = t.month;
    eny.day = t.day;
    eny.hour = t.hour;
    eny.minute = t.minute;
    eny.second = t.second;
    eny.speed = WholeRpm(hdr.speed);
    eny.count = hdr.count;
    return eny;
}

strOdmFileMed Measurement(const strOdsEnyMedicion& m) {
    auto med = Zeroed<strOdmFileMed>();
    med.number = m.number;
    med.code = static_cast<uint8_t>(m.code + 1);
    med.value1 = m.value1;
    med.value2 = m.value2;
    return med;
}

// Reads back the `length` bytes written so far and sums them into the trailer.
bool ComputeTrailer(OutputFile& out, uint64_t length, uint64_t& trailer) {
    OdmTrailerSum sum;
    uint8_t chunk[4096];
    for (uint64_t done = 0; done < length;) {
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(sizeof chunk, length - done));
        if (!out.ReadAt(done, chunk, n)) return false;
        sum.Add(chunk, n);
        done += n;
    }
    trailer = sum.Value();
    return true;
}

}  // namespace

bool LmrWriteOds(JobContext& c, int32_t Idx) {
    if (Idx < 0 || Idx >= kOdsTests) return false;
    const RecorderBuffers& rec = c.recorder;
    const strOdsEnyHeader hdr = rec.m_OdsHdr[Idx];
    if (hdr.count > kOdsMaxMeds) return false;  // more measurements than the buffer holds
    const int number = Idx + 1;
    PathBuilder name(c.jobs.m_FileName);
    if (!name.AppendTargetFolder(c.jobs) || !name.Append("/Ensayo#%d.ODM", number)) return false;

    OutputFile out;
    if (!out.Open(name.Text(), name.HostFolderLength(), OutputFile::Mode::ReadWrite)) return false;
    out.HashContent();  // the trailer's read-back leaves the hash alone
    auto fileHdr = Zeroed<strOdmFileHdr>();
    fileHdr.magic[0] = 'O';
    fileHdr.magic[1] = 'D';
    fileHdr.magic[2] = 'M';
    fileHdr.version = kOdmVersion;
    fileHdr.testCount = 1;
    if (!out.Put(fileHdr) || !out.Put(TestRecord(hdr, number))) return false;
    for (uint32_t i = 0; i < hdr.count; ++i) {
        if (!out.Put(Measurement(rec.m_OdsBuffer[i]))) return false;
    }

    uint64_t trailer = 0;
    if (!ComputeTrailer(out, out.Position(), trailer)) return false;
    if (!out.Put(trailer) || !out.Close()) return false;
    ReportWritten(c.written, {name.Text(), out.Position(), out.Sha256Hex().data()});
    return true;
}

}  // namespace Corvane::Lumera
