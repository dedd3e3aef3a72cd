// A file read whole for the import, with its SHA-256: a regular file, not through a link.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Corvane::Lumera::ArchiveImport {

struct FileBytes {
    std::vector<uint8_t> bytes;
    std::string sha256;  // lowercase hexadecimal
    std::string error;   // why it could not be read; empty when it was
};

// At most `limit` bytes; a larger file is an error.
FileBytes ReadWholeFile(const std::string& path, uint64_t limit = uint64_t{1} << 30);

// SHA-256 of `size` bytes, lowercase hexadecimal.
std::string Sha256Hex(const void* data, std::size_t size);

}  // namespace Corvane::Lumera::ArchiveImport
