// pack: writes the self-extractor's archive of a folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <thread>

#include "packer.h"
#include "platform.h"
#include "script_checker.h"
#include "script_scaffold.h"
#include "web_folder.h"

namespace {

// Work that was started and failed gives 1, a command line that could not be understood gives 2,
// so a calling script can tell them apart.
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// Goes to standard output for -h; usage errors only point to it. The limits, defaults and exit
// codes in it are plain text, so a change to ParseArguments or to the exit constants has to be
// repeated here.
const char* const HelpText =
    "Usage: pack SOURCE_FOLDER -o OUT [options]\n"
    "       pack --check [--strict] SCRIPT...\n"
    "       pack --new-scripts FOLDER --name NAME [--exe PROGRAM] [--version V]\n"
    "                          [--publisher P] [--english]\n"
    "       pack --verify INSTALLER\n"
    "       pack --web-folder DIR\n"
    "\n"
    "Packs every file below SOURCE_FOLDER into the self-extractor's archive.\n"
    "By default the archive is appended to a copy of the stub program Unpack.exe\n"
    "(mark, directory, data, trailer) and written to OUT.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT      file to write (replaced if it exists)\n"
    "  --stub PATH           stub program to append to (default: Unpack.exe beside pack;\n"
    "                        for the built packer that is build/bin/Unpack.exe)\n"
    "  --separate            write a separate archive file (no stub, no mark, no trailer)\n"
    "  --block-size N        bytes compressed as one block; K and M suffixes allowed\n"
    "                        (default 1M)\n"
    "  --level 0-9           zlib compression level (default 6, which searches matches\n"
    "                        half as far as zlib's 6: half the time, a little larger);\n"
    "                        a block of 64K or more that does not shrink (noise, data\n"
    "                        compressed already) is stored as it is\n"
    "  --placeholder GLOB    store matching files without data, as placeholders; may be\n"
    "                        repeated. '*' and '?' stay within a folder level, '**'\n"
    "                        crosses levels, letters compare without case; a pattern\n"
    "                        without '/' or '\\' is matched against the file name alone\n"
    "  --jobs N              compression threads (default: all cores)\n"
    "  --strict              warnings of the script check are errors: nothing is packed\n"
    "  --check SCRIPT...     only check install (.ins) and uninstall (.uni, .uns) scripts;\n"
    "                        the content tells the kind where the name does not\n"
    "  --new-scripts FOLDER  write install.ins beside FOLDER and Remove/Uninstall.uni for\n"
    "                        it (every file of FOLDER, a program group with a shortcut\n"
    "                        to PROGRAM, the entry in Windows' program list), copy\n"
    "                        Setup.exe and Erasor.exe from beside pack; then pack\n"
    "                        FOLDER's parent. Existing files are never replaced.\n"
    "  --name NAME           the product's name (with --new-scripts)\n"
    "  --exe PROGRAM         the main program, relative to FOLDER (default: the only .exe)\n"
    "  --version V           the version Windows' program list shows (default 1.0); keep\n"
    "                        the version out of NAME, so that an update replaces it\n"
    "  --publisher P         the publisher Windows' program list shows (default: NAME)\n"
    "  --english             ship the English language modules Setup.ENU and Erasor.ENU\n"
    "  --verify INSTALLER    check an installer (or a separate archive) as Unpack does\n"
    "                        before it extracts: the directory and the CRC-32 of its\n"
    "                        integrity record over the program and the archive; prints\n"
    "                        what it checked, exit code 1 when the file is damaged\n"
    "  --web-folder DIR      write DIR/tocopy.txt (time, size, name of every file below\n"
    "                        DIR) and DIR/tocopy.sha256 (their SHA-256) for a URLDir of\n"
    "                        an install script, and print the URLSha line that makes\n"
    "                        the installer check them\n"
    "  -h, --help            show this text\n"
    "\n"
    "Entries are sorted by name (folder by folder), so the same folder always gives\n"
    "the same bytes, whatever --jobs is. Names are stored in code page 1252 with\n"
    "backslashes; each entry keeps the source file's last-write time as a UTC\n"
    "FILETIME (no local-time conversion). Empty folders and file attributes\n"
    "(read-only, hidden) are not stored: every file is installed as a normal file.\n"
    "Every .ins script below SOURCE_FOLDER is checked before packing; its warnings\n"
    "(file:line: warning: text) go to standard error.\n"
    "Every archive carries an integrity record that signing after packing keeps valid;\n"
    "a stub that is signed already is refused: sign the installer after packing.\n"
    "Exit code: 0 on success, 1 on an error (with --strict: on a warning; with\n"
    "--verify: on damage), 2 on a usage error.\n";

// Thrown while arguments are parsed and caught by its own type. It does not derive from
// std::exception, so handlers for that type let it through and the exit code stays ExitUsage.
struct UsageError {
    std::string Message;
};

// Non-negative whole number with an optional K or M suffix (powers of 1024).
long long ParseSize(const std::string& option, const std::string& text, bool allowSuffix) {
    // stoll stores the number of characters it read here, and what follows them is the suffix:
    // "64K" gives value 64, used 2 and suffix "K".
    std::size_t used = 0;
    long long value = -1;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        // stoll throws both for text that does not start with a number and for one outside long
        // long; both end in this message.
        throw UsageError{option + " needs a number, not \"" + text + "\""};
    }
    std::string suffix = text.substr(used);
    long long unit = 1;
    if (allowSuffix && (suffix == "K" || suffix == "k")) {
        unit = 1024;
        suffix.clear();
    } else if (allowSuffix && (suffix == "M" || suffix == "m")) {
        unit = 1024 * 1024;
        suffix.clear();
    }
    // A recognized suffix was cleared above, so anything left is stray text: "10x" fails, and so
    // does "4K" for an option without suffixes. Negative numbers are turned down here too, so
    // callers need no check of their own for them.
    if (!suffix.empty() || value < 0) throw UsageError{option + " needs a number, not \"" + text + "\""};
    // Compares by division because the multiplication itself could overflow, which is undefined
    // for signed numbers. With M the largest accepted value is 8796093022207.
    if (value > std::numeric_limits<long long>::max() / unit) throw UsageError{option + " is too large: " + text};
    return value * unit;
}

