// What the output file's portable half (output_file.cpp) and its backends (posix/ and
// win32/output_file.cpp) share: the checks of names and paths, written once over what the
// system says of its paths, and the system's error codes and texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Corvane::Lumera::OutputSystem {

// Each backend implements these.

// The characters that separate the names of a path: "/"; on Windows "/\".
std::string_view Separators();
// The separator put between a folder and a name.
char Separator();
// The characters no single name holds: the separators, and on Windows ':' (no alternate data
// stream).
std::string_view NotInName();
// The system's error codes for a name too long, and for a write that failed with no code.
int NameTooLong();
int WriteFault();
// The system's text for an error code.
std::string ErrorText(int error);
// A second handle of the open folder `folder`, or -1 with the system's code in `error`.
int DuplicateFolder(int folder, int& error);

// Written once, over those.

// One name of a path: not empty, neither "." nor ".." (which would leave the folder), no NUL and
// none of NotInName.
bool PlainName(std::string_view name);
// `name` in `folder` ("" is the current folder), for messages.
std::string Joined(const std::string& folder, const std::string& name);
// The length of the folder part of `path`: 0 without a separator, 1 when the only one leads it
// (the root folder, whose name is the separator itself), else up to its last separator.
std::size_t FolderLength(std::string_view path);

}  // namespace Corvane::Lumera::OutputSystem
