// lmr's standard output, so that no lost output is ever reported as success: main() ends with
// FinishStandardOutput(status), which flushes and closes it. When any write, the flush or the
// close failed (a full disk, /dev/full, a closed pipe), it prints one line on the standard error
// and turns an exit status of 0 into 1. Commands print with printf/fwrite as usual (and
// FlushStandardOutput in place of fflush(stdout)); the stream's error flag is sticky, so nothing
// is missed. Output files go through the library's OutputFile (lumera/files/output_file.h).
#pragma once

namespace Corvane::Lumera::Tool {

// Flushes the standard output, for ordering it before a message on the standard error; a failure
// is remembered, with its reason, for FinishStandardOutput.
void FlushStandardOutput();

// Flushes and closes the standard output: `status`, or 1 in place of 0 when anything written to
// it was lost (with one line saying so on the standard error).
int FinishStandardOutput(int status);

}  // namespace Corvane::Lumera::Tool
