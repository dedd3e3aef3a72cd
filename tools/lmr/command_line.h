// lmr's command-line conventions over CLI11: a usage error (a word that names no command, an
// unknown option, a missing or malformed value) is told in one line naming the bad word, with the
// nearest name when one is close ("unknown command 'stat'; did you mean 'status'?"), and ends lmr
// with status 2; choices are shown as their words.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvane::Lumera::Tool {

// Parses the command line into `app` (whose commands run from their callbacks). Returns nothing
// when a command ran, or the exit status when the parse ended lmr instead: 0 after --help or
// --version (printed on the standard output), 2 after a usage error (told on the standard error).
std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv);

// A value that is one of `choices` (case ignored), turned into the number it stands for, for an
// enumeration option. The help shows the words, "{csv,uff,...}"; a wrong one is refused naming
// the word and the choices.
CLI::Validator Choice(const std::vector<std::pair<std::string, int>>& choices);

}  // namespace Corvane::Lumera::Tool
