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
    };
    for (const PrintableCase& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.text;
}

// Bytes that are no UTF-8 character reach no terminal as they are (a lone
// 0x9b is CSI to a terminal that takes 8-bit controls; an overlong form of
// ESC or CSI to a lenient decoder), and neither do the characters that turn
// the text around them ("pass\u202eini.txt" shown as "passtxt.ini").
TEST(Printable, ShowsMalformedBytesAndBidiControlsEscaped) {
    const PrintableCase cases[] = {
        {"x\x9by", "x\\x9by"},
        {"\xc0\x9b[2J", "\\xc0\\x9b[2J"},
        {"\xe0\x82\x9b", "\\xe0\\x82\\x9b"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xc2", "\\xc2"},
        {"\xe3\x81", "\\xe3\\x81"},
        {"pass\xe2\x80\xaeini.txt", "pass\\u202eini.txt"},
        {"\xe2\x81\xa6"
         "a\xe2\x81\xa9 \xe2\x80\x8f \xd8\x9c",
         "\\u2066a\\u2069 \\u200f \\u061c"},
        {"\xf0\x9f\x94\x91 \xe2\x80\x8b", "\xf0\x9f\x94\x91 \xe2\x80\x8b"},
    };
    for (const PrintableCase& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace pelq
