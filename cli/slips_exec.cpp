// pelqpg slips, in pelqpg: handed to pelqpg-slips in this process (exec),
// with the same arguments, standard streams and environment. pelqpg-slips
// lies at PELQ_SLIPS_HELPER_FROM_BIN from pelqpg's folder, in the build tree
// as in an installation.
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "cli/common.h"
#include "platform/error.h"
#include "platform/exepath.h"
#include "platform/i18n.h"

#ifndef PELQ_SLIPS_HELPER_FROM_BIN
#error "PELQ_SLIPS_HELPER_FROM_BIN must give pelqpg-slips relative to pelqpg's folder"
#endif

namespace pelq::cli {

int RunSlipsCommand(const Args& args, StdoutWriter& out) {
    out.Flush();
    const std::filesystem::path helper = (ExecutableDir() / PELQ_SLIPS_HELPER_FROM_BIN).lexically_normal();
    std::vector<std::string> words = {"pelqpg", "slips"};
    words.insert(words.end(), args.given.begin(), args.given.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(helper.c_str(), argv.data());
    const int err = errno;
    throw SystemError(Format(_("cannot run {program}"), {{"program", Printable(helper.string())}}), err);
}

}  // namespace pelq::cli
