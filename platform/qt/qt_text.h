#pragma once
// Conversions between the core's CP932 bytes and Qt's Unicode text, for the
// widgets' edges only.
#include <filesystem>
#include <optional>
#include <string_view>

#include <QString>

#include "platform/cp932.h"

namespace pelq::qt {

// For display (Cp932ToUtf8Lossy): bytes that are no character show as U+30FB.
QString FromCp932(std::string_view bytes);

// nullopt when some character has no CP932 form.
std::optional<Bytes> ToCp932(const QString& text);

// Each character without a CP932 form becomes '?'.
Bytes ToCp932Lossy(const QString& text);

// UTF-8 text of the core (messages) as a QString.
inline QString FromUtf8(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A file name from a dialog as the file system takes it.
std::filesystem::path ToPath(const QString& fileName);
// And back: a path of the file system as Qt names it.
QString FromPath(const std::filesystem::path& path);

}  // namespace pelq::qt
