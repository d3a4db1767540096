// The logon form of one side: fills the side's logon option from the controls, opens the
// connection (through the SSH tunnel when asked), lists databases on demand and keeps the
// recent logons. One subclass per database type, created by qualified name
// ("UMysqlLogonForm.TMysqlLogonForm").
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QStringList>

class QLabel;
class QLayout;
class QPushButton;

namespace velmora {

class TDBLogon;
class TDBLogonOption;
class TSSHConnection;
class TUniConnection;

enum TFormUseMode { fumConfig, fumSingleLogon, fumMultiLogon, fumSwitchLogon };

// An editable drop-down that announces its list is about to open, so the list can be fetched
// first.
class TDropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
signals:
    void dropDown();
};

class TDBLogonForm : public QDialog {
    Q_OBJECT
public:
    explicit TDBLogonForm(QWidget *parent = nullptr);

    // The side this form logs on to; runs InitForm. role is "Source", "Dest" or empty: the
    // name under which this side's last used profile is remembered. Also makes the side's
    // tunnel ask the user about an unknown SSH host key.
    void SetLogon(TDBLogon *logon, const QString &role = QString());
    TDBLogon *Logon() const { return m_logon; }
    TUniConnection *Connection() const;
    TSSHConnection *SSHConnection() const;
    TDBLogonOption *DBLogonOption() const;

    TFormUseMode FormUseMode() const { return m_useMode; }
    void SetFormUseMode(TFormUseMode mode);

    // The Connect button without the error box: input checks, connect, remember the logon.
    // False when an input check failed. A failed connect shows "Cannot Connect." and throws
    // the connection error followed by ErrorHint.
    bool ConnectDatabase();
    // Lists the server's databases into the database field, unless the text is the one of the
    // last listing. A failure shows an error box and leaves the list as it was.
    void FetchDatabases();
    // "Connected." or "Not Connected." from the connection's state (logon modes only).
    void ShowConnectionState();

    // <exe folder>/help/logon/<provider>_logon.html ("mssql" for SQL Server).
    QString HelpFileName() const;
    void ShowHelp();
    // The provider name of the side's connection ("MySQL", "SQL Server").
    QString ProviderName() const;

protected:
    virtual void InitForm();
    // Opens the tunnel when the option asks for it, then the connection. pickDatabase: a
    // dialect may choose a database when none is given (not while listing them).
    virtual void OpenConnection(bool pickDatabase);
    virtual bool CheckLogonInput() { return true; }
    virtual void BeforeConnect() {}
    virtual QString ErrorHint() const { return QString(); }
    virtual void OptionToControls() = 0;
    virtual void ControlsToOption() = 0;
    // The controls of a first logon, when there are no recent logons.
    virtual void DefaultsToControls() = 0;
    // The databases of the open connection.
    virtual QStringList ListDatabases() = 0;

    // The rows every form has: "Recent Databases" with its combo, and the status label with
    // the Connect and Help buttons.
    QLayout *CreateRecentRow();
    QLayout *CreateButtonRow();
    // The editable database drop-down.
    TDropDownComboBox *CreateDatabaseCombo(QWidget *parent);
    // Subclasses call this after building their controls: wires the common ones found by
    // name (lblConnect, btnConnect, btnHelp, cbbRecentDatabases, cbbDatabase).
    void BindCommonControls();
    // A plain message box; the input checks use it.
    void ShowInputMessage(const QString &text, QWidget *focus);
    void SetStatus(const QString &text, const QColor &color);

    void keyPressEvent(QKeyEvent *event) override;

    QLabel *m_lblConnect = nullptr;
    QPushButton *m_btnConnect = nullptr;
    QPushButton *m_btnHelp = nullptr;
    QComboBox *m_cbbRecentDatabases = nullptr;
    TDropDownComboBox *m_cbbDatabase = nullptr;

private:
    void OnConnectClicked();
    void OnRecentChosen(int index);
    void FillRecentList(const QString &select);

    TDBLogon *m_logon = nullptr;
    QString m_role;
    TFormUseMode m_useMode = fumSingleLogon;
    int m_connectButtonWidth = 0;
    bool m_databasesListed = false;
    QString m_listedText;
};

} // namespace velmora
