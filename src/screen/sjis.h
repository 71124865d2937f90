// The program's own texts. They are written in the sources as UTF-8 and
// turned into code page 932 here, once each, on first use:
//   putText(x, y, SJ("ディスク情報の表示"), colNormal);
// Every text the program shows, writes or compares goes through SJ.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/cp932.h"

namespace sjis_detail {
template <size_t N>
struct Literal {
    char text[N];
    consteval Literal(const char (&s)[N]) { std::copy_n(s, N, text); }
};

template <Literal L>
const std::string& converted() {
    static const std::string value = cp932::fromUtf8(std::string_view(L.text, sizeof L.text - 1));
    return value;
}
}  // namespace sjis_detail

// The code page 932 bytes of a UTF-8 literal, zero-terminated, static.
#define SJ(literal) (::sjis_detail::converted<literal>().c_str())
// The same as a std::string (its size is the byte count).
#define SJS(literal) (::sjis_detail::converted<literal>())
