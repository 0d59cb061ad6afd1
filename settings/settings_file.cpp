#include "settings/settings_file.h"

#include <algorithm>
#include <functional>

#include "platform/base64.h"
#include "platform/error.h"
#include "platform/inifile.h"
#include "platform/safefile.h"

namespace pelq {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kStoredPassChars = 33;

// Far beyond any settings file, but a bound: a path naming an endless source
// (/dev/zero, a FIFO that never ends) fails instead of taking all memory.
constexpr std::size_t kMaxSettingsFileBytes = std::size_t{64} << 20;

// E3 stands on its INI line as it is, which cannot hold a line break or
// NUL. The pass phrase can hold any byte: its Base64 form holds none of them.
void CheckStorable(const PassSettings& s) {
    if (s.E3.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        throw Error("E3 の値に改行文字または NUL 文字が含まれているため保存できません");
    }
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

fs::path SettingsFilePath(const fs::path& exeDir) {
    return exeDir / IniFileName;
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

namespace {

// The save of pass.ini: under the file's lock, the current content is read,
// `settingsFor` gives the settings to store (it may throw to write nothing),
// and the ten writes are applied to that content.
void SaveUnderLock(const fs::path& iniPath, const std::function<PassSettings(const fs::path&)>& settingsFor) {
    const fs::path path = Absolute(iniPath);
    AtomicFileWriter writer(path, 0600, AtomicFileWriter::Lock::Exclusive);
    const PassSettings s = settingsFor(path);
    Bytes content;
    try {
        content = ApplySettings(writer.ReadCurrent(kMaxSettingsFileBytes), s);
    } catch (const Error& e) {
        throw Error(path.string() + " に書き込めません (" + e.what() + ")");
    }
    writer.Write(content);
    writer.Commit();
}

}  // namespace

void WriteSettingsFile(const fs::path& iniPath, const PassSettings& s) {
    SaveUnderLock(iniPath, [&](const fs::path&) { return s; });
}

void UpdateSettingsFile(const fs::path& iniPath, const std::function<void(PassSettings&)>& change) {
    SaveUnderLock(iniPath, [&](const fs::path& path) {
        PassSettings s = ReadSettingsFile(path);
        change(s);
        return s;
    });
}

}  // namespace pelq
