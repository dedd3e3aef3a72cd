/// @file
/// What the inspection of a file says about it: one summary per file, built once as a JSON value and
/// shown either as JSON (--json) or as readable text, so both always say the same.
#pragma once

#include <string>

#include "lumera/Export.h"
#include "lumera/files/any_file_reader.h"
#include "lumera/files/json_value.h"

namespace Corvane::Lumera {

/// {"path": ..., "kind": ..., ...}: kind, analysis number, point, direction, date, counts and
/// value ranges; for a route or route upload file the record counts and the measured and
/// unmeasured counts.
LUMERA_API JsonValue Summarize(const std::string& path, const FileContents& contents);
/// {"path": ..., "error": {"offset": ..., "reason": ...}}.
/// The summary of a file that did not read: its path and the error.
LUMERA_API JsonValue SummarizeError(const std::string& path, const ReadError& error);

/// The summary as lines: the path, then one "  key: value" line per field.
LUMERA_API std::string SummaryText(const JsonValue& summary);

}  // namespace Corvane::Lumera
