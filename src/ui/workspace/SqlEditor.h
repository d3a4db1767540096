// The SQL text editor the windows share: QScintilla with its SQL lexer in a fixed-pitch font.
#pragma once

#include <QString>

class QWidget;
class QsciScintilla;

namespace velmora {

QsciScintilla *NewSqlEditor(QWidget *parent, const QString &objectName, int pointSize);

} // namespace velmora
