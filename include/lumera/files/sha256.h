/// @file
/// SHA-256 (FIPS 180-4), for the upload manifest: the digest of a file, computed while it is
/// written or read in pieces of any size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "lumera/Export.h"

namespace Corvane::Lumera {

/// A SHA-256 digest in the making.
class LUMERA_API Sha256 {
public:
    /// The digest of nothing yet.
    Sha256();
    /// Adds `size` bytes to what is digested.
    void Update(const void* data, std::size_t size);
    /// The digest of everything given; the object is spent afterwards.
    std::array<uint8_t, 32> Finish();
    /// The digest as 64 lowercase hexadecimal digits; the object is spent afterwards.
    std::string FinishHex();
    /// The same into @p hex, the 64 digits and a NUL, without allocating.
    void FinishHex(char (&hex)[65]);

private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    uint8_t pending_[64] = {};
    std::size_t used_ = 0;
    uint64_t length_ = 0;  // bytes given so far
};

/// The digest of the file `path` names, as hexadecimal, and its size; false when it cannot be
/// opened or read. Only a regular file is read: a link is not followed, and a FIFO or device is
/// refused without being waited on.
LUMERA_API bool Sha256OfFile(const std::string& path, std::string& hex, uint64_t& size);

}  // namespace Corvane::Lumera
