/*
 * Builds the MySQL logon form as two tabs: the server, port, credentials, database and Unicode
 * choice on the first, and the SSH tunnel fields with their own on/off box on the second. The base
 * form calls the overrides. OptionToControls and ControlsToOption copy between the fields and the
 * form's TMysqlDBLogonOption, including its SSH part. CheckLogonInput checks the tunnel fields
 * only when SSH is on, and OpenConnection picks a database after connecting when none was named.
 * Local helpers create named edits, check boxes and grid rows.
 */
#include "MysqlLogonForm.h"

#include "db/DBDictionary.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/mysql/MysqlDBLogonOption.h"
#include "db/uni/UniConnection.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Creates an edit with the given object name; masked hides the typed text as a password.
QLineEdit *lineEdit(QWidget *parent, const char *name, bool masked = false) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption) {
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// The label goes on a new row at the grid's row count, parented like the field and set as its
// buddy.
void addRow(QGridLayout *grid, const QString &caption, QWidget *field) {
    const int row = grid->rowCount();
    auto *label = new QLabel(caption, field->parentWidget());
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
}

// The test ignores case, so "MySQL" or "Information_Schema" count as system databases; any other
// name, "sys" included, does not.
bool isSystemDatabase(const QString &name) {
    const QString n = name.toLower();
    return n == QLatin1String("information_schema") || n == QLatin1String("performance_schema") ||
           n == QLatin1String("mysql");
}

} // namespace

TMysqlLogonForm::TMysqlLogonForm(QWidget *parent) : TDBLogonForm(parent) {
    setObjectName(QStringLiteral("MysqlLogonForm"));
    resize(394, 373);

    // The page order is MySQL, then SSH; CheckLogonInput brings m_tsSSH forward to show a missing
    // tunnel field.
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pgcLogon"));

    auto *tsMySQL = new QWidget(m_pages);
    tsMySQL->setObjectName(QStringLiteral("tsMySQL"));
    auto *grid = new QGridLayout(tsMySQL);
    m_edServer = lineEdit(tsMySQL, "edServer");
    m_edServer->setText(QStringLiteral("localhost"));
    m_edPort = lineEdit(tsMySQL, "edPort");
    m_edPort->setText(QStringLiteral("3306"));
    m_edUsername = lineEdit(tsMySQL, "edUsername");
    m_edPassword = lineEdit(tsMySQL, "edPassword", true);
    m_chkSavePassword = checkBox(tsMySQL, "chkSavePassword", QStringLiteral("Save Password"));
    m_cbbDatabase = CreateDatabaseCombo(tsMySQL);
    m_chkUseUnicode = checkBox(tsMySQL, "chkUseUnicode", QStringLiteral("Use Unicode"));
    m_chkUseUnicode->setChecked(true);
    addRow(grid, QStringLiteral("MySQL Host Address"), m_edServer);
    addRow(grid, QStringLiteral("Port"), m_edPort);
    addRow(grid, QStringLiteral("Username"), m_edUsername);
    addRow(grid, QStringLiteral("Password"), m_edPassword);
    grid->addWidget(m_chkSavePassword, grid->rowCount(), 1);
    addRow(grid, QStringLiteral("Database"), m_cbbDatabase);
    grid->addWidget(m_chkUseUnicode, grid->rowCount(), 1);
    grid->setRowStretch(grid->rowCount(), 1);
    grid->setColumnStretch(1, 1);
    m_pages->addTab(tsMySQL, QStringLiteral("MySQL"));

    m_tsSSH = new QWidget(m_pages);
    m_tsSSH->setObjectName(QStringLiteral("tsSSH"));
    auto *sshGrid = new QGridLayout(m_tsSSH);
    m_chkUseSSH = checkBox(m_tsSSH, "chkUseSSH", QStringLiteral("Use SSH Tunneling"));
    m_edSSHHost = lineEdit(m_tsSSH, "edSSHHost");
    m_seSSHPort = new QSpinBox(m_tsSSH);
    m_seSSHPort->setObjectName(QStringLiteral("seSSHPort"));
    // The spin box covers every TCP port number, with 22 as the initial value.
    m_seSSHPort->setRange(0, 65535);
    m_seSSHPort->setValue(22);
    m_edSSHUserName = lineEdit(m_tsSSH, "edSSHUserName");
    m_edSSHPassword = lineEdit(m_tsSSH, "edSSHPassword", true);
    m_chkSSHSavePassword = checkBox(m_tsSSH, "chkSSHSavePassword", QStringLiteral("Save Password"));
    sshGrid->addWidget(m_chkUseSSH, 0, 0, 1, 2);
    addRow(sshGrid, QStringLiteral("SSH Host Address"), m_edSSHHost);
    addRow(sshGrid, QStringLiteral("SSH Port"), m_seSSHPort);
    addRow(sshGrid, QStringLiteral("User name"), m_edSSHUserName);
    addRow(sshGrid, QStringLiteral("Password"), m_edSSHPassword);
    sshGrid->addWidget(m_chkSSHSavePassword, sshGrid->rowCount(), 1);
    sshGrid->setRowStretch(sshGrid->rowCount(), 1);
    sshGrid->setColumnStretch(1, 1);
    m_pages->addTab(m_tsSSH, QStringLiteral("SSH"));
    // clicked fires only on user clicks, not on setChecked, so OptionToControls and the
    // constructor refresh the SSH fields themselves.
    connect(m_chkUseSSH, &QCheckBox::clicked, this, &TMysqlLogonForm::UpdateSSHControls);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(CreateRecentRow());
    layout->addWidget(m_pages, 1);
    layout->addLayout(CreateButtonRow());
    BindCommonControls();
    // The SSH box starts unchecked, so the tunnel fields start disabled.
    UpdateSSHControls();
}

