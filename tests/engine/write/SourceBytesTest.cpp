// A source's UTF-8 bytes become the same UTF-16 text the library makes of them, well-formed or
// not.
#include "engine/write/SourceBytes.h"

#include <QString>
#include <gtest/gtest.h>

#include <vector>

using namespace velmora;

TEST(SourceBytes, Utf8ReadsAsTheLibraryReadsIt) {
    const QByteArray cases[] = {
        "",
        "plain ascii",
        "Kund\xC3\xAB \xF0\x9F\x98\x80 Gr\xC3\xB6\xC3\x9F"
        "e \xE6\x9D\x8E", // 2-, 3- and 4-byte
        "\xEF\xBB\xBF"
        "bom first",        // the mark is dropped
        "x\xEF\xBB\xBF",    // a mark inside stays
        "\xC3",             // cut short at the end
        "a\xE2\x82",        // cut short in a 3-byte sequence
        "\xC0\xAF",         // overlong slash
        "\xED\xA0\x80",     // a surrogate half
        "\xF4\x90\x80\x80", // beyond U+10FFFF
        "\xFF\xFE",         // never UTF-8
        "ok \x80 stray continuation",
        "\xF0\x9F\x98", // emoji cut short
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        std::vector<char16_t> out(size_t(bytes.size()) + 1);
        const qsizetype n = Utf8ToUtf16(bytes.constData(), bytes.size(), out.data());
        EXPECT_EQ(QString(reinterpret_cast<const QChar *>(out.data()), n),
                  QString::fromUtf8(bytes));
    }
}
