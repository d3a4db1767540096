// The MySQL logon form: server, port, user, password, database and Unicode on one tab, the SSH
// tunnel on the other.
#pragma once

#include "DBLogonForm.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace velmora {

class TMysqlDBLogonOption;

class TMysqlLogonForm : public TDBLogonForm {
    Q_OBJECT
public:
    explicit TMysqlLogonForm(QWidget *parent = nullptr);

protected:
    // Without SSH nothing is checked here; with SSH its host, user and password are required.
    bool CheckLogonInput() override;
    // With a connection but no database name, the first database that is not a system one
    // becomes the connection's (the first listed when all are).
    void OpenConnection(bool pickDatabase) override;
    void OptionToControls() override;
    void ControlsToOption() override;
    void DefaultsToControls() override;
    QStringList ListDatabases() override;

private:
    TMysqlDBLogonOption *Option() const;
    void UpdateSSHControls();

    QTabWidget *m_pages;
    QWidget *m_tsSSH;
    QLineEdit *m_edServer;
    QLineEdit *m_edPort;
    QLineEdit *m_edUsername;
    QLineEdit *m_edPassword;
    QCheckBox *m_chkSavePassword;
    QCheckBox *m_chkUseUnicode;
    QCheckBox *m_chkUseSSH;
    QLineEdit *m_edSSHHost;
    QSpinBox *m_seSSHPort;
    QLineEdit *m_edSSHUserName;
    QLineEdit *m_edSSHPassword;
    QCheckBox *m_chkSSHSavePassword;
};

} // namespace velmora
