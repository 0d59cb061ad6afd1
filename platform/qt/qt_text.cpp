#include "platform/qt/qt_text.h"

#include <QFile>

namespace pelq::qt {

QString FromCp932(std::string_view bytes) {
    // Grid cells are nearly always ASCII, and CP932 agrees with ASCII there:
    // skip the converter for them, which keeps painting large grids cheap.
    if (IsAsciiText(bytes)) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return FromUtf8(Cp932ToUtf8Lossy(bytes));
}

std::optional<Bytes> ToCp932(const QString& text) { return Utf8ToCp932(text.toStdString()); }

Bytes ToCp932Lossy(const QString& text) { return Utf8ToCp932Lossy(text.toStdString()); }

std::filesystem::path ToPath(const QString& fileName) {
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

QString FromPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

}  // namespace pelq::qt
