// pelqpg slips, in pelqpg-slips: the list derived and drawn into the PDF.
#include <optional>
#include <string>
#include <utility>

#include "cli/common.h"
#include "derive/kigou.h"
#include "main/batch/batch.h"
#include "main/batch/batch_encoding.h"
#include "main/slips/slips.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/i18n.h"

namespace pelq::cli {
namespace {

// An argument as UTF-8; text that is not in the locale's encoding is refused
// rather than printed as something else.
std::string TextArgument(const std::string& value, const std::string& option) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string utf8 = LocaleToUtf8Lossy(value);
    if (utf8.find(kReplacement) != std::string::npos && value.find(kReplacement) == std::string::npos) {
        throw UsageError(
            pelq::Format(_("{option} is not text in the locale's encoding"), {{"option", option}}), "slips");
    }
    return utf8;
}

}  // namespace

int RunSlipsCommand(const Args& args, StdoutWriter&) {
    if (args.operands.size() != 1) {
        throw UsageError(args.operands.empty() ? _("no ID file given (use - for standard input)")
                                               : _("more than one ID file given"),
                         "slips");
    }
    const std::optional<std::string> output = args.Last("--output");
    if (!output) throw UsageError(_("no PDF given (-o OUT.pdf)"), "slips");
    SlipOptions options;
    if (const auto t = args.Last("--title")) options.title = TextArgument(*t, "--title");
    if (const auto n = args.Last("--note")) options.note = TextArgument(*n, "--note");
    if (const auto p = args.Last("--paper")) {
        if (*p == "a4") options.paper = SlipPaper::A4;
        else if (*p == "b5") options.paper = SlipPaper::B5;
        else if (*p == "letter") options.paper = SlipPaper::Letter;
        else throw UsageError(_("--paper takes a4, b5 or letter"), "slips");
    }
    if (const auto n = args.Last("--per-page")) {
        const std::optional<int> value = ParseNumber(*n, 1, kMaxSlipsPerPage);
        if (!value) throw UsageError(_("--per-page takes a whole number from 1 to 20"), "slips");
        options.perPage = *value;
    }
    bool utf8 = false;
    if (const auto e = args.Last("--encoding")) {
        if (*e == "utf-8") utf8 = true;
        else if (*e != "cp932") throw UsageError(_("--encoding takes cp932 or utf-8"), "slips");
    }
    CheckSlipOptions(options);

    const LoadedSettings loaded = LoadSettings(args);
    RequirePassPhrase(loaded);
    const PassSettings& s = loaded.settings;
    const Bytes useChars = BuildCharSet(ChoiceOf(s));
    if (!CharSetHasUtf8Form(useChars)) {
        throw Error(
            _("the character set holds bytes of double-byte characters, so its passwords are not text "
              "that a slip can show"));
    }
    BatchJob job;
    job.passPhrase = s.pass;
    job.useChars = useChars;
    job.length = s.len;
    // Drawing a slip takes a few hundred times as long as deriving its
    // password, so more threads would only hold more rows waiting for the
    // PDF; on the calling thread alone one chunk of the list is in memory.
    job.jobs = 1;

    InputFile input(args.operands.front());
    BatchInput read = ReadFromFd(input.Fd(), pelq::Format(_("cannot read {file}"), {{"file", input.Name()}}));
    if (utf8) read = Utf8ListInput(std::move(read), input.Name());

    // The PDF goes into the writer as cairo makes it; the file is in place
    // only when the document is complete.
    AtomicFileWriter file(*output == "-" ? std::filesystem::path("/dev/stdout")
                                         : std::filesystem::path(*output));
    SlipPdfWriter pdf(std::move(options), [&file](std::string_view bytes) { file.Write(bytes); });
    RunBatch(
        read, job,
        [&](BatchPiece& piece, std::string_view id, std::string_view password) {
            if (!id.empty()) piece.rows.push_back(IdRow{Bytes(id), Bytes(password)});
        },
        [&](BatchPiece& piece) {
            for (const IdRow& row : piece.rows) pdf.Add(SlipOfRow(row.id, row.password));
        });
    pdf.Finish();
    file.Commit();
    return 0;
}

}  // namespace pelq::cli
