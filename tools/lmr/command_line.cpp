/*
 * Parses the command line through CLI11 and puts its failures into lmr's own one-line messages.
 * ParseCommandLine first looks through the raw arguments for a word that names no command, then
 * lets CLI11 parse, which also runs the callbacks. A parse error is traced to the deepest command
 * reached, described, and given a suggestion where one fits. Both kinds of failure leave through
 * UsageError with status 2, while help and version keep CLI11's own status. Choice stands apart
 * and builds the validator for options that take a word from a list.
 */
#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "lumera/files/display_text.h"
#include "standard_output.h"

namespace Corvane::Lumera::Tool {
namespace {

// "lmr", "lmr status", "lmr archive import".
std::string CommandName(const CLI::App& app) {
    std::string name = app.get_name();
    // Each parent's name goes in front, so starting at "import" the text grows to "archive import"
    // and then "lmr archive import".
    for (const CLI::App* up = app.get_parent(); up != nullptr; up = up->get_parent())
        name = up->get_name() + " " + name;
    return name;
}

// The command whose arguments were being read when the parse failed: the last command named.
const CLI::App& Deepest(const CLI::App& app) {
    const CLI::App* current = &app;
    for (;;) {
        // Without a filter CLI11 returns only the commands met in the parse, so an empty list
        // means that this was the last one named.
        const std::vector<CLI::App*> chosen = current->get_subcommands();
        if (chosen.empty()) return *current;
        current = chosen.back();
    }
}

std::vector<const CLI::App*> Subcommands(const CLI::App& app) {
    // With a filter CLI11 goes through all declared commands, used or not, which the suggestions
    // and the look ahead of the parse need.
    return app.get_subcommands([](const CLI::App*) { return true; });
}

std::vector<std::string> CommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* sub : Subcommands(app)) names.push_back(sub->get_name());
    return names;
}

// The options `app` takes: its own and, as they may follow a command, those of the commands above it.
std::vector<std::string> OptionNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* at = &app; at != nullptr; at = at->get_parent()) {
        for (const CLI::Option* option : at->get_options()) {
            // CLI11 keeps the names without dashes; they are put back so that they compare with
            // the word as typed.
            for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
            for (const std::string& name : option->get_snames()) names.push_back("-" + name);
        }
    }
    return names;
}

// Looks in the command itself first and then upwards, so a command's own option wins over one of
// the same name above it. Returns null when none has the name.
const CLI::Option* FindOption(const CLI::App& app, const std::string& name) {
    for (const CLI::App* at = &app; at != nullptr; at = at->get_parent()) {
        if (const CLI::Option* option = at->get_option_no_throw(name)) return option;
    }
    return nullptr;
}

// The edit distance of two words, a swap of two neighbours counting as one edit; case ignored.
std::size_t Distance(const std::string& a, const std::string& b) {
    const auto same = [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    };
    // d[i][j] is the number of edits from the first i letters of a to the first j of b. The first
    // row and column are the distances from an empty word, that is, the length of the other.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            // The last two letters are the same but crossed, so the swap costs one edit on top of
            // what came before both. "stauts" is thus 1 away from "status", not 2.
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1])) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// "'status'", "'route-upload' or 'route-download'".
std::string Quoted(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Commas between the names and "or" before the last, so three read as 'a', 'b' or 'c'.
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += "'" + DisplayText(names[i]) + "'";
    }
    return text;
}

// "; did you mean 'status'?" when names are near the word.
std::string Suggestion(const std::string& word, const std::vector<std::string>& names) {
    std::vector<std::string> near;
    // Two edits would turn a word of up to three letters into almost any other short one, so only
    // one is allowed there.
    const std::size_t limit = word.size() <= 3 ? 1 : 2;
    for (const std::string& name : names) {
        // A word cut short can be many edits away: "arch" is 3 from "archive" and is found only as
        // its beginning. This test heeds case, unlike Distance.
        const bool begins = word.size() >= 3 && name.size() > word.size() &&
                            name.compare(0, word.size(), word) == 0;
        if ((begins || Distance(word, name) <= limit) &&
            std::find(near.begin(), near.end(), name) == near.end()) {
            near.push_back(name);
        }
    }
    // More than four candidates would not help the user choose, so none is offered.
    if (near.empty() || near.size() > 4) return "";
    return "; did you mean " + Quoted(near) + "?";
}

// One line on the standard error: what was wrong, and where to read the usage.
int UsageError(const CLI::App& where, const std::string& message) {
    const std::string name = CommandName(where);
    // Flushed first, so that output already written comes before the message when both streams go
    // to the same place.
    FlushStandardOutput();
    std::fprintf(stderr, "%s: %s (see %s --help)\n", DisplayText(name).c_str(), message.c_str(),
                 DisplayText(name).c_str());
    return 2;
}

