// pelqpg batch: a whole ID list into an export file or standard output.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "cli/common.h"
#include "derive/kigou.h"
#include "main/batch/batch.h"
#include "main/batch/batch_encoding.h"
#include "main/batch/chpasswd.h"
#include "main/batch/export.h"
#include "platform/error.h"
#include "platform/fd.h"
#include "platform/atomic_file.h"
#include "platform/i18n.h"

namespace pelq::cli {
namespace {

// Kept untranslated in the table; CommandHelp translates it when the help is asked for.
constexpr std::string_view kBatchUsage =
    N_("Usage: pelqpg batch [--ini FILE] [--format csv|tab|chpasswd] [--tab|--comma]\n"
       "                    [--quote none|double|single] [--encoding cp932|utf-8]\n"
       "                    [--jobs N] [-o OUT] IDFILE|-\n"
       "Reads an ID list, one ID a line ('-': standard input), and writes one line for\n"
       "each: the ID and its password, separated and optionally quoted, ended by CR LF;\n"
       "or, with --format chpasswd, ID:password lines for chpasswd(8).\n"
       "\n"
       "Lines end at CR LF, CR or LF; the first NUL byte ends the list. Each ID loses\n"
       "the blank and control bytes at both ends and is cut to 30 bytes; an empty line\n"
       "gives a line with an empty ID and no password. The list and the output are\n"
       "CP932 bytes as they stand, or UTF-8 with --encoding utf-8.\n");

// RunBatchCommand looks options up by these long names, so an entry renamed here has to be renamed
// there too.
constexpr OptionDef kBatchOptions[] = {
    {"--ini", 0, "FILE", N_("use the settings file FILE instead of the default one")},
    {"--quote", 0, "none|double|single",
     N_("quote each field with nothing, double or single quotes\n"
        "(default: the settings' quote)")},
    {"--format", 0, "csv|tab|chpasswd",
     N_("csv: fields separated by a comma; tab: by a TAB;\n"
        "chpasswd: ID:password lines ended by LF, nothing\n"
        "quoted, for 'pelqpg batch --format chpasswd ids.txt |\n"
        "chpasswd'. An ID that is empty or holds ':', a control\n"
        "character or bytes that are no character is an error\n"
        "naming its line, and nothing is written. Without\n"
        "--format, TAB when the name of OUT ends in .tab in any\n"
        "letter case, else a comma")},
    {"--tab", 0, {}, N_("the same as --format tab")},
    {"--comma", 0, {}, N_("the same as --format csv")},
    {"--jobs", 'j', "N",
     N_("derive on N threads (default: one per processor); the\n"
        "output is the same for every N")},
    {"--output", 'o', "OUT",
     N_("write to the file OUT instead of standard output ('-');\n"
        "OUT is replaced only when it is complete, and a new OUT\n"
        "is readable by its owner only. A device, FIFO or\n"
        "/dev/stdout is written into as it stands")},
    {"--encoding", 0, "cp932|utf-8",
     N_("the encoding of the list and of the output: cp932 (the\n"
        "default) or utf-8. With utf-8 each line is converted to\n"
        "CP932 before it is trimmed, cut and derived, so an ID\n"
        "gets the password of its CP932 form; a byte-order mark\n"
        "at the start is dropped; an ID cut inside a double-byte\n"
        "character ends in U+30FB. A line that is not UTF-8 or\n"
        "holds a character without a CP932 form is an error\n"
        "naming its number: OUT stays untouched, while standard\n"
        "output may already hold some of the lines before it")},
};

// Works from the cheapest check to the first lasting effect: arguments, then settings and pass
// phrase, then the character set, then the list, and only then the output. A mistake in an earlier
// step therefore leaves OUT alone. Errors leave as exceptions; the return value is 0 whenever the
// run gets to its end, also when shared passwords are reported.
int RunBatchCommand(const Args& args, StdoutWriter& out) {
    if (args.operands.size() != 1) {
        throw UsageError(args.operands.empty() ? _("no ID file given (use - for standard input)")
                                               : _("more than one ID file given"),
                         "batch");
    }
    // Stays empty without --quote, which is not the same as --quote none: empty falls back to the
    // quote of the settings further down, and only a quote given here clashes with chpasswd.
    std::optional<QuoteMode> quote;
    if (const auto q = args.Last("--quote")) {
        if (*q == "none") quote = QuoteMode::NoQuote;
        else if (*q == "double") quote = QuoteMode::DoubleQuote;
        else if (*q == "single") quote = QuoteMode::SingleQuote;
        else throw UsageError(_("--quote takes none, double or single"), "batch");
    }
    unsigned jobs = UsableProcessors();
    if (const auto j = args.Last("--jobs")) {
        // 0, 1025 and -2 are all refused; the lower bound of 1 also means the cast below never
        // sees a negative number.
        const std::optional<int> n = ParseNumber(*j, 1, 1024);
        if (!n) throw UsageError(_("--jobs takes a whole number from 1 to 1024"), "batch");
        jobs = static_cast<unsigned>(*n);
    }
    bool utf8 = false;
    if (const auto e = args.Last("--encoding")) {
        if (*e == "utf-8") utf8 = true;
        else if (*e != "cp932") throw UsageError(_("--encoding takes cp932 or utf-8"), "batch");
    }
    const std::optional<std::string> given = args.Last("--output");
    // No --output and "-" mean the same; `output` is then empty and is not used as a path.
    const bool toStdout = !given || *given == "-";
    const std::string output = toStdout ? std::string() : *given;
    // --format and its short forms --tab and --comma: the last one given.
    enum class Format { ByName, Csv, Tab, Chpasswd };
    Format format = Format::ByName;
    // Each match overwrites the one before, so --tab --format csv ends as Csv. Unlike --quote,
    // where only the last value is looked at, a bad --format value is an error even if a later
    // option would replace it.
    for (const auto& [name, value] : args.options) {
        if (name == "--tab") format = Format::Tab;
        if (name == "--comma") format = Format::Csv;
        if (name != "--format") continue;
        if (value == "csv") format = Format::Csv;
        else if (value == "tab") format = Format::Tab;
        else if (value == "chpasswd") format = Format::Chpasswd;
        else throw UsageError(_("--format takes csv, tab or chpasswd"), "batch");
    }
    // Has to wait for the loop above, since --format may come after --quote. Only the option is
    // refused; a quote in the settings is simply not used for chpasswd lines.
    if (format == Format::Chpasswd && quote) {
        throw UsageError(_("--quote does not go with --format chpasswd (its lines are never quoted)"),
                         "batch");
    }
    char separator = format == Format::Tab ? '\t' : ',';
    // The name of OUT counts only when no format was given: --comma -o list.tab still separates by
    // commas. The lossy conversion serves this choice alone; the file is opened under `output`
    // itself.
    if (format == Format::ByName && !toStdout) separator = SeparatorForPath(Utf8ToCp932Lossy(output));

    const LoadedSettings loaded = LoadSettings(args);
    RequirePassPhrase(loaded);
    const PassSettings& s = loaded.settings;
    const Bytes useChars = BuildCharSet(ChoiceOf(s));
    BatchJob job;
    job.passPhrase = s.pass;
    job.useChars = useChars;
    job.length = s.len;
    job.jobs = jobs;
    const std::string_view quoteText = QuoteFor(quote.value_or(s.quote));
    // Looks at the whole character set, not at the passwords made, so the refusal comes before the
    // list is opened and does not depend on which IDs it holds.
    if (utf8 && !CharSetHasUtf8Form(useChars)) {
        throw Error(
            _("the character set holds bytes of double-byte characters, so its passwords "
              "have no UTF-8 form (use --encoding cp932)"));
    }

    // Opened before any output, so a list that cannot be opened leaves OUT as it was. `input` owns
    // the descriptor that `read` is given and has to outlive the batch.
    InputFile input(args.operands.front());
    BatchInput read = ReadFromFd(input.Fd(), pelq::Format(_("cannot read {file}"), {{"file", input.Name()}}));
    // Wraps the reader, so both kinds of batch below get CP932 lines whatever the encoding of the
    // list.
    if (utf8) read = Utf8ListInput(std::move(read), input.Name());
    // Export lines as the batch makes them, or in UTF-8.
    auto write = [utf8](auto& to) {
        // Holds a reference to the writer: the returned function must not be kept beyond the run
        // it is made for.
        return [utf8, &to](std::string_view text) {
            if (utf8) to.Write(ExportTextToUtf8(text));
            else to.Write(text);
        };
    };
    // Declared outside `run` because the export fills it and the report reads it afterwards. The
    // chpasswd branch does not pass it on, so it sees no IDs there.
    SharedPasswordFinder shared;
    // Generic because AtomicFileWriter and StdoutWriter are different types; only their Write is
    // used here.
    auto run = [&](auto& to) {
        if (format != Format::Chpasswd) {
            RunExportBatch(read, job, quoteText, separator, write(to), &shared);
            return;
        }
        // Every line is checked before chpasswd gets one: a list refused at
        // its last line sets no password at all, not those before it.
        std::string lines;
        // Is told about utf8 directly, so its text goes to the writer as it stands and must not
        // pass through write() as well. The price of collecting is that the whole output is held
        // in memory.
        RunChpasswdBatch(read, job, utf8, input.Name(), [&lines](std::string_view text) { lines += text; });
        to.Write(lines);
    };
    if (!toStdout) {
        AtomicFileWriter writer(output);
        run(writer);
        // Reached only when `run` returned normally; an exception skips it, and OUT is not
        // replaced by half a list.
        writer.Commit();
    } else {
        run(out);
    }
    // After the export, which stays as it is: different IDs given one password.
    if (const std::string report = SharedPasswordReport(shared.Groups()); !report.empty()) {
        // Without the flush the report could show up ahead of lines still held in the writer's
        // buffer.
        out.Flush();
        PrintMessage(report);
    }
    return 0;
}

}  // namespace

// The empty braces are the epilog, which CommandHelp then leaves out.
const Command kBatchCommand = {"batch",     N_("derive a whole ID list into an export file"),
                               kBatchUsage, kBatchOptions,
                               {},          RunBatchCommand};

}  // namespace pelq::cli
