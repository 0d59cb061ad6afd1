#include "platform/qt/system_reason.h"

#include <cerrno>

#include "platform/error.h"
#include "platform/qt/qt_text.h"

namespace pelq::qt {
namespace {

struct Reason {
    int code;
    const char16_t* text;
};

// Reading the ID list and pass.ini, writing the export and pass.ini.
constexpr Reason kReasons[] = {
    {ENOENT, u"ファイルまたはフォルダーが見つかりません"},
    {EACCES, u"アクセスが拒否されました"},
    {EPERM, u"この操作は許可されていません"},
    {EROFS, u"読み取り専用のファイルシステムです"},
    {ENOSPC, u"ディスクの空き容量が足りません"},
    {EDQUOT, u"ディスクの使用量の上限を超えています"},
    {EFBIG, u"ファイルが大きすぎます"},
    {EISDIR, u"ファイルではなくフォルダーです"},
    {ENOTDIR, u"パスの途中にフォルダーではないものがあります"},
    {EEXIST, u"同じ名前のファイルがすでにあります"},
    {ENAMETOOLONG, u"ファイル名またはパスが長すぎます"},
    {ELOOP, u"シンボリックリンクの階層が深すぎます"},
    {EMFILE, u"開いているファイルが多すぎます"},
    {ENFILE, u"システム全体で開いているファイルが多すぎます"},
    {EIO, u"入出力エラーが発生しました"},
    {ENOMEM, u"メモリが足りません"},
    {EBUSY, u"ファイルまたは装置が使用中です"},
    {ETXTBSY, u"実行中のファイルです"},
    {EAGAIN, u"ファイルがほかの処理で使用中です"},
    {ENOLCK, u"ファイルをロックできません"},
    {ENXIO, u"装置が見つかりません"},
    {ENODEV, u"装置が見つかりません"},
    {ESTALE, u"ネットワーク上のファイルが見つからなくなりました"},
    {EILSEQ, u"変換できない文字があります"},
};

}  // namespace

QString ReasonText(int code) {
    for (const Reason& reason : kReasons) {
        if (reason.code == code) return QString::fromUtf16(reason.text);
    }
    return FromUtf8(SystemReason(code));
}

QString SystemErrorText(const SystemError& error) {
    return FromUtf8(error.Head()) + QStringLiteral("（") + ReasonText(error.Code()) + QStringLiteral("）");
}

}  // namespace pelq::qt
