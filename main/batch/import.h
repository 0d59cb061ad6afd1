#pragma once
// The desktop program's import: an ID list file read and derived whole into
// grid rows through the batch engine.
#include <filesystem>
#include <string_view>
#include <vector>

#include "main/batch/idlist.h"

namespace pelq {

// A failed derivation during the import, after the file's path:
// "<path><message> (<reason>)". A failed read says kMsgCannotRead.
inline constexpr std::string_view kMsgCannotDerive = " のパスワードを生成できません";

// An ID list too large for the memory the grid's rows need.
inline constexpr std::string_view kMsgListTooLarge =
    "ID リストが大きすぎて、メモリに読み込めません。リストを分けて読み込んでください。";

// Reads the file and derives its rows on every processor, all before
// anything is shown, so a failure changes nothing. Throws pelq::Error naming
// the file: kMsgCannotRead for a read failure, kMsgCannotDerive for a failed
// derivation; kMsgListTooLarge when the rows do not fit in memory.
std::vector<IdRow> ImportIdFile(const std::filesystem::path& path, std::string_view passPhrase, int length,
                                std::string_view useChars);

}  // namespace pelq
