// pelqpg derive: the passwords of the IDs given as arguments.
#include <string>
#include <vector>

#include "cli/common.h"
#include "derive/kigou.h"
#include "derive/password.h"
#include "main/batch/shared_passwords.h"
#include "platform/error.h"

namespace pelq::cli {
namespace {

constexpr std::string_view kDeriveUsage =
    "Usage: pelqpg derive [--ini FILE] [--] ID...\n"
    "Prints the password of each ID, one a line, in the order of the arguments.\n"
    "\n"
    "Each ID is taken exactly as given (no blanks removed, nothing cut) and\n"
    "converted from the locale's encoding to CP932; an ID that CP932 cannot\n"
    "represent is an error. An empty ID gives an empty line. The password length\n"
    "and the character set are those of the settings. After '--' every argument\n"
    "is an ID, also one that starts with '-'.\n";

constexpr OptionDef kDeriveOptions[] = {
    {"--ini", 0, "FILE", "use the settings file FILE instead of the default one"},
};

int RunDerive(const Args& args, StdoutWriter& out) {
    if (args.operands.empty()) throw UsageError("no ID given", "derive");
    const LoadedSettings loaded = LoadSettings(args);
    RequirePassPhrase(loaded);
    std::vector<Bytes> ids;
    ids.reserve(args.operands.size());
    for (const std::string& id : args.operands) {
        ids.push_back(ToCp932(id, "the ID '" + Printable(LocaleToUtf8Lossy(id)) + "'"));
    }
    const PassSettings& s = loaded.settings;
    const Bytes useChars = BuildCharSet(ChoiceOf(s));
    // Every password first, so that a failure prints none of them.
    std::string text;
    for (const Bytes& id : ids) {
        // As in the desktop program, an empty ID has no password.
        if (!id.empty()) text += Cp932ToLocaleLossy(DerivePassword(s.pass, id, s.len, useChars));
        text += '\n';
    }
    out.Write(text);
    // The passwords stay as they are; the user learns which part of an ID
    // made its password, where that is not the whole ID.
    std::string notes;
    for (const Bytes& id : ids) {
        if (const std::string note = DerivedPartNote(id); !note.empty()) {
            notes += (notes.empty() ? "" : "\n") + Cp932ToUtf8Lossy(id) + ": " + note;
        }
    }
    if (!notes.empty()) {
        out.Flush();
        PrintMessage(notes);
    }
    return 0;
}

}  // namespace

const Command kDeriveCommand = {"derive", "print the password of each ID given", kDeriveUsage, kDeriveOptions, {},
                                RunDerive};

}  // namespace pelq::cli