// A word where a command is wanted that names none, and the command it was given to. Options
// are stepped over with their values, so `lmr --device /dev/x stat` finds "stat".
struct UnknownCommand {
    const CLI::App* where;
    std::string word;
};

std::optional<UnknownCommand> FindUnknownCommand(const CLI::App& app, int argc, char** argv) {
    const CLI::App* current = &app;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // After "--" the rest are plain arguments, so no command can be misspelt there.
        if (arg == "--") return std::nullopt;
        // A lone "-" is not an option and is checked as a word.
        if (arg.size() > 1 && arg[0] == '-') {
            // "--device=/dev/x" carries its value with it, so the next argument must not be
            // skipped.
            if (arg.find('=') != std::string::npos) continue;
            const CLI::Option* option = FindOption(*current, arg);
            // A flag expects no value and skips nothing. For other options one argument is
            // skipped; without this, the value would be taken for a command.
            if (option != nullptr && option->get_expected_max() > 0) ++i;  // its value
            continue;
        }
        const std::vector<const CLI::App*> subs = Subcommands(*current);
        // A command without commands of its own takes the words as its arguments.
        if (subs.empty() ||
            !current->get_options([](const CLI::Option* o) { return o->get_positional(); })
                 .empty()) {
            return std::nullopt;
        }
        const auto sub = std::find_if(subs.begin(), subs.end(),
                                      [&](const CLI::App* s) { return s->check_name(arg); });
        if (sub == subs.end()) return UnknownCommand{current, arg};
        // The next word is looked up among this command's own, so "archive" leads on to "import".
        current = *sub;
    }
    return std::nullopt;
}

// The arguments no command took: an option none knows, or a word too many.
std::string Extras(const CLI::App& app, const CLI::App& where, const CLI::ParseError& error) {
    // Passing true also collects what the commands below could not take, not just the top one.
    std::vector<std::string> extras = app.remaining(true);
    if (extras.empty()) return DisplayText(error.what());
    const std::string& first = extras.front();
    std::string text;
    if (first.size() > 1 && first[0] == '-') {
        // Cuts off a value, so "--formt=csv" is compared as "--formt". Without an "=" the whole
        // word stays.
        const std::string name = first.substr(0, first.find('='));
        text = "unknown option '" + DisplayText(name) + "'" + Suggestion(name, OptionNames(where));
    } else {
        text = "unexpected argument '" + DisplayText(first) + "'";
    }
    if (extras.size() > 1) text += " (and " + std::to_string(extras.size() - 1) + " more)";
    return text;
}

std::string Describe(const CLI::App& app, const CLI::App& where, const CLI::ParseError& error) {
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) return Extras(app, where, error);
    const std::string what = error.what();
    // CLI11 throws the same type for a missing option, so only the message text tells a missing
    // command apart.
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr &&
        what.find("subcommand") != std::string::npos) {
        return "no command given";
    }
    return DisplayText(what);
}

}  // namespace

std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
    // Comes before the parse, so a misspelt command is refused before any callback has run.
    if (const std::optional<UnknownCommand> unknown = FindUnknownCommand(app, argc, argv)) {
        return UsageError(*unknown->where,
                          "unknown command '" + DisplayText(unknown->word) + "'" +
                              Suggestion(unknown->word, CommandNames(*unknown->where)));
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // --help or --version
        std::ostringstream out, err;
        // Writing to string streams lets the text pass through lmr's own output instead of going
        // straight to the terminal.
        const int status = app.exit(e, out, err);
        std::fputs(out.str().c_str(), stdout);
        std::fputs(DisplayLines(err.str()).c_str(), stderr);
        return status;
    } catch (const CLI::ParseError& e) {
        const CLI::App& where = Deepest(app);
        return UsageError(where, Describe(app, where, e));
    }
    return std::nullopt;
}

CLI::Validator Choice(const std::vector<std::pair<std::string, int>>& choices) {
    std::string words;
    for (const auto& [name, value] : choices) words += (words.empty() ? "" : ",") + name;
    // The lambda holds copies, because the validator is used after this function has returned.
    return CLI::Validator(
        [choices, words](std::string& text) -> std::string {
            // Only the typed text is put in lower case, so the names in choices must be lower case
            // themselves to match.
            std::string lower = text;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            for (const auto& [name, value] : choices) {
                if (name == lower) {
                    // CLI11 converts the text after the validator has changed it, so with csv
                    // paired with 0, "CSV" reaches the option as "0". An empty return means
                    // accepted.
                    text = std::to_string(value);
                    return {};
                }
            }
            return "'" + text + "' is none of " + words;
        },
        "{" + words + "}");
}

}  // namespace Corvane::Lumera::Tool
