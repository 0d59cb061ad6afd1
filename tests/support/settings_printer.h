#pragma once
// How gtest shows a settings record: every field by its key's name, so that
// a failed comparison says which value differs. Found by gtest through
// argument-dependent lookup, hence in namespace pelq.
#include <gtest/gtest.h>

#include <ostream>

#include "settings/settings_file.h"

namespace pelq {

inline void PrintTo(const PassSettings& s, std::ostream* os) {
    *os << "{pass=" << ::testing::PrintToString(s.pass) << " len=" << s.len
        << " quote=" << static_cast<int>(s.quote) << " r=" << static_cast<int>(s.r) << " C1=" << s.C1
        << " C21=" << s.C21 << " C22=" << s.C22 << " C23=" << s.C23 << " C24=" << s.C24
        << " E3=" << ::testing::PrintToString(s.E3) << "}";
}

}  // namespace pelq
