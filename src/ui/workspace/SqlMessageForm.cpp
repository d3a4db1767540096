/*
 * A dialog showing a message label over a read-only SQL editor, with a single Close button that
 * rejects it. The caller fills it with SetMessage and SetSql before showing it; SetMessage also
 * records whether the message is an error.
 */
#include "SqlMessageForm.h"
#include "SqlEditor.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace velmora {

TSqlMessageForm::TSqlMessageForm(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SqlMessageForm"));
    setWindowTitle(QStringLiteral("Sql Message"));
    resize(511, 331);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("txtMessage"));
    m_message->setWordWrap(true);
    // The message can be selected with the mouse and copied, though not edited.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_sql = NewSqlEditor(this, QStringLiteral("edtSql"), 10);
    m_sql->setReadOnly(true);
    m_sql->setWrapMode(QsciScintilla::WrapWord);

    auto *buttons = new QDialogButtonBox(this);
    // Close has the reject role, so the button, Escape and the window's close control all end the
    // dialog the same way.
    QPushButton *close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addWidget(m_sql, 1);
    layout->addWidget(buttons);
}

void TSqlMessageForm::SetMessage(const QString &message, bool error) {
    m_error = error;
    m_message->setText(message);
    // Errors are shown in red, other messages in black, and IsError reports the same flag.
    m_message->setStyleSheet(error ? QStringLiteral("color: red") : QStringLiteral("color: black"));
}

void TSqlMessageForm::SetSql(const QString &sql) {
    // Read-only is lifted only while the new text is set and restored straight after, so the user
    // still cannot edit the statement.
    m_sql->setReadOnly(false);
    m_sql->setText(sql);
    m_sql->setReadOnly(true);
}

QString TSqlMessageForm::Message() const {
    return m_message->text();
}

QString TSqlMessageForm::Sql() const {
    return m_sql->text();
}

} // namespace velmora
