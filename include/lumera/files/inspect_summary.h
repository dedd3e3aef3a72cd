// What `lmr inspect` says about a file: one summary per file, built once as a JSON value and
// shown either as JSON (--json) or as readable text, so both always say the same.
#pragma once

#include <string>

#include "lumera/files/any_file_reader.h"
#include "json_value.h"

namespace Corvane::Lumera::Tool {

// {"path": ..., "kind": ..., ...}: kind, analysis number, point, direction, date, counts and
// value ranges; for a route or route upload file the record counts and the measured and
// unmeasured counts.
JsonValue Summarize(const std::string& path, const FileContents& contents);
// {"path": ..., "error": {"offset": ..., "reason": ...}}.
JsonValue SummarizeError(const std::string& path, const ReadError& error);

// The summary as lines: the path, then one "  key: value" line per field.
std::string SummaryText(const JsonValue& summary);

}  // namespace Corvane::Lumera::Tool
