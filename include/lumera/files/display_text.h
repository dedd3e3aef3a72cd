/// @file
/// Text from outside (the instrument's identity, names read from files, file and folder names, a
/// user's own arguments) made safe to show: the one escaping of the library and its programs.
/// Every human-readable output goes through DisplayText or DisplayLines; JSON strings go through
/// JsonString (lumera/files/json_value.h), which uses the same reading of UTF-8.
///
/// DisplayText keeps valid UTF-8 as it is, except what a terminal or a reader would act on
/// instead of showing:
///   - C0 control characters and DEL (ESC, line feed, carriage return, tab, ...) as \\xNN;
///   - C1 control characters (U+0080 to U+009F, which some terminals obey as ESC sequences), the
///     bidirectional embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069) and
///     the line and paragraph separators (U+2028, U+2029) as \\uNNNN;
///   - a byte that is not part of valid UTF-8 as \\xNN.
///
/// A backslash is left as it is, so escaping twice changes nothing (DisplayText of its own result
/// is that result), and a message built from escaped names can be escaped again safely; the
/// price is that a name holding the four characters "\x1b" looks like one holding ESC. JSON
/// output keeps every name exactly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "lumera/Export.h"

namespace Corvane::Lumera {

/// `text` made safe to show, by the rules above.
LUMERA_API std::string DisplayText(std::string_view text);

/// DisplayText of each line, the line feeds between them kept: for messages of several lines.
LUMERA_API std::string DisplayLines(std::string_view text);

/// Bytes of unknown meaning (a file's tag or magic): printable ASCII as it is, every other byte
/// and the backslash as \\xNN. "CRV" for the tag CRV, "\\x01\\xff" for garbage.
LUMERA_API std::string PrintableAscii(std::string_view bytes);

/// The length of the well-formed UTF-8 sequence that starts at text[i] (1 to 4), or 0 when none
/// does: no overlong forms, no surrogates, nothing above U+10FFFF, nothing cut short.
LUMERA_API std::size_t Utf8Length(std::string_view text, std::size_t i);

/// The code point of the well-formed sequence of `length` bytes at text[i].
LUMERA_API char32_t Utf8CodePoint(std::string_view text, std::size_t i, std::size_t length);

/// Whether a code point is one DisplayText writes as \\uNNNN (a C1 control, a bidirectional
/// control, a line or paragraph separator).
LUMERA_API bool IsHiddenFormatting(char32_t c);

}  // namespace Corvane::Lumera
