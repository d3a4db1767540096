/*
 * Checks the reversible password scrambling used for stored logon passwords. It covers fixed
 * outputs for known inputs, round trips, tolerance of uppercase hex and trailing partial blocks,
 * and refusal of input that cannot round-trip. It also checks that the passphrase can be changed
 * and restored.
 */
#include "db/PasswordScrambler.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {
// Returns the EVelmora message, or a marker when nothing is thrown.
QString messageOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const EVelmora &e) {
        return e.message();
    }
    return QStringLiteral("<no exception>");
}
} // namespace

// Vectors computed outside the program (MD5 key derivation + DES-ECB with openssl).
TEST(PasswordScrambler, KnownVectorsAndBlockLengths) {
    // Eight characters give 16 hex digits and nine give 32, so a full block gets no extra padding
    // block. The nine-character output begins with the eight-character one, so blocks are
    // scrambled independently.
    EXPECT_EQ(EncryptPassword("password"), "11fd1f6244327614");
    EXPECT_EQ(EncryptPassword("password1"), "11db1e2a3f646abf0c8675302c8149c2");
    EXPECT_EQ(EncryptPassword(""), "");
    // Uppercase hex is accepted when decoding.
    EXPECT_EQ(DecryptPassword("110B0B42E8AA759B0C942789678A7114"), "password1");
}

TEST(PasswordScrambler, RoundTripsAndTolerance) {
    for (const QString &p : {QStringLiteral("a"), QStringLiteral("12345678"),
                             QStringLiteral("with 'quote' \\ and é"), QString(40, u'x')})
        EXPECT_EQ(DecryptPassword(EncryptPassword(p)), p) << p.toStdString();
    // A trailing partial block (and an odd digit) is dropped.
    EXPECT_EQ(DecryptPassword("112fe57d2aee73d09867"), "password");
    // Empty input decodes to empty.
    EXPECT_EQ(DecryptPassword(""), "");
}

TEST(PasswordScrambler, RefusesWhatCannotRoundTrip) {
    // Input whose last character is NUL is refused.
    EXPECT_EQ(messageOf([] { EncryptPassword(QStringLiteral("ab") + QChar(0)); }),
              "Error: the last char is NULL char.");
    EXPECT_EQ(messageOf([] { DecryptPassword("11afzz"); }), "Error: not a Hex String");
    // A character beyond one byte would silently come back as another one.
    EXPECT_NE(messageOf([] { EncryptPassword(QStringLiteral("pass\u0142")); }), "<no exception>");
}

TEST(PasswordScrambler, PassphraseIsASetting) {
    // The current passphrase is saved and restored at the end, so later tests see the default
    // again.
    const QString fixed = ScramblePassphrase();
    SetScramblePassphrase("other");
    const QString other = EncryptPassword("password");
    EXPECT_NE(other, "11fd1f6244327614");
    // A different passphrase changes the output but still round-trips.
    EXPECT_EQ(DecryptPassword(other), "password");
    SetScramblePassphrase(fixed);
}
