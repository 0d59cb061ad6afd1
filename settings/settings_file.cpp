#include "settings/settings_file.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string.h>  // explicit_bzero
#include <utility>

#include "platform/base64.h"
#include "platform/error.h"
#include "platform/inifile.h"
#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/i18n.h"
#include "settings/settings_location.h"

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
    for (const SettingKey& k : kSettingKeys) {
        if (k.kind != SettingKind::Text) continue;
        if (TextOf(s, k.id).find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
            throw Error(Format(Translate(kMsgNotStorable), {{"key", k.name}}));
        }
    }
}

fs::path Absolute(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    return ec ? p : abs;
}

}  // namespace

Bytes EncodePassPhrase(std::string_view passPhrase) {
    // Fill with blanks and cut to 33 characters as they come back from
    // UTF-16: a double-byte character counts as one, and bytes that are no
    // character are stored as Windows' default character (81 45).
    Bytes padded(passPhrase);
    padded.append(kStoredPassChars, ' ');
    Bytes filled = Cp932FirstChars(padded, kStoredPassChars);
    explicit_bzero(padded.data(), padded.size());
    for (char& c : filled) c = static_cast<char>(~static_cast<unsigned char>(c));
    return Base64Encode(filled);
}

Bytes DecodePassPhrase(std::string_view stored) {
    Bytes bytes = Base64Decode(stored);
    for (char& c : bytes) c = static_cast<char>(~static_cast<unsigned char>(c));
    return Bytes(TrimBlankBytes(bytes));
}

PassSettings ParseSettingsContent(Bytes content) {
    const IniText ini(std::move(content));
    const std::string_view sec = kSettingsSection;

    PassSettings s;
    // The table begins with the pass phrase: an undecodable value stops the
    // read before anything else.
    for (const SettingKey& k : kSettingKeys) {
        switch (k.kind) {
        case SettingKind::PassPhrase:
            TextOf(s, k.id) = DecodePassPhrase(ini.ReadString(sec, k.name, k.defText));
            break;
        case SettingKind::Text: TextOf(s, k.id) = ini.ReadString(sec, k.name, k.defText); break;
        case SettingKind::Number:
        case SettingKind::Choice:
        case SettingKind::Flag: SetNumber(s, k.id, k.FromFile(ini.ReadInteger(sec, k.name, k.def))); break;
        }
    }
    return s;
}

Bytes ReadSettingsContent(const fs::path& iniPath) {
    std::optional<std::string> content = ReadFileIfPresent(Absolute(iniPath), kMaxSettingsFileBytes);
    return content ? std::move(*content) : Bytes();
}

PassSettings ReadSettingsFile(const fs::path& iniPath) {
    return ParseSettingsContent(ReadSettingsContent(iniPath));
}

Bytes ApplySettings(Bytes oldContent, const PassSettings& s) {
    CheckStorable(s);
    IniText ini(std::move(oldContent));
    const std::string_view sec = kSettingsSection;
    for (const SettingKey& k : kSettingKeys) {
        switch (k.kind) {
        case SettingKind::PassPhrase: ini.WriteString(sec, k.name, EncodePassPhrase(TextOf(s, k.id))); break;
        case SettingKind::Text: ini.WriteString(sec, k.name, TextOf(s, k.id)); break;
        case SettingKind::Flag: ini.WriteBool(sec, k.name, NumberOf(s, k.id) != 0); break;
        case SettingKind::Number:
        case SettingKind::Choice: ini.WriteInteger(sec, k.name, NumberOf(s, k.id)); break;
        }
    }
    return ini.Content();
}

namespace {

// The save of pass.ini: under the file's lock, the current content is read
// once, through the folder the writer resolved; `settingsFor` gives the
// settings to store from it (it may throw to write nothing), and the ten
// writes are applied to that content.
Bytes SaveUnderLock(const fs::path& iniPath, const std::function<PassSettings(const Bytes&)>& settingsFor) {
    const fs::path path = Absolute(iniPath);
    // While the folder is missing so is the file: the settings are judged on
    // an empty file before the folder (and the lock file in it) is made, so
    // that a refused save leaves no folder behind.
    std::optional<PassSettings> beforeFolder;
    std::error_code ec;
    if (fs::symlink_status(path.parent_path(), ec).type() == fs::file_type::not_found) {
        beforeFolder = settingsFor(Bytes{});
    }
    PrepareSettingsFolder(path);
    // It holds the key: owner-only whatever it replaces, and a regular file.
    AtomicFileWriter writer(
        path, {.newFileMode = 0600, .keepOwnMode = false, .regularFileOnly = true, .lock = true});
    auto writeFailure = [&](const auto& step) {
        try {
            return step();
        } catch (const SystemError& e) {
            // Still a failed system call, so that a front end can word its reason.
            throw SystemError(
                Format(_("{message} ({detail})"), {{"message", CannotWriteText(path)}, {"detail", e.Head()}}),
                e.Code());
        } catch (const Error& e) {
            throw Error(Format(_("{message} ({detail})"),
                               {{"message", CannotWriteText(path)}, {"detail", e.what()}}));
        }
    };
    // The writer's own failures name the file already.
    Bytes current = writer.ReadCurrent(kMaxSettingsFileBytes);
    // Another save may have made the file meanwhile.
    const PassSettings s = beforeFolder && current.empty() ? *std::move(beforeFolder) : settingsFor(current);
    const Bytes content = writeFailure([&] { return ApplySettings(std::move(current), s); });
    writer.Write(content);
    writer.Commit();
    return content;
}

}  // namespace

void WriteSettingsFile(const fs::path& iniPath, const PassSettings& s) {
    SaveUnderLock(iniPath, [&](const Bytes&) { return s; });
}

Bytes WriteSettingsFileChecked(const fs::path& iniPath, const PassSettings& s,
                               const std::function<void(const Bytes& current)>& check) {
    return SaveUnderLock(iniPath, [&](const Bytes& current) {
        check(current);
        return s;
    });
}

void UpdateSettingsFile(const fs::path& iniPath, const std::function<void(PassSettings&)>& change) {
    SaveUnderLock(iniPath, [&](const Bytes& current) {
        PassSettings s = ParseSettingsContent(current);
        change(s);
        return s;
    });
}

}  // namespace pelq
