/*
 * Holds the logon widgets and logic shared by the database logon forms. The form finds its
 * controls by object name, and any of them may be absent. It loads and saves profiles through a
 * TDBLogonOption, and it connects through the TDBLogon passed to SetLogon, with an optional SSH
 * tunnel. SetLogon must run before any connect, fetch or profile call, because those calls
 * dereference the logon's option and connections. The use mode decides which controls are visible,
 * what the status label says and whether a successful connect closes the dialog.
 */
#include "DBLogonForm.h"

#include "SSHHostKeyQuestion.h"
#include "base/Exception.h"
#include "base/log/Log.h"
#include "db/DBLogon.h"
#include "db/DBLogonOption.h"
#include "db/uni/UniConnection.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// Green text colour for the "Connected." and "Successful!" states.
const QColor ConnectedColor(0, 128, 0);

// Shows the busy cursor for one scope.
class TBusyCursor {
public:
    TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    // Because the cursor is restored in the destructor, it comes back even when ConnectDatabase
    // throws out of the busy scope.
    ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;
};

// Used on error paths, so that a second failure while logging off is only logged at debug level
// and the first error is the one reported.
void logoffQuietly(TDBLogon *logon) {
    try {
        logon->Logoff();
    } catch (const std::exception &e) {
        TLog::GlobalLogger()->debug(QStringLiteral("Logoff: ") + exceptionMessage(e));
    }
}

} // namespace

void TDropDownComboBox::showPopup() {
    // The signal is emitted before the popup opens, so FetchDatabases can refill the list and the
    // popup shows the new items.
    emit dropDown();
    QComboBox::showPopup();
}

TDBLogonForm::TDBLogonForm(QWidget *parent) : QDialog(parent) {}

QLayout *TDBLogonForm::CreateRecentRow() {
    // Label above the combo: the profile names (user@server:port:database) need the width.
    auto *row = new QVBoxLayout;
    row->setSpacing(2);
    auto *label = new QLabel(QStringLiteral("Recent Databases"), this);
    auto *combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("cbbRecentDatabases"));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
    label->setBuddy(combo);
    row->addWidget(label);
    row->addWidget(combo);
    return row;
}

QLayout *TDBLogonForm::CreateButtonRow() {
    auto *row = new QHBoxLayout;
    auto *status = new QLabel(QStringLiteral("Not Connected"), this);
    status->setObjectName(QStringLiteral("lblConnect"));
    auto *connectButton = new QPushButton(QStringLiteral("Connect"), this);
    connectButton->setObjectName(QStringLiteral("btnConnect"));
    auto *help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("btnHelp"));
    help->setAutoDefault(false);
    row->addWidget(status, 1);
    row->addWidget(connectButton);
    row->addWidget(help);
    return row;
}

