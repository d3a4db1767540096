// The SQL Server logon form: server, port, authentication, user, password and database.
#pragma once

#include "DBLogonForm.h"

class QCheckBox;
class QLineEdit;

namespace velmora {

class TMsSqlDBLogonOption;

class TMsSqlLogonForm : public TDBLogonForm {
    Q_OBJECT
public:
    explicit TMsSqlLogonForm(QWidget *parent = nullptr);

protected:
    bool CheckLogonInput() override;
    void OptionToControls() override;
    void ControlsToOption() override;
    void DefaultsToControls() override;
    // "SELECT name AS DATABASENAME FROM master.dbo.sysdatabases".
    QStringList ListDatabases() override;

private:
    TMsSqlDBLogonOption *Option() const;
    // User name and password are for SQL Server authentication only.
    void UpdateAuthenticationControls();

    QLineEdit *m_edServer;
    QLineEdit *m_edtPort;
    QComboBox *m_cbbAuthentication;
    QLineEdit *m_edUsername;
    QLineEdit *m_edPassword;
    QCheckBox *m_chkSavePassword;
    QList<QWidget *> m_credentialWidgets;
};

} // namespace velmora
