/*
 * Builds the SQL editor widget the windows share: a QScintilla editor with a SQL lexer in a
 * monospace font of the given point size, with its text in UTF-8. The caller places the editor and
 * tunes margins, wrapping and read-only mode.
 */
#include "SqlEditor.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

namespace velmora {

QsciScintilla *NewSqlEditor(QWidget *parent, const QString &objectName, int pointSize) {
    auto *editor = new QsciScintilla(parent);
    editor->setObjectName(objectName);
    auto *lexer = new QsciLexerSQL(editor);
    QFont font(QStringLiteral("Courier New"), pointSize);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    lexer->setDefaultFont(font);
    lexer->setFont(font);
    editor->setLexer(lexer);
    editor->setUtf8(true);
    return editor;
}

} // namespace velmora