// Turns the command line of a packing run into PackOptions and throws UsageError at the first
// problem. When help comes back true, parsing stopped early and Source and Output may be unset, so
// the caller has to test help before using the result. Both flags are only ever set to true here;
// the caller initializes them.
PackOptions ParseArguments(const std::vector<std::string>& args, bool& help, bool& strict) {
    PackOptions options;
    // hardware_concurrency may return 0 when the number of cores is unknown; max keeps at least
    // one thread.
    options.Jobs = std::max(1u, std::thread::hardware_concurrency());
    std::optional<std::string> source, output, stub;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A copy, because the "=value" part is cut off below while args stays as it was.
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        // Splits at the first "=", so "--stub=a=b" gives the option "--stub" and the value "a=b".
        // Short options are not split: "-o=x" ends as an unknown option.
        if (arg.starts_with("--") && arg.find('=') != std::string::npos) {
            inlineValue = arg.substr(arg.find('=') + 1);
            arg.erase(arg.find('='));
        }
        // Gives the inline value if there is one, otherwise takes the next argument and moves i
        // past it, so that the loop does not read it again as an option or source folder. Call it
        // once per option, as a second call would consume another argument.
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= args.size()) throw UsageError{arg + " needs a value"};
            return args[++i];
        };
        if (arg == "-h" || arg == "--help") {
            // Leaves at once, so later arguments are not looked at and a missing source or output
            // is no error. A mistake before -h is still reported.
            help = true;
            return options;
        } else if (arg == "-o" || arg == "--output") {
            output = value();
        } else if (arg == "--stub") {
            stub = value();
        } else if (arg == "--separate") {
            options.Separate = true;
        } else if (arg == "--block-size") {
            const long long size = ParseSize(arg, value(), true);
            // The upper limit is 268435456 bytes, which fits the 32-bit BlockSize, so the cast
            // below loses nothing. "256M" itself is accepted.
            if (size < 1 || size > (256 << 20)) throw UsageError{"--block-size must be 1 to 256M"};
            options.BlockSize = std::int32_t(size);
        } else if (arg == "--level") {
            const long long level = ParseSize(arg, value(), false);
            // Only the upper end needs a test, as ParseSize has already refused negative numbers.
            if (level > 9) throw UsageError{"--level must be 0 to 9"};
            options.Level = int(level);
        } else if (arg == "--placeholder") {
            options.PlaceholderPatterns.push_back(value());
        } else if (arg == "--strict") {
            strict = true;
        } else if (arg == "--jobs") {
            const long long jobs = ParseSize(arg, value(), false);
            if (jobs < 1 || jobs > 1024) throw UsageError{"--jobs must be 1 to 1024"};
            options.Jobs = unsigned(jobs);
        } else if (arg.starts_with("-") && arg != "-") {
            throw UsageError{"unknown option " + arg};
        } else if (!source) {
            source = arg;
        } else {
            throw UsageError{"only one source folder may be given"};
        }
    }
    // Required values are checked after the loop because options and the source folder may come in
    // any order.
    if (!source) throw UsageError{"no source folder given"};
    if (!output) throw UsageError{"no output given (-o OUT)"};
    if (stub && options.Separate) throw UsageError{"--stub and --separate exclude each other"};
    options.Source = platform::PathFromUtf8(*source);
    options.Output = platform::PathFromUtf8(*output);
    if (stub) {
        options.Stub = platform::PathFromUtf8(*stub);
    } else if (!options.Separate) {
        // The default stub is looked for only when neither --stub nor --separate was given. If the
        // program's own path is unknown, Stub stays empty and the test below reports it.
        const auto program = platform::ProgramPath();
        if (!program.empty()) options.Stub = program.parent_path() / "Unpack.exe";
        // The overload with an error code does not throw: a path that cannot be examined counts as
        // missing and gives the usage message. A path from --stub is not tested here.
        std::error_code error;
        if (options.Stub.empty() || !std::filesystem::exists(options.Stub, error))
            throw UsageError{"no stub program: Unpack.exe is not beside pack; give --stub PATH or --separate"};
    }
    return options;
}

