/*
 * Turns parsed arguments into what the commands work on: settings, CP932 text, numbers and an open
 * input. A command that derives calls LoadSettings first and hands the result to
 * RequirePassPhrase, which needs the path as well as the settings to word its hint. Unusable input
 * ends in an exception, except in ParseNumber, which returns nothing and leaves the message to its
 * caller.
 */
#include "cli/common.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <utility>

#include "platform/error.h"
#include "platform/i18n.h"
#include "settings/settings_check.h"
#include "settings/settings_location.h"

namespace pelq::cli {

// Within single quotes only the quote itself is special, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. Empty text gives ''.
std::string ShellQuote(std::string_view text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

std::string CommandHelp(const Command& command) {
    std::string help = Translate(command.usage);
    help += "\n" + OptionsHelp(command.options);
    if (!command.epilog.empty()) help += "\n" + Translate(command.epilog);
    return help;
}

std::string ForMessage(const std::filesystem::path& path) {
    return Printable(LocaleToMessage(path.string()));
}

std::filesystem::path SettingsPathOf(const Args& args) {
    const std::optional<std::string> ini = args.Last("--ini");
    return SettingsPath(ini ? std::optional<std::filesystem::path>(*ini) : std::nullopt);
}

// A bad E3 is only warned about; the settings are returned all the same. `pathGiven` is kept so
// that later hints can repeat --ini.
LoadedSettings LoadSettings(const Args& args, bool reportStored) {
    LoadedSettings loaded;
    loaded.path = SettingsPathOf(args);
    loaded.pathGiven = args.Has("--ini");
    loaded.settings = ReadSettingsFile(loaded.path);
    // Such a set gives passwords with gaps that break the TAB exports.
    if (reportStored && HasControlCharacter(loaded.settings.E3)) {
        std::string command = "pelqpg settings";
        // Without --ini the suggested command would change the default settings file instead of
        // this one.
        if (loaded.pathGiven) command += " --ini " + ShellQuote(ForMessage(loaded.path));
        PrintMessage("warning: the character set E3 in " + ForMessage(loaded.path) +
                     " holds a control character (TAB or other)\nset it again with:\n  " + command +
                     " --set E3=CHARACTERS");
    }
    return loaded;
}

void WarnFactoryPassPhrase() {
    std::string text = Translate(kFactoryWarningText);
    // Removes each CR and leaves the LFs, which are enough to break lines on a terminal.
    for (std::size_t at; (at = text.find('\r')) != std::string::npos;) text.erase(at, 1);
    PrintMessage(Format(_("{title}: {text}"), {{"title", Translate(kFactoryWarningTitle)}, {"text", text}}));
}

// An empty pass phrase stops the command; the factory one only brings a warning, and the work goes
// on.
void RequirePassPhrase(const LoadedSettings& loaded) {
    const PassSettings& s = loaded.settings;
    if (s.pass.empty()) {
        std::string command = "pelqpg settings";
        if (loaded.pathGiven) command += " --ini " + ShellQuote(ForMessage(loaded.path));
        throw Error(Format(_("no pass phrase is set in {file}\n"
                             "set one with:\n"
                             "  {command} --pass-stdin\n"
                             "(it asks for the pass phrase with the echo off; or add < FILE to read the\n"
                             "first line of FILE)"),
                           {{"file", ForMessage(loaded.path)}, {"command", command}}));
    }
    if (IsFactoryPassPhrase(s.pass)) WarnFactoryPassPhrase();
}

// Refuses instead of substituting: a replaced character would make a different ID, with a
// different password.
Bytes ToCp932(std::string_view text, const std::string& what) {
    std::optional<Bytes> bytes = LocaleToCp932(text);
    if (!bytes)
        throw Error(Format(_("{what} holds characters that CP932 cannot represent"), {{"what", what}}));
    return std::move(*bytes);
}

std::optional<int> ParseNumber(std::string_view text, int lo, int hi) {
    // Four digits at most keep `value` within 9999, so it cannot overflow. Leading zeros count:
    // 0012 gives 12, 00012 gives nothing. A `hi` above 9999 would never be reached.
    if (text.empty() || text.size() > 4) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < lo || value > hi) return std::nullopt;
    return value;
}

InputFile::InputFile(const std::string& name) {
    if (name == "-") {
        // `owned_` stays empty here, so standard input is not closed with this object. A file
        // really named "-" has to be given as ./-.
        fd_ = STDIN_FILENO;
        name_ = _("standard input");
        return;
    }
    // Set before the file is opened, because the error below needs it.
    name_ = Printable(LocaleToMessage(name));
    owned_ = pelq::Fd(OpenAt(AT_FDCWD, name.c_str(), O_RDONLY));
    if (!owned_) throw SystemError(Format(_("cannot read {file}"), {{"file", name_}}), errno);
    fd_ = owned_.Get();
}

}  // namespace pelq::cli
