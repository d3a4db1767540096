/*
 * Builds the SQL Server logon page: a group box of server, port, authentication, user, password
 * and database fields between the base form's recent row and button row. The base form drives the
 * logon through the overrides. OptionToControls and ControlsToOption copy between the fields and
 * the form's TMsSqlDBLogonOption, CheckLogonInput checks the fields, and ListDatabases fills the
 * database list from the connection. The authentication choice enables or disables the credential
 * fields, both on each change and after an option is loaded.
 */
#include "MsSqlLogonForm.h"

#include "db/mssql/MsSqlDBLogonOption.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <utility>

namespace velmora {

TMsSqlLogonForm::TMsSqlLogonForm(QWidget *parent) : TDBLogonForm(parent) {
    setObjectName(QStringLiteral("MsSqlLogonForm"));
    resize(394, 315);

    auto *box = new QGroupBox(this);
    box->setObjectName(QStringLiteral("gbServer"));
    auto *grid = new QGridLayout(box);
    // Puts caption and field on a new row at the grid's current row count, with the label as the
    // field's buddy. It returns the label so the credential labels can be greyed with their
    // fields.
    auto addRow = [grid, box](const QString &caption, QWidget *field) {
        const int row = grid->rowCount();
        auto *label = new QLabel(caption, box);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        return label;
    };

    m_edServer = new QLineEdit(QStringLiteral("127.0.0.1"), box);
    m_edServer->setObjectName(QStringLiteral("edServer"));
    m_edtPort = new QLineEdit(QStringLiteral("1433"), box);
    m_edtPort->setObjectName(QStringLiteral("edtPort"));
    m_cbbAuthentication = new QComboBox(box);
    m_cbbAuthentication->setObjectName(QStringLiteral("cbbAuthentication"));
    // Windows authentication is added first, so it is current until an option is loaded and the
    // credential fields start disabled.
    m_cbbAuthentication->addItems(
        {TMsSqlDBLogonOption::WindowsAuthentication, TMsSqlDBLogonOption::ServerAuthentication});
    m_edUsername = new QLineEdit(box);
    m_edUsername->setObjectName(QStringLiteral("edUsername"));
    m_edPassword = new QLineEdit(box);
    m_edPassword->setObjectName(QStringLiteral("edPassword"));
    m_edPassword->setEchoMode(QLineEdit::Password);
    m_chkSavePassword = new QCheckBox(QStringLiteral("Save Password"), box);
    m_chkSavePassword->setObjectName(QStringLiteral("chkSavePassword"));
    m_cbbDatabase = CreateDatabaseCombo(box);
    m_cbbDatabase->setEditText(QStringLiteral("master"));

    addRow(QStringLiteral("Server"), m_edServer);
    addRow(QStringLiteral("Port"), m_edtPort);
    addRow(QStringLiteral("Authentication"), m_cbbAuthentication);
    QLabel *userLabel = addRow(QStringLiteral("Username"), m_edUsername);
    QLabel *passwordLabel = addRow(QStringLiteral("Password"), m_edPassword);
    grid->addWidget(m_chkSavePassword, grid->rowCount(), 1);
    addRow(QStringLiteral("Database"), m_cbbDatabase);
    // The stretch row below the last field takes the spare height, which keeps the fields at the
    // top.
    grid->setRowStretch(grid->rowCount(), 1);
    grid->setColumnStretch(1, 1);
    // Labels are listed with their fields so they grey out together; Server, Port and Database
    // stay enabled under both kinds.
    m_credentialWidgets = {userLabel, m_edUsername, passwordLabel, m_edPassword, m_chkSavePassword};
    connect(m_cbbAuthentication, &QComboBox::currentIndexChanged, this,
            &TMsSqlLogonForm::UpdateAuthenticationControls);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(CreateRecentRow());
    layout->addWidget(box, 1);
    layout->addLayout(CreateButtonRow());
    BindCommonControls();
    UpdateAuthenticationControls();
}

TMsSqlDBLogonOption *TMsSqlLogonForm::Option() const {
    // Valid only when the base form's option is a TMsSqlDBLogonOption; the cast does not check.
    return static_cast<TMsSqlDBLogonOption *>(DBLogonOption());
}

void TMsSqlLogonForm::UpdateAuthenticationControls() {
    const bool server =
        m_cbbAuthentication->currentText() == TMsSqlDBLogonOption::ServerAuthentication;
    for (QWidget *w : std::as_const(m_credentialWidgets))
        w->setEnabled(server);
}

bool TMsSqlLogonForm::CheckLogonInput() {
    // Only the server is required, and whitespace alone counts as empty.
    if (!m_edServer->text().trimmed().isEmpty())
        return true;
    ShowInputMessage(QStringLiteral("Please input Server."), m_edServer);
    return false;
}

QStringList TMsSqlLogonForm::ListDatabases() {
    TUniQuery query(Connection());
    query.SetSQL(QStringLiteral("SELECT name AS DATABASENAME FROM master.dbo.sysdatabases"));
    query.Open();
    QStringList names;
    // The first column of each row, the database name, is appended until Eof.
    for (; !query.Eof(); query.Next())
        names.append(query.Field(0).AsString());
    return names;
}

void TMsSqlLogonForm::OptionToControls() {
    TMsSqlDBLogonOption *o = Option();
    m_edUsername->setText(o->UserName());
    m_edPassword->setText(o->Password());
    m_chkSavePassword->setChecked(o->SavePassword());
    m_edServer->setText(o->Server());
    bool numeric = false;
    o->Port().toInt(&numeric);
    // A port that is not a whole number, such as "" or "abc", is shown as 1433; "1500" is kept.
    m_edtPort->setText(numeric ? o->Port() : QStringLiteral("1433"));
    m_cbbDatabase->setEditText(o->Database());
    m_cbbAuthentication->setCurrentText(o->IsServerAuthentication()
                                            ? TMsSqlDBLogonOption::ServerAuthentication
                                            : TMsSqlDBLogonOption::WindowsAuthentication);
    // Called directly because currentIndexChanged does not fire when the loaded choice is already
    // the current one.
    UpdateAuthenticationControls();
}

void TMsSqlLogonForm::ControlsToOption() {
    TMsSqlDBLogonOption *o = Option();
    o->SetUserName(m_edUsername->text().trimmed());
    // Every text is stored trimmed, and the authentication is stored as the combo's shown text.
    o->SetPassword(m_edPassword->text().trimmed());
    o->SetSavePassword(m_chkSavePassword->isChecked());
    o->SetServer(m_edServer->text().trimmed());
    o->SetPort(m_edtPort->text().trimmed());
    o->SetDatabase(m_cbbDatabase->currentText().trimmed());
    o->SetAuthentication(m_cbbAuthentication->currentText());
}

void TMsSqlLogonForm::DefaultsToControls() {
    // Only the server is reset; the other fields keep their values.
    m_edServer->setText(QStringLiteral("localhost"));
}

} // namespace velmora
