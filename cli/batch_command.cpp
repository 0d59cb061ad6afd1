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
#include "main/batch/export.h"
#include "platform/error.h"
#include "platform/fd.h"
#include "platform/atomic_file.h"

namespace pelq::cli {
namespace {

constexpr std::string_view kBatchUsage =
    "Usage: pelqpg batch [--ini FILE] [--quote none|double|single] [--tab|--comma]\n"
    "                    [--encoding cp932|utf-8] [--jobs N] [-o OUT] IDFILE|-\n"
    "Reads an ID list, one ID a line ('-': standard input), and writes one line for\n"
    "each: the ID and its password, separated and optionally quoted, ended by CR LF.\n"
    "\n"
    "Lines end at CR LF, CR or LF; the first NUL byte ends the list. Each ID loses\n"
    "the blank and control bytes at both ends and is cut to 30 bytes; an empty line\n"
    "gives a line with an empty ID and no password. The list and the output are\n"
    "CP932 bytes as they stand, or UTF-8 with --encoding utf-8.\n";

constexpr OptionDef kBatchOptions[] = {
    {"--ini", 0, "FILE", "use the settings file FILE instead of the default one"},
    {"--quote", 0, "none|double|single",
     "quote each field with nothing, double or single quotes\n"
     "(default: the settings' quote)"},
    {"--tab", 0, {},
     "separate the fields with a TAB (the default when the\n"
     "name of OUT ends in .tab in any letter case)"},
    {"--comma", 0, {}, "separate the fields with a comma (the default otherwise)"},
    {"--jobs", 'j', "N",
     "derive on N threads (default: one per processor); the\n"
     "output is the same for every N"},
    {"--output", 'o', "OUT",
     "write to the file OUT instead of standard output ('-');\n"
     "OUT is replaced only when it is complete, and a new OUT\n"
     "is readable by its owner only. A device, FIFO or\n"
     "/dev/stdout is written into as it stands"},
    {"--encoding", 0, "cp932|utf-8",
     "the encoding of the list and of the output: cp932 (the\n"
     "default) or utf-8. With utf-8 each line is converted to\n"
     "CP932 before it is trimmed, cut and derived, so an ID\n"
     "gets the password of its CP932 form; a byte-order mark\n"
     "at the start is dropped; an ID cut inside a double-byte\n"
     "character ends in U+30FB. A line that is not UTF-8 or\n"
     "holds a character without a CP932 form is an error\n"
     "naming its number: OUT stays untouched, while standard\n"
     "output may already hold some of the lines before it"},
};

class InputFile {
public:
    explicit InputFile(const std::string& name) {
        if (name == "-") {
            fd_ = STDIN_FILENO;
            name_ = "standard input";
            return;
        }
        name_ = Printable(LocaleToUtf8Lossy(name));
        owned_ = pelq::Fd(OpenInputFile(name));
        if (!owned_) throw SystemError("cannot read " + name_, errno);
        fd_ = owned_.Get();
    }

    int Fd() const noexcept { return fd_; }
    const std::string& Name() const noexcept { return name_; }

private:
    int fd_ = -1;
    pelq::Fd owned_;  // the file opened, closed with it; not standard input
    std::string name_;
};

int RunBatchCommand(const Args& args, StdoutWriter& out) {
    if (args.operands.size() != 1) {
        throw UsageError(args.operands.empty() ? "no ID file given (use - for standard input)"
                                               : "more than one ID file given",
                         "batch");
    }
    std::optional<QuoteMode> quote;
    if (const auto q = args.Last("--quote")) {
        if (*q == "none") quote = QuoteMode::NoQuote;
        else if (*q == "double") quote = QuoteMode::DoubleQuote;
        else if (*q == "single") quote = QuoteMode::SingleQuote;
        else throw UsageError("--quote takes none, double or single", "batch");
    }
    unsigned jobs = UsableProcessors();
    if (const auto j = args.Last("--jobs")) {
        const std::optional<int> n = ParseNumber(*j, 1, 1024);
        if (!n) throw UsageError("--jobs takes a whole number from 1 to 1024", "batch");
        jobs = static_cast<unsigned>(*n);
    }
    bool utf8 = false;
    if (const auto e = args.Last("--encoding")) {
        if (*e == "utf-8") utf8 = true;
        else if (*e != "cp932") throw UsageError("--encoding takes cp932 or utf-8", "batch");
    }
    const std::optional<std::string> given = args.Last("--output");
    const bool toStdout = !given || *given == "-";
    const std::string output = toStdout ? std::string() : *given;
    char separator = toStdout ? ',' : SeparatorForPath(Utf8ToCp932Lossy(output));
    for (const auto& [name, value] : args.options) {
        if (name == "--tab") separator = '\t';
        if (name == "--comma") separator = ',';
    }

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
    if (utf8 && !CharSetHasUtf8Form(useChars)) {
        throw Error("the character set holds bytes of double-byte characters, so its passwords "
                    "have no UTF-8 form (use --encoding cp932)");
    }

    InputFile input(args.operands.front());
    BatchInput read = ReadFromFd(input.Fd(), "cannot read " + input.Name());
    if (utf8) read = Utf8ListInput(std::move(read), input.Name());
    // Export lines as the batch makes them, or in UTF-8.
    auto write = [utf8](auto& to) {
        return [utf8, &to](std::string_view text) {
            if (utf8) to.Write(ExportTextToUtf8(text));
            else to.Write(text);
        };
    };
    if (!toStdout) {
        AtomicFileWriter writer(output);
        RunExportBatch(read, job, quoteText, separator, write(writer));
        writer.Commit();
    } else {
        RunExportBatch(read, job, quoteText, separator, write(out));
    }
    return 0;
}

}  // namespace

const Command kBatchCommand = {"batch", "derive a whole ID list into an export file", kBatchUsage, kBatchOptions,
                               {}, RunBatchCommand};

}  // namespace pelq::cli
