// Reading the text a source sends for a value (see TRawDecoder::RawKind) straight into the form
// a writer binds, with the same outcome as reading the value first.
#pragma once

#include <QtGlobal>

namespace velmora {

// UTF-8 as QString::fromUtf8 reads it, into out (room for size units); returns the units.
qsizetype Utf8ToUtf16(const char *data, qsizetype size, char16_t *out);

// Whether the text is "-?digits[.digits]".
bool IsPlainDecimal(const char *data, qsizetype size);

// A valid "yyyy-mm-dd" (year 1 to 9999).
bool ReadSourceDate(const char *data, qsizetype size, int &year, int &month, int &day);

// A valid "yyyy-mm-dd hh:mm:ss" without a fraction (year 1 to 9999).
bool ReadSourceDateTime(const char *data, qsizetype size, int &year, int &month, int &day,
                        int &hour, int &minute, int &second);

} // namespace velmora
