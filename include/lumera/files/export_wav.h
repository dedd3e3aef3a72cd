/// @file
/// A waveform or an orbit as a WAV file that keeps the physical values: RIFF/WAVE with 32-bit
/// IEEE float samples (format tag 3), one channel for a waveform, two (channel 1, channel 2)
/// for an orbit, at the file's sample rate. The samples are the file's floats as they are, not
/// scaled to +-1: a player clips what lies beyond, an analysis program reads the levels.
///
/// The chunks, in order: "fmt " (18 bytes: tag 3, channels, rate, bytes a second, block align,
/// 32 bits, extension size 0), "fact" (the frames per channel, which a format other than PCM
/// carries), "LIST" of type "INFO" (INAM what the file holds, ISBJ the quantity and point, ICMT
/// the sample rate and the rest, ICRD the file's date, ISFT the program), then "data". Every
/// INFO text is printable ASCII ended by a NUL and padded to an even size.
///
/// The WAV rate is a whole number of samples a second: a rate with a fraction (an orbit sampled
/// synchronously with the speed) is rounded to the nearest, and ICMT gives the exact one.
///
/// For listening, ExportListeningWav writes the same samples as 16-bit PCM (format tag 1, "fmt "
/// of 16 bytes, no "fact") scaled by one gain so that the largest magnitude of the file lies at
/// full scale (32767; a sample that is not a number is 0), which a player and sox read without
/// clipping; ICMT gives the gain (value = sample / gain) and the peak.
#pragma once

#include <string>

#include "lumera/Export.h"
#include "lumera/files/any_file_reader.h"

namespace Corvane::Lumera {

/// The WAV bytes of a waveform or orbit file; false with `why` for any other kind, for a rate
/// that is not a usable number, or for an orbit whose channels differ in length.
LUMERA_API bool ExportWav(const FileContents& contents, const std::string& name, std::string& bytes, std::string& why);

/// The same as 16-bit PCM scaled to full scale, for listening (see the top of this file).
LUMERA_API bool ExportListeningWav(const FileContents& contents, const std::string& name, std::string& bytes,
                                   std::string& why);

}  // namespace Corvane::Lumera
