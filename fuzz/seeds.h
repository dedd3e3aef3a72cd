// The seed generator's parts: each writes the seed corpus of one or more fuzzers, valid and
// near-valid inputs in the fuzzers' input layouts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "recorder_case.h"

namespace Corvane::Lumera::Fuzz {

using Bytes = std::vector<uint8_t>;

// Writes one seed file, dir/name.
void PutSeed(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes);

void MakeReplySeeds(const std::filesystem::path& dir);

// Named recorder contents: the recorder fuzzer's seeds, and the source of the reader seeds.
std::vector<std::pair<std::string, RecorderInput>> RecorderSeedCases();
void MakeRecorderSeeds(const std::filesystem::path& dir);

// Route files for the download and for the route file reader, route upload files for theirs.
void MakeRouteSeeds(const std::filesystem::path& downloadDir, const std::filesystem::path& readerDir,
                    const std::filesystem::path& uploadReaderDir);

// Files written by the real writers from the recorder seeds, whole and damaged.
void MakeFileSeeds(const std::filesystem::path& dsfDir, const std::filesystem::path& odmDir);

}  // namespace Corvane::Lumera::Fuzz
