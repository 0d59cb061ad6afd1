#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"

namespace pelq {
namespace {

using namespace std::string_literals;

struct PrintableCase {
    std::string text, shown;
};

// What a terminal would act on is shown, not sent: C0 (a title sequence, a
// clear screen, a bell, a line break in a name), DEL and the 8-bit C1
// controls; everything else, Japanese text included, stays as it is.
TEST(Printable, ShowsEveryControlCharacterEscaped) {
    const PrintableCase cases[] = {
        {"/home/user/pass.ini", "/home/user/pass.ini"},
        {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
        {"a\nb\rc\td"s + '\0' + "e", "a\\x0ab\\x0dc\\x09d\\x00e"},
        {"x\x7fy", "x\\x7fy"},
        {"\xc2\x9b"
         "31m \xc2\x85",
         "\\u009b31m \\u0085"},
        {"パスワード \xc2\xa0 é", "パスワード \xc2\xa0 é"},
        {"\xc2", "\xc2"},
    };
    for (const PrintableCase& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace pelq