TMysqlDBLogonOption *TMysqlLogonForm::Option() const {
    // Valid only when the base form's option is a TMysqlDBLogonOption; the cast does not check.
    return static_cast<TMysqlDBLogonOption *>(DBLogonOption());
}

void TMysqlLogonForm::UpdateSSHControls() {
    const bool on = m_chkUseSSH->isChecked();
    // Host, port, user and password follow the box; the SSH save-password box is not in this list
    // and stays enabled.
    for (QWidget *w :
         {static_cast<QWidget *>(m_edSSHHost), static_cast<QWidget *>(m_seSSHPort),
          static_cast<QWidget *>(m_edSSHUserName), static_cast<QWidget *>(m_edSSHPassword)})
        w->setEnabled(on);
}

bool TMysqlLogonForm::CheckLogonInput() {
    // Without SSH every input passes, the server included.
    if (!m_chkUseSSH->isChecked())
        return true;
    const struct {
        QLineEdit *edit;
        const char *message;
    } checks[] = {
        {m_edSSHHost, "Please input SSH Host Address."},
        {m_edSSHUserName, "Please input SSH Username."},
        {m_edSSHPassword, "Please input SSH Password."},
    };
    // The fields are checked in the order host, user, password, and a field of spaces alone counts
    // as blank. The first blank one brings the SSH tab forward and gets the message; for example,
    // a set host and a blank user give "Please input SSH Username."
    for (const auto &check : checks) {
        if (check.edit->text().trimmed().isEmpty()) {
            m_pages->setCurrentWidget(m_tsSSH);
            ShowInputMessage(QLatin1String(check.message), check.edit);
            return false;
        }
    }
    return true;
}

void TMysqlLogonForm::OpenConnection(bool pickDatabase) {
    // The base connection is opened first. A database is picked only when asked for, when the
    // connection is up, and when it has no database name.
    TDBLogonForm::OpenConnection(pickDatabase);
    TUniConnection *connection = Connection();
    if (!pickDatabase || !connection->Connected() || !connection->Database().isEmpty())
        return;
    const QStringList names = ListDatabases();
    if (names.isEmpty())
        return;
    // The first listed name is the fallback. For information_schema, mysql, shop the choice is
    // shop; for information_schema and mysql alone it is information_schema.
    QString chosen = names.first();
    for (const QString &name : names) {
        if (!isSystemDatabase(name)) {
            chosen = name;
            break;
        }
    }
    // The choice goes to the logon, the option and the combo so that all three name the same
    // database.
    Logon()->SetDatabase(chosen);
    Option()->SetDatabase(chosen);
    m_cbbDatabase->setEditText(chosen);
}

QStringList TMysqlLogonForm::ListDatabases() {
    // The dictionary's schemas of the current connection serve as the database list.
    return TDBObjectFactory::CreateDictionary(Connection())->GetSchemas();
}

void TMysqlLogonForm::OptionToControls() {
    TMysqlDBLogonOption *o = Option();
    m_edUsername->setText(o->UserName());
    m_edPassword->setText(o->Password());
    m_chkSavePassword->setChecked(o->SavePassword());
    m_edServer->setText(o->Server());
    m_cbbDatabase->setEditText(o->Database());
    m_edPort->setText(o->Port());
    m_chkUseUnicode->setChecked(o->UseUnicodeFlag());
    m_chkUseSSH->setChecked(o->UseSSH());
    const TSSHConnectionOption &ssh = o->SSHOption();
    m_edSSHHost->setText(ssh.Host);
    m_seSSHPort->setValue(ssh.Port);
    m_edSSHUserName->setText(ssh.UserName);
    m_edSSHPassword->setText(ssh.Password);
    m_chkSSHSavePassword->setChecked(ssh.SavePassword);
    UpdateSSHControls();
}

void TMysqlLogonForm::ControlsToOption() {
    TMysqlDBLogonOption *o = Option();
    o->SetUserName(m_edUsername->text().trimmed());
    o->SetPassword(m_edPassword->text().trimmed());
    o->SetSavePassword(m_chkSavePassword->isChecked());
    o->SetServer(m_edServer->text().trimmed());
    o->SetDatabase(m_cbbDatabase->currentText().trimmed());
    o->SetPort(m_edPort->text().trimmed());
    // The Unicode choice is stored as the string "True" or "False", not as a flag.
    o->SetUseUnicode(m_chkUseUnicode->isChecked() ? QStringLiteral("True")
                                                  : QStringLiteral("False"));
    o->SetUseSSH(m_chkUseSSH->isChecked());
    // The SSH part is changed in place through the reference the option returns.
    TSSHConnectionOption &ssh = o->SSHOption();
    ssh.Host = m_edSSHHost->text().trimmed();
    ssh.Port = m_seSSHPort->value();
    ssh.UserName = m_edSSHUserName->text().trimmed();
    ssh.Password = m_edSSHPassword->text().trimmed();
    ssh.SavePassword = m_chkSSHSavePassword->isChecked();
}

void TMysqlLogonForm::DefaultsToControls() {
    // Resets the first tab to root at localhost:3306 with no password or database and Unicode on;
    // the SSH tab is left as it is.
    m_edUsername->setText(QStringLiteral("root"));
    m_edPassword->clear();
    m_edServer->setText(QStringLiteral("localhost"));
    m_cbbDatabase->setEditText(QString());
    m_edPort->setText(QStringLiteral("3306"));
    m_chkUseUnicode->setChecked(true);
}

} // namespace velmora