// Prints the warnings of the scripts; the number of warnings.
std::size_t ReportScripts(const std::vector<std::filesystem::path>& scripts) {
    std::size_t warnings = 0;
    for (const auto& script : scripts) {
        for (const ScriptDiagnostic& d : CheckScript(script)) {
            std::fprintf(stderr, "%s\n", FormatDiagnostic(d).c_str());
            // Notes are printed like warnings but not counted, so they do not make a --strict run
            // fail.
            if (!d.Note) ++warnings;
        }
    }
    return warnings;
}

// pack --check [--strict] SCRIPT...
int RunCheck(const std::vector<std::string>& args) {
    bool strict = false;
    std::vector<std::filesystem::path> scripts;
    for (const std::string& arg : args) {
        // main finds --check at any position, so it is skipped wherever it stands instead of being
        // required first.
        if (arg == "--check") continue;
        if (arg == "--strict") {
            strict = true;
        } else if (arg.starts_with("-") && arg != "-") {
            std::fprintf(stderr, "pack: %s cannot be combined with --check\nTry 'pack --help'.\n", arg.c_str());
            return ExitUsage;
        } else {
            scripts.push_back(platform::PathFromUtf8(arg));
        }
    }
    if (scripts.empty()) {
        std::fprintf(stderr, "pack: --check needs at least one script\nTry 'pack --help'.\n");
        return ExitUsage;
    }
    // All arguments have been read by now, so a bad option is reported before the first script is
    // checked, and --strict works before or after the script names.
    const std::size_t warnings = ReportScripts(scripts);
    return strict && warnings > 0 ? ExitFailure : 0;
}

// pack --verify INSTALLER
int RunVerify(const std::vector<std::string>& args) {
    // main comes here when --verify stands anywhere, but only the exact form "--verify FILE" is
    // accepted. The size is tested first, which makes the two index accesses valid.
    if (args.size() != 2 || args[0] != "--verify" || args[1].starts_with("-")) {
        std::fprintf(stderr, "pack: --verify takes one installer or archive\nTry 'pack --help'.\n");
        return ExitUsage;
    }
    try {
        const archive_format::IntegrityReport report = VerifyInstaller(platform::PathFromUtf8(args[1]));
        std::printf("%s: %s", args[1].c_str(), DescribeIntegrity(report).c_str());
        if (report.Outcome == archive_format::IntegrityOutcome::NoRecord)
            std::fprintf(stderr, "pack: warning: %s has no integrity record; pack it anew to have it checked\n",
                         args[1].c_str());
        // The exit code follows report.Ok() alone; the warning about a missing record does not
        // change it.
        return report.Ok() ? 0 : ExitFailure;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pack: %s\n", e.what());
        return ExitFailure;
    }
}