TDropDownComboBox *TDBLogonForm::CreateDatabaseCombo(QWidget *parent) {
    auto *combo = new TDropDownComboBox(parent);
    combo->setObjectName(QStringLiteral("cbbDatabase"));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

// These names must match the object names set in CreateRecentRow, CreateButtonRow and
// CreateDatabaseCombo. A missing control stays null and is skipped here and everywhere else.
void TDBLogonForm::BindCommonControls() {
    m_lblConnect = findChild<QLabel *>(QStringLiteral("lblConnect"));
    m_btnConnect = findChild<QPushButton *>(QStringLiteral("btnConnect"));
    m_btnHelp = findChild<QPushButton *>(QStringLiteral("btnHelp"));
    m_cbbRecentDatabases = findChild<QComboBox *>(QStringLiteral("cbbRecentDatabases"));
    m_cbbDatabase = findChild<TDropDownComboBox *>(QStringLiteral("cbbDatabase"));
    if (m_btnConnect) {
        // The natural width of the "Connect" caption is saved here for the minimum width that
        // SetFormUseMode sets in config mode.
        m_connectButtonWidth = m_btnConnect->sizeHint().width();
        connect(m_btnConnect, &QPushButton::clicked, this, &TDBLogonForm::OnConnectClicked);
    }
    if (m_btnHelp)
        connect(m_btnHelp, &QPushButton::clicked, this, &TDBLogonForm::ShowHelp);
    if (m_cbbRecentDatabases)
        connect(m_cbbRecentDatabases, &QComboBox::activated, this, &TDBLogonForm::OnRecentChosen);
    if (m_cbbDatabase)
        connect(m_cbbDatabase, &TDropDownComboBox::dropDown, this, &TDBLogonForm::FetchDatabases);
    // The mode is applied again now that the controls are bound, because an earlier call found no
    // controls to change.
    SetFormUseMode(m_useMode);
}

TUniConnection *TDBLogonForm::Connection() const {
    return m_logon ? m_logon->Connection() : nullptr;
}

TSSHConnection *TDBLogonForm::SSHConnection() const {
    return m_logon ? m_logon->SSHConnection() : nullptr;
}

TDBLogonOption *TDBLogonForm::DBLogonOption() const {
    return m_logon ? m_logon->LogonOption() : nullptr;
}

QString TDBLogonForm::ProviderName() const {
    return Connection() ? Connection()->ProviderName() : QString();
}

void TDBLogonForm::SetLogon(TDBLogon *logon, const QString &role) {
    m_logon = logon;
    m_role = role;
    // A new logon invalidates any database list fetched for the old one, so the next drop-down
    // fetches again.
    m_databasesListed = false;
    InstallSSHHostKeyQuestion(logon->SSHConnection(), this);
    InitForm();
}

void TDBLogonForm::SetFormUseMode(TFormUseMode mode) {
    m_useMode = mode;
    if (m_btnConnect) {
        m_btnConnect->setVisible(mode != fumSwitchLogon);
        if (mode == fumConfig) {
            m_btnConnect->setText(QStringLiteral("Test Connection"));
            // For example, a saved width of 80 and a hint of 110 for "Test Connection" give a
            // minimum width of 126.
            m_btnConnect->setMinimumWidth(
                std::max(m_connectButtonWidth, m_btnConnect->sizeHint().width()) + 16);
        } else {
            m_btnConnect->setText(QStringLiteral("Connect"));
            m_btnConnect->setMinimumWidth(0);
        }
        // Standalone, Enter connects; embedded, the surrounding dialog owns the default button.
        m_btnConnect->setDefault(mode == fumConfig || mode == fumSingleLogon);
        m_btnConnect->setAutoDefault(mode == fumConfig || mode == fumSingleLogon);
    }
    if (m_btnHelp)
        m_btnHelp->setVisible(mode != fumSwitchLogon);
    if (m_lblConnect)
        m_lblConnect->setVisible(mode != fumSwitchLogon);
    if (mode == fumSingleLogon)
        setWindowTitle(QStringLiteral("Logon - Velmora"));
    ShowConnectionState();
}

void TDBLogonForm::SetStatus(const QString &text, const QColor &color) {
    if (!m_lblConnect)
        return;
    QPalette p = m_lblConnect->palette();
    p.setColor(QPalette::WindowText, color);
    m_lblConnect->setPalette(p);
    m_lblConnect->setText(text);
}

void TDBLogonForm::ShowConnectionState() {
    const QColor normal = palette().color(QPalette::WindowText);
    // In config and switch modes the label is cleared instead of showing the connection state. In
    // switch mode the label is hidden anyway.
    if (m_useMode == fumConfig || m_useMode == fumSwitchLogon) {
        SetStatus(QString(), normal);
        return;
    }
    if (Connection() && Connection()->Connected())
        SetStatus(QStringLiteral("Connected."), ConnectedColor);
    else
        SetStatus(QStringLiteral("Not Connected."), normal);
}

void TDBLogonForm::FillRecentList(const QString &select) {
    if (!m_cbbRecentDatabases)
        return;
    // Signals are blocked so that clearing and reselecting does not report index changes to
    // listeners. If select is not in the list, findText gives -1 and nothing is selected.
    const QSignalBlocker blocker(m_cbbRecentDatabases);
    m_cbbRecentDatabases->clear();
    m_cbbRecentDatabases->addItems(DBLogonOption()->ProfileNames());
    m_cbbRecentDatabases->setCurrentIndex(m_cbbRecentDatabases->findText(select));
}

void TDBLogonForm::InitForm() {
    TDBLogonOption *option = DBLogonOption();
    const QStringList profiles = option->ProfileNames();
    if (profiles.isEmpty()) {
        FillRecentList(QString());
        DefaultsToControls();
    } else {
        const QString last = option->LastProfile(m_role);
        // The role's last profile is used if it still exists. Otherwise the first profile is
        // loaded.
        const QString chosen = profiles.contains(last) ? last : profiles.first();
        FillRecentList(chosen);
        option->LoadFromRegistry(chosen);
        OptionToControls();
    }
    ShowConnectionState();
}

void TDBLogonForm::OnRecentChosen(int index) {
    // An index of -1 (no item) or having no logon leaves the controls as they are.
    if (index < 0 || !m_logon)
        return;
    DBLogonOption()->LoadFromRegistry(m_cbbRecentDatabases->itemText(index));
    OptionToControls();
}

void TDBLogonForm::OpenConnection(bool) {
    TUniConnection *connection = Connection();
    if (DBLogonOption()->UseSSH()) {
        TSSHConnection *tunnel = SSHConnection();
        tunnel->SetDestPort(connection->Port());
        tunnel->Open();
        connection->SetServer(QStringLiteral("127.0.0.1"));
        connection->SetPort(tunnel->LocalPort());
    }
    connection->Connect();
}

bool TDBLogonForm::ConnectDatabase() {
    if (!CheckLogonInput())
        return false;
    SetStatus(QStringLiteral("Connecting ..."), palette().color(QPalette::WindowText));
    // The repaint draws "Connecting ..." right away, because the connect that follows blocks the
    // event loop.
    if (m_lblConnect)
        m_lblConnect->repaint();
    {
        TBusyCursor busy;
        BeforeConnect();
        TDBLogonOption *option = DBLogonOption();
        TUniConnection *connection = Connection();
        try {
            // Logging off first means each attempt starts from closed connections, with settings
            // applied fresh from the controls.
            m_logon->Logoff();
            ControlsToOption();
            option->ApplyToConnections(*connection, *SSHConnection());
            OpenConnection(true);
            if (connection->Connected())
                option->AfterConnect(*connection);
        } catch (const std::exception &e) {
            // A tunnel that opened for a connection that did not must not stay open.
            logoffQuietly(m_logon);
            SetStatus(QStringLiteral("Cannot Connect."), Qt::red);
            // The failure is rethrown with the provider hint appended, and OnConnectClicked
            // reports it.
            throw EVelmora(exceptionMessage(e) + ErrorHint());
        }
        if (!connection->Connected()) {
            SetStatus(QStringLiteral("Cannot Connect."), Qt::red);
            return false;
        }
        // The profile is saved for this role only after a successful connect, and the recent list
        // is rebuilt with the new profile selected.
        m_logon->RememberLogon(m_role);
        FillRecentList(m_logon->GetConnectionDescription());
    }
    SetStatus(m_useMode == fumConfig ? QStringLiteral("Successful!") : QStringLiteral("Connected."),
              ConnectedColor);
    // Only the standalone logon dialog closes on success. In the other modes the form stays open.
    if (m_useMode == fumSingleLogon)
        accept();
    return true;
}

void TDBLogonForm::OnConnectClicked() {
    try {
        ConnectDatabase();
    } catch (const std::exception &e) {
        // Errors thrown by ConnectDatabase end here: they are logged and shown, and never passed
        // on.
        const QString message = exceptionMessage(e);
        TLog::GlobalLogger()->error(message);
        QMessageBox::critical(this, QStringLiteral("Error"), message);
    }
}

void TDBLogonForm::FetchDatabases() {
    if (!m_cbbDatabase || !m_logon)
        return;
    const QString text = m_cbbDatabase->currentText();
    // The list is not fetched again when the last fetch was for the same typed text.
    if (m_databasesListed && text == m_listedText)
        return;
    if (!CheckLogonInput())
        return;
    QStringList names;
    {
        TBusyCursor busy;
        TUniConnection *connection = Connection();
        try {
            m_logon->Logoff();
            ControlsToOption();
            DBLogonOption()->ApplyToConnections(*connection, *SSHConnection());
            // The database is cleared so the connection opens at server level, which can list
            // every database whatever the typed name.
            connection->SetDatabase(QString());
            OpenConnection(false);
            names = ListDatabases();
        } catch (const std::exception &e) {
            logoffQuietly(m_logon);
            ShowConnectionState();
            QMessageBox::critical(this, QStringLiteral("Error"), exceptionMessage(e));
            return;
        }
        // The connection used for listing is always closed again, so fetching never leaves the
        // form connected.
        logoffQuietly(m_logon);
    }
    ShowConnectionState();
    m_cbbDatabase->clear();
    m_cbbDatabase->addItems(names);
    // Typed "sales" found in the list is selected. If it is not found, the first name is chosen.
    // If the list is empty, the typed text is restored.
    const int index = m_cbbDatabase->findText(text);
    if (index >= 0)
        m_cbbDatabase->setCurrentIndex(index);
    else if (!names.isEmpty())
        m_cbbDatabase->setCurrentIndex(0);
    else
        m_cbbDatabase->setEditText(text);
    m_databasesListed = true;
    // The text actually shown is recorded, so the next drop-down is skipped unless the user edits
    // it.
    m_listedText = m_cbbDatabase->currentText();
}

QString TDBLogonForm::HelpFileName() const {
    QString provider = ProviderName().toLower();
    // Provider names are lower-cased, and "sql server" maps to "mssql", giving a path such as
    // <appdir>/help/logon/mssql_logon.html.
    if (provider == QLatin1String("sql server"))
        provider = QStringLiteral("mssql");
    return QCoreApplication::applicationDirPath() + QStringLiteral("/help/logon/") + provider +
           QStringLiteral("_logon.html");
}

void TDBLogonForm::ShowHelp() {
    // A help file that fails to open is only logged, and the user sees nothing.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(HelpFileName())))
        TLog::GlobalLogger()->debug(QStringLiteral("Cannot open help ") + HelpFileName());
}

void TDBLogonForm::ShowInputMessage(const QString &text, QWidget *focus) {
    QMessageBox::information(this, QStringLiteral("Velmora"), text);
    if (focus)
        focus->setFocus();
}

void TDBLogonForm::keyPressEvent(QKeyEvent *event) {
    // Embedded in another dialog, Escape and Enter belong to that dialog.
    if (!isWindow()) {
        // QWidget's handler ignores the key, so it travels up to the parent dialog instead of
        // QDialog closing or accepting this form.
        QWidget::keyPressEvent(event);
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace velmora
