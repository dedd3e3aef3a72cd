// Text for the upload report's page: anything from a file or a file name escaped for HTML and
// SVG, and printf-style formatting into a string.
#pragma once

#include <string>
#include <string_view>

namespace Corvane::Lumera::Tool {

// The text with & < > " ' written as character references, so it is safe in element content
// and in quoted attribute values. Bytes that are not valid UTF-8 become U+FFFD and control
// characters other than tab and line feed are dropped, so the page is always valid UTF-8.
std::string HtmlEscape(std::string_view text);

std::string HtmlFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Corvane::Lumera::Tool