// pack --new-scripts FOLDER --name NAME [--exe PROGRAM] [--version V] [--publisher P] [--english]
int RunNewScripts(const std::vector<std::string>& args) {
    ScaffoldOptions options;
    std::optional<std::string> folder, name;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            // Takes the following argument and advances i past it. Unlike ParseArguments, this
            // mode does not split "--name=X", so that form is refused as an option that cannot be
            // combined.
            auto value = [&]() -> std::string {
                if (i + 1 >= args.size()) throw UsageError{arg + " needs a value"};
                return args[++i];
            };
            if (arg == "--new-scripts") {
                folder = value();
            } else if (arg == "--name") {
                name = value();
            } else if (arg == "--exe") {
                options.Exe = value();
            } else if (arg == "--version") {
                options.Version = value();
            } else if (arg == "--publisher") {
                options.Publisher = value();
            } else if (arg == "--english") {
                options.English = true;
            } else {
                throw UsageError{arg + " cannot be combined with --new-scripts"};
            }
        }
        // Thrown inside the try so that it shares the message and exit code of the other usage
        // errors.
        if (!name) throw UsageError{"--new-scripts needs --name NAME"};
    } catch (const UsageError& e) {
        std::fprintf(stderr, "pack: %s\nTry 'pack --help'.\n", e.Message.c_str());
        return ExitUsage;
    }
    options.Folder = platform::PathFromUtf8(*folder);
    options.Name = *name;
    // The folder of the running program is where Setup.exe and Erasor.exe are copied from. If the
    // path is unknown, Programs keeps its default.
    if (const auto program = platform::ProgramPath(); !program.empty()) options.Programs = program.parent_path();
    try {
        const ScaffoldResult result = WriteNewScripts(options);
        for (const auto& path : result.Written) std::printf("written: %s\n", platform::PathToUtf8(path).c_str());
        for (const std::string& note : result.Notes) std::printf("still to do: %s\n", note.c_str());
        // Relies on Written not being empty and on the install script being its first element: the
        // folder of that script becomes the source in the suggested command, and the same script
        // is checked below.
        const auto parent = result.Written.front().parent_path();
        std::printf("next: pack \"%s\" -o \"%s Setup.exe\" --strict\n", platform::PathToUtf8(parent).c_str(),
                    name->c_str());
        // Written to pass the check; should a name trip it, the publisher hears of it now.
        return ReportScripts({result.Written.front()}) == 0 ? 0 : ExitFailure;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pack: %s\n", e.what());
        return ExitFailure;
    }
}

// pack --web-folder DIR
int RunWebFolder(const std::vector<std::string>& args) {
    std::optional<std::string> folder;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Accepts the option once and with a value. A second --web-folder, one at the end of the
        // line or any other argument falls through to the error, so folder is set whenever the
        // loop runs to its end.
        if (args[i] == "--web-folder" && i + 1 < args.size() && !folder) {
            folder = args[++i];
            continue;
        }
        // The joined string is a temporary that lives until the end of the whole fprintf
        // statement, so its c_str() is still valid while the message is printed.
        std::fprintf(stderr, "pack: %s\nTry 'pack --help'.\n",
                     args[i] == "--web-folder" ? "--web-folder needs one folder"
                                               : (args[i] + " cannot be combined with --web-folder").c_str());
        return ExitUsage;
    }
    try {
        const WebFolderResult result = WriteWebFolder(platform::PathFromUtf8(*folder));
        // Notes go to standard error, which keeps them apart from the URLSha line on standard
        // output.
        for (const std::string& note : result.Notes) std::fprintf(stderr, "pack: note: %s\n", note.c_str());
        std::printf("%zu files listed in tocopy.txt and tocopy.sha256\n", result.Files);
        std::printf("put into the part's section, with the number of its URLDir:\nURLSha1=%s\n",
                    result.DigestListSha256.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pack: %s\n", e.what());
        return ExitFailure;
    }
}

