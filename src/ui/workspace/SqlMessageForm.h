// The outcome of a statement the program ran for the user: a message (red for an error) above
// the statement in a read-only SQL editor.
#pragma once

#include <QDialog>

class QLabel;
class QsciScintilla;

namespace velmora {

class TSqlMessageForm : public QDialog {
    Q_OBJECT
public:
    explicit TSqlMessageForm(QWidget *parent = nullptr);

    void SetMessage(const QString &message, bool error);
    void SetSql(const QString &sql);
    QString Message() const;
    QString Sql() const;
    bool IsError() const { return m_error; }

private:
    QLabel *m_message;
    QsciScintilla *m_sql;
    bool m_error = false;
};

} // namespace velmora
