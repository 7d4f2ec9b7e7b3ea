// UTF-8 text as Notepad saves it as "Unicode" (UTF-16LE after a byte-order mark), made with
// the C library's iconv so that the tests do not share the code they check.
#pragma once

#include <iconv.h>

#include <stdexcept>
#include <string>

namespace quendrix::test {

inline std::string utf16(const std::string& text)
{
    const iconv_t converter = ::iconv_open("UTF-16LE", "UTF-8");
    if (converter == iconv_t(-1))
        throw std::runtime_error("no UTF-16 converter");
    std::string out(text.size() * 4 + 2, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* to = out.data() + 2;
    std::size_t toLeft = out.size() - 2;
    const std::size_t converted = ::iconv(converter, &in, &inLeft, &to, &toLeft);
    ::iconv_close(converter);
    if (converted == std::size_t(-1))
        throw std::runtime_error("text that is not UTF-8");
    out.resize(out.size() - toLeft);
    out[0] = '\xFF';
    out[1] = '\xFE';
    return out;
}

}  // namespace quendrix::test