// One line, rewritten in place, at most ten times a second.
class ProgressLine {
public:
    void Show(const PackProgress& p) {
        const auto now = std::chrono::steady_clock::now();
        // The final state gets past the time limit below; otherwise the line could stop short of
        // 100 % when the last files finish within 100 ms of the previous output.
        const bool last = p.DoneFiles == p.TotalFiles && p.DoneBytes >= p.TotalBytes;
        // shown_ lets the first call through, whatever lastShown_ holds.
        if (!last && shown_ && now - lastShown_ < std::chrono::milliseconds(100)) return;
        lastShown_ = now;
        shown_ = true;
        // With no bytes to pack, for example only empty files, the division is skipped and 100 %
        // shown. The upper bound holds the figure at 100 if DoneBytes exceeds TotalBytes; 50 of
        // 200 bytes give 25.0.
        const double percent =
            p.TotalBytes == 0 ? 100.0 : std::min(100.0, 100.0 * double(p.DoneBytes) / double(p.TotalBytes));
        // The carriage return moves back to the start of the line, so each output overwrites the
        // one before it.
        std::printf("\rpacking %5.1f%%  %.1f of %.1f MB  file %zu of %zu ", percent, double(p.DoneBytes) / 1e6,
                    double(p.TotalBytes) / 1e6, p.DoneFiles, p.TotalFiles);
        // Without a newline the text could stay in the buffer, so it is flushed by hand.
        std::fflush(stdout);
    }
    void End() {
        // Closes the progress line so that the next message starts on a line of its own; prints
        // nothing if no progress was shown.
        if (shown_) std::printf("\n");
    }

private:
    bool shown_ = false;
    std::chrono::steady_clock::time_point lastShown_;
};

}  // namespace

// Picks the mode first and packs only if no other mode is named. The options are searched in the
// whole command line, and the first match in this order wins: with both --check and --verify
// present, RunCheck runs and refuses --verify.
int main(int argc, char** argv) {
    const std::vector<std::string> args = platform::Arguments(argc, argv);
    if (std::find(args.begin(), args.end(), "--check") != args.end()) return RunCheck(args);
    if (std::find(args.begin(), args.end(), "--new-scripts") != args.end()) return RunNewScripts(args);
    if (std::find(args.begin(), args.end(), "--verify") != args.end()) return RunVerify(args);
    if (std::find(args.begin(), args.end(), "--web-folder") != args.end()) return RunWebFolder(args);

    PackOptions options;
    bool strict = false;
    try {
        bool help = false;
        options = ParseArguments(args, help, strict);
        if (help) {
            std::fputs(HelpText, stdout);
            return 0;
        }
    } catch (const UsageError& e) {
        std::fprintf(stderr, "pack: %s\nTry 'pack --help'.\n", e.Message.c_str());
        return ExitUsage;
    }

    // Runs before Pack, so a --strict failure leaves the output file untouched. Without --strict
    // the warnings are printed and packing goes on.
    const std::size_t warnings = ReportScripts(InstallScriptsBelow(options.Source));
    if (strict && warnings > 0) {
        std::fprintf(stderr, "pack: %zu script warning(s) with --strict: nothing packed\n", warnings);
        return ExitFailure;
    }

    // Declared outside the try because the callback keeps a reference to it during Pack and the
    // handler below has to end the line too.
    ProgressLine line;
    // When the output goes to a file or pipe, no callback is set, which keeps carriage returns out
    // of it.
    if (platform::StdoutIsTerminal()) options.OnProgress = [&](const PackProgress& p) { line.Show(p); };
    try {
        const PackSummary summary = Pack(options);
        line.End();
        for (const std::string& warning : summary.Warnings)
            std::fprintf(stderr, "pack: warning: %s\n", warning.c_str());
        std::printf("%zu files (%zu placeholders), %llu bytes packed into %s: %llu bytes\n", summary.Files,
                    summary.Placeholders, static_cast<unsigned long long>(summary.SourceBytes),
                    platform::PathToUtf8(options.Output).c_str(), static_cast<unsigned long long>(summary.OutputBytes));
        // Only a warning: the archive has been written and the exit code stays 0.
        if (summary.OutputBytes > std::uint64_t(archive_format::MaxMarkOffset))
            std::fprintf(stderr,
                         "pack: warning: the archive file is 2 GiB or larger; readers that hold "
                         "positions in 32 bits cannot read all of it\n");
    } catch (const std::exception& e) {
        // An error can arrive in the middle of a progress line, so that line is closed before the
        // message.
        line.End();
        std::fprintf(stderr, "pack: %s\n", e.what());
        return ExitFailure;
    }
    return 0;
}
