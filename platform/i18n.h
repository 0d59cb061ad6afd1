#pragma once
// Messages in the user's language, through gettext. The texts in the code
// are English (so the C locale reads plain ASCII); po/LANG.po translates
// them, compiled into share/locale/LANG/LC_MESSAGES/pelqpg.mo. The language
// follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG, as every GNU tool's does.
//
// A text with parts that move between languages names them: "cannot read
// {file}" becomes "{file} を読み込めません"; Format() fills them in.
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

// The text in the user's language.
#define _(text) ::pelq::Translate(text)
// A text for the catalogue that is translated later, where it is used
// (tables, constants): Translate(kMsgX).
#define N_(text) text

namespace pelq {

inline constexpr const char* kTextDomain = "pelqpg";

// The translation of an English text (UTF-8), or the text itself when the
// user's language has none.
const char* Translate(const char* msgid);
std::string Translate(std::string_view msgid);

struct Placeholder {
    std::string_view name;
    std::string_view value;
};

// `text` with every "{name}" replaced by its value, in one pass (a value is
// never searched for names); a name not given stays as it is.
std::string Format(std::string_view text, std::initializer_list<Placeholder> values);

// The folder of this build's catalogues: share/locale beside the
// executable's bin/ folder (the build tree, an installation, the package).
std::filesystem::path MessageCatalogueDir();

// Binds the text domain to MessageCatalogueDir(), with translations in
// UTF-8 whatever the locale's encoding. Call after setlocale(LC_ALL, "").
void BindMessageCatalogue();

// From now on every message of this process is Japanese, whatever the
// locale: the desktop program's windows speak Japanese in every locale.
// First call it before any other thread runs, as it adds LANGUAGE to the
// environment; a later call (after Qt has set the locale again) only
// replaces that value and sets LC_MESSAGES.
void UseJapaneseMessages();

// From now on Translate() looks in `mo`, a compiled catalogue (msgfmt's
// .mo) that the caller keeps alive, before the bound one; an empty view
// goes back to the bound one alone. False, and nothing changes, when the
// bytes are not a well-formed catalogue. Call before any other thread runs.
// The desktop program carries its catalogue this way, so that its windows
// are Japanese also where no share/locale came along with the program.
bool UseMessageCatalogue(std::string_view mo);

// UTF-8 text in the encoding of the locale (LC_CTYPE), for the terminal.
// A character the encoding cannot show is written \uXXXX (\UXXXXXXXX
// beyond U+FFFF), a byte that is not UTF-8 \xNN: nothing becomes '?'.
std::string Utf8ToTerminal(std::string_view utf8);

// Text in the locale's encoding (an argument, a file name) as UTF-8 for a
// message; bytes that do not decode are kept, for Utf8ToTerminal to show
// as characters (when they are UTF-8) or as \xNN.
std::string LocaleToMessage(std::string_view text);

}  // namespace pelq
