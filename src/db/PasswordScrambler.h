// Reversible scrambling of stored passwords (MD5-derived DES key, ECB, hex text). This is
// obfuscation with a key built into the program, not encryption: anyone with the program can
// read the passwords back.
#pragma once

#include <QString>

namespace velmora {

// The passphrase the key is derived from; the program's fixed one unless changed (tests and
// installations that want their own). Every stored password uses the same passphrase.
QString ScramblePassphrase();
void SetScramblePassphrase(const QString &passphrase);

// Throws EVelmora "Error: the last char is NULL char." for a text ending in NUL.
QString EncryptPassword(const QString &plain);
// Throws EVelmora "Error: not a Hex String" for non-hex text.
QString DecryptPassword(const QString &hex);

} // namespace velmora
