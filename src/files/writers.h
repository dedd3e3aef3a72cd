// The recorder upload's file writers. Each composes its file name in the context's m_FileName
// under the target folder m_Path, writes one file from the context's recorder buffers and
// returns true only when the file is complete (the trend and vector writers also when there is
// nothing to write). Each complete file is reported through the context's WrittenFileHook, with
// its name and size. A file cut short by a failed write stays on disk, unreported; the result is
// then false. A file is only
// written as a new regular file (lumera/files/output_file.h): a symbolic link, FIFO, device or folder
// at its name, or a link in place of one of its folders, makes the result false with nothing
// written.
#pragma once

#include <cstdint>

#include "core/job_context.h"

namespace Corvane::Lumera {

// The analysis in m_AnlHdr and m_AnlBuffer, the 1-based analysis `Idx` of the recorder, as an
// ESP, FDO or ORB file in its machine and point folders ("M03/P12V/M03 P12V ESP VEL - 007.DSF").
// False without touching the disk when the kind or quantity is unknown or the analysis holds
// more values than m_AnlBuffer. Leaves the upload counters alone.
bool LmrWriteAnalisis(JobContext& c, int32_t Idx);

// Trigger records of the orbit in m_AnlHdr and m_AnlBuffer: 0 without trigger marks, otherwise
// the records whose mark gives a trigger time (its low 16 bits are not 0).
int32_t LmrGetTrgCount(const RecorderBuffers& rec);

// The register recording as "Trend.DSF": one curve per recorded quantity, two per recorded
// vector, one for the trigger. Counts the file in m_UpLoadCount when it makes one.
bool LmrWriteTendencia(JobContext& c);

// The vectors of the 0-based channel `chn` of the register recording as "Bode<chn + 1>.DSF".
// Counts the file in m_UpLoadCount when it makes one.
bool LmrWriteVector(JobContext& c, int32_t chn);

// ODS test `Idx` (0 to 9) as "Ensayo#<Idx + 1>.ODM", with its trailer. Leaves the upload
// counters alone.
bool LmrWriteOds(JobContext& c, int32_t Idx);

}  // namespace Corvane::Lumera
