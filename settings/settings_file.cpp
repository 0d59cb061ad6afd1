#include "settings/settings_file.h"

#include <algorithm>

#include "platform/base64.h"
#include "platform/error.h"
#include "platform/inifile.h"
#include "platform/safefile.h"
#include "settings/settings_location.h"

namespace pelq {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kStoredPassChars = 33;

// Far beyond any settings file, but a bound: a path naming an endless source
// (/dev/zero, a FIFO that never ends) fails instead of taking all memory.
constexpr std::size_t kMaxSettingsFileBytes = std::size_t{64} << 20;

// Neither value can be put on an INI line with a line break or NUL in it,
// and a pass phrase holding one could not have been typed in the dialog.
void CheckStorable(const PassSettings& s) {
    auto check = [](std::string_view key, std::string_view value) {
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
            throw Error(std::string(key) + " の値に改行文字または NUL 文字が含まれているため保存できません");
        }
    };
    check("pass", s.pass);
    check("E3", s.E3);
}

fs::path Absolute(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    return ec ? p : abs;
}

}  // namespace

CharSetChoice ChoiceOf(const PassSettings& s) {
    return CharSetChoice{s.r, s.C1, s.C21, s.C22, s.C23, s.C24, s.E3};
}

fs::path SettingsFilePath(const fs::path& folder) {
    return folder / IniFileName;
}

Bytes EncodePassPhrase(std::string_view passPhrase) {
    // Cut or fill to 33 characters, a double-byte character counting as one.
    Bytes filled;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < passPhrase.size() && chars < kStoredPassChars; ++chars) {
        const std::size_t n = Cp932CharLength(passPhrase, i);
        filled.append(passPhrase.substr(i, n));
        i += n;
    }
    filled.append(kStoredPassChars - chars, ' ');
    for (char& c : filled) c = static_cast<char>(~static_cast<unsigned char>(c));
    return Base64Encode(filled);
}

Bytes DecodePassPhrase(std::string_view stored) {
    Bytes bytes = Base64Decode(stored);
    for (char& c : bytes) c = static_cast<char>(~static_cast<unsigned char>(c));
    return Bytes(TrimBlankBytes(bytes));
}

PassSettings ReadSettingsFile(const fs::path& iniPath) {
    const fs::path path = Absolute(iniPath);
    std::error_code ec;
    if (fs::status(path, ec).type() == fs::file_type::not_found) return PassSettings{};
    const IniText ini(ReadWholeFile(path, kMaxSettingsFileBytes));
    const std::string_view sec = kSettingsSection;

    PassSettings s;
    // Decoded first: an undecodable value stops the read before anything else.
    s.pass = DecodePassPhrase(ini.ReadString(sec, "pass", ""));
    s.len = std::clamp(ini.ReadInteger(sec, "len", 8), 2, 30);
    switch (ini.ReadInteger(sec, "quote", 1)) {
        case 3: s.quote = QuoteMode::SingleQuote; break;
        case 2: s.quote = QuoteMode::DoubleQuote; break;
        default: s.quote = QuoteMode::NoQuote; break;
    }
    switch (ini.ReadInteger(sec, "r", 1)) {
        case 2: s.r = CharMode::Select; break;
        case 3: s.r = CharMode::Order; break;
        default: s.r = CharMode::Original; break;
    }
    s.C1 = ini.ReadBool(sec, "C1", false);
    s.C21 = ini.ReadBool(sec, "C21", true);
    s.C22 = ini.ReadBool(sec, "C22", false);
    s.C23 = ini.ReadBool(sec, "C23", true);
    s.C24 = ini.ReadBool(sec, "C24", false);
    s.E3 = ini.ReadString(sec, "E3", kDefaultE3);
    return s;
}

Bytes ApplySettings(Bytes oldContent, const PassSettings& s) {
    CheckStorable(s);
    IniText ini(std::move(oldContent));
    const std::string_view sec = kSettingsSection;
    ini.WriteString(sec, "pass", EncodePassPhrase(s.pass));
    ini.WriteInteger(sec, "len", s.len);
    ini.WriteInteger(sec, "quote", static_cast<int>(s.quote));
    ini.WriteInteger(sec, "r", static_cast<int>(s.r));
    ini.WriteBool(sec, "C1", s.C1);
    ini.WriteBool(sec, "C21", s.C21);
    ini.WriteBool(sec, "C22", s.C22);
    ini.WriteBool(sec, "C23", s.C23);
    ini.WriteBool(sec, "C24", s.C24);
    ini.WriteString(sec, "E3", s.E3);
    return ini.Content();
}

void WriteSettingsFile(const fs::path& iniPath, const PassSettings& s) {
    const fs::path path = Absolute(iniPath);
    Bytes content;
    try {
        PrepareSettingsFolder(path);
        std::error_code ec;
        if (fs::status(path, ec).type() != fs::file_type::not_found) {
            content = ReadWholeFile(path, kMaxSettingsFileBytes);
        }
        content = ApplySettings(std::move(content), s);
    } catch (const SystemError& e) {
        // Still a failed system call, so that a front end can word its reason.
        throw SystemError(path.string() + " に書き込めません (" + e.Head() + ")", e.Code());
    } catch (const Error& e) {
        throw Error(path.string() + " に書き込めません (" + e.what() + ")");
    }
    WriteFileAtomically(path, content, 0600);
}

}  // namespace pelq
