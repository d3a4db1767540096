// Text conversions between the engine's UTF-8 and the wire's encodings: UTF-16LE for
// nchar/nvarchar/ntext/xml and identifiers, Windows-1252 (the default collation's code page)
// for char/varchar/text.
#pragma once

#include <string>
#include <string_view>

namespace standin::tds {

std::u16string utf8ToUtf16(std::string_view s);
// Appends the UTF-8 form of n UTF-16LE code units stored at bytes (unaligned).
void utf16leToUtf8(const char *bytes, size_t units, std::string &out);
std::string utf16leToUtf8(std::string_view bytes);
// Characters outside Windows-1252 become '?'.
void utf8ToCp1252(std::string_view s, std::string &out);
void cp1252ToUtf8(std::string_view s, std::string &out);
// Appends UTF-16LE bytes of s to out.
void utf8ToUtf16le(std::string_view s, std::string &out);

} // namespace standin::tds
