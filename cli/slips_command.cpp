// pelqpg slips: a whole ID list into one PDF of password slips to hand out.
// Its help and options, known to pelqpg; the command itself runs in
// pelqpg-slips (slips_render.cpp), the one program of the two that maps
// cairo and Pango.
#include "cli/common.h"
#include "platform/i18n.h"

namespace pelq::cli {
namespace {

constexpr std::string_view kSlipsUsage =
    N_("Usage: pelqpg slips [--ini FILE] [--encoding cp932|utf-8] [--title TEXT]\n"
       "                    [--note TEXT] [--paper a4|b5|letter] [--per-page N]\n"
       "                    -o OUT IDFILE|-\n"
       "Reads an ID list, one ID a line ('-': standard input), as 'pelqpg batch' does,\n"
       "and writes one PDF with a slip for each ID, in list order: the title, the ID,\n"
       "its password and the note. An empty line gives no slip.\n"
       "\n"
       "Slips run across each row of a page, then down, with cut marks between them.\n"
       "Passwords are set in DejaVu Sans Mono, where 0 and O, 1, l and I differ;\n"
       "Japanese text in IPAGothic. The fonts are embedded.\n");

constexpr OptionDef kSlipsOptions[] = {
    {"--ini", 0, "FILE", N_("use the settings file FILE instead of the default one")},
    {"--encoding", 0, "cp932|utf-8", N_("the encoding of the list, as for 'pelqpg batch'")},
    {"--title", 0, "TEXT", N_("the title of every slip (default: the Japanese for\n\"password notice\")")},
    {"--note", 0, "TEXT", N_("a note at the foot of every slip, up to 200 bytes\n(default: none)")},
    {"--paper", 0, "a4|b5|letter", N_("the paper: A4 (the default), JIS B5 or US Letter")},
    {"--per-page", 0, "N",
     N_("slips on a page, 1 to 20 (default 10: two columns of\n"
        "five; up to 3 stand in one column); 1 gives each ID a page")},
    {"--output", 'o', "OUT",
     N_("the PDF to write ('-': standard output); OUT is replaced\n"
        "only when it is complete, and a new OUT is readable by\n"
        "its owner only")},
};

constexpr std::string_view kSlipsEpilog =
    N_("Example:\n"
       "  pelqpg slips --per-page 6 -o class1.pdf ids.txt\n");

}  // namespace

const Command kSlipsCommand = {"slips",      N_("make a PDF of password slips to hand out from an ID list"),
                               kSlipsUsage,  kSlipsOptions,
                               kSlipsEpilog, RunSlipsCommand};

}  // namespace pelq::cli
