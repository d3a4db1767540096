// The logon dialogs against the test servers: the two-side logon, input checks, the database
// drop-down, Windows authentication, help, and the SSH host-key question through the test sshd.
#include "../db/ssh/PortLock.h"
#include "GuiTestSupport.h"
#include "TestDatabases.h"
#include "base/log/Log.h"
#include "base/settings/Registry.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/mssql/MsSqlDBClassInit.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "db/mysql/MysqlDBLogonOption.h"
#include "db/uni/UniConnection.h"
#include "ui/workspace/MsSqlLogonForm.h"
#include "ui/workspace/MysqlLogonForm.h"
#include "ui/workspace/TessaroLogonForm.h"
#include "ui/workspace/WorkspaceClassInit.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

const QString WrongPassword = QStringLiteral("Wr0ng-Secret-7731");

// Looks up a descendant by object name and type. A miss is recorded as a non-fatal failure naming
// the object, and nullptr is still returned, so callers that use the result directly stop at that
// first use.
template <class W> W *child(QWidget *root, const char *name) {
    W *w = root->findChild<W *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Line edits are searched first, so a name shared by an edit and a combo resolves to the edit. An
// editable combo takes the text as its edit text. A fixed combo selects the matching item, and a
// text it lacks gives findText -1, which clears the selection.
void setText(QWidget *root, const char *name, const QString &text) {
    if (auto *edit = root->findChild<QLineEdit *>(QLatin1String(name)))
        edit->setText(text);
    else if (auto *combo = root->findChild<QComboBox *>(QLatin1String(name)))
        combo->isEditable() ? combo->setEditText(text)
                            : combo->setCurrentIndex(combo->findText(text));
    else
        ADD_FAILURE() << "no field " << name;
}

// The label lblConnect carries the form's connection state, for example "Not Connected.",
// "Connected." or "Cannot Connect.".
QString status(TDBLogonForm *form) {
    return child<QLabel>(form, "lblConnect")->text();
}

// The WindowText role of the status label's palette is the colour compared below: green (0, 128,
// 0) after a success, red after a failure.
QColor statusColor(TDBLogonForm *form) {
    return child<QLabel>(form, "lblConnect")->palette().color(QPalette::WindowText);
}

// Host, port, user and database come from the MySQL test server's address, and only the password
// varies between tests. The port goes in as decimal text, and the database is typed into the
// combo's edit field.
void fillMysql(TDBLogonForm *form, const QString &password) {
    const ServerAddress db = test::mysql();
    setText(form, "edServer", db.host);
    setText(form, "edPort", QString::number(db.port));
    setText(form, "edUsername", db.user);
    setText(form, "edPassword", password);
    setText(form, "cbbDatabase", db.database);
}

// The SQL Server form names its port field edtPort rather than edPort. Authentication is switched
// to SQL Server Authentication before user and password are set, because under Windows
// Authentication those fields are disabled.
void fillMsSql(TDBLogonForm *form, const QString &password) {
    const ServerAddress db = test::mssql();
    setText(form, "edServer", db.host);
    setText(form, "edtPort", QString::number(db.port));
    setText(form, "cbbAuthentication", QStringLiteral("SQL Server Authentication"));
    setText(form, "edUsername", db.user);
    setText(form, "edPassword", password);
    setText(form, "cbbDatabase", db.database);
}

// The check box is clicked, which toggles it. Calling this on a form whose SSH box is already
// checked would turn SSH off. The port is set through its spin box rather than through setText.
void fillSSH(TDBLogonForm *form) {
    const ServerAddress ssh = test::ssh();
    child<QCheckBox>(form, "chkUseSSH")->click();
    setText(form, "edSSHHost", ssh.host);
    child<QSpinBox>(form, "seSSHPort")->setValue(ssh.port);
    setText(form, "edSSHUserName", ssh.user);
    setText(form, "edSSHPassword", ssh.password);
}

void clickConnect(TDBLogonForm *form) {
    child<QPushButton>(form, "btnConnect")->click();
}

// Every text a person sees in the window: captions, labels, buttons, combo entries.
QStringList visibleTexts(QWidget *root) {
    // Line edits contribute nothing here, so text typed into a password field is not collected.
    // Only captions, label and button texts, combo items and tab titles are gathered. A widget
    // that is both a label and something else is counted once, by the first matching branch.
    QStringList texts{root->windowTitle()};
    for (QWidget *w : root->findChildren<QWidget *>()) {
        texts << w->windowTitle();
        if (auto *label = qobject_cast<QLabel *>(w))
            texts << label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            texts << button->text();
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        else if (auto *tabs = qobject_cast<QTabWidget *>(w))
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i);
    }
    return texts;
}

// Takes the place of the desktop's file opener.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to open, in the order the handler received it.
    QList<QUrl> urls;
public slots:
    // QDesktopServices::setUrlHandler calls the receiver's method by name with the QUrl, so this
    // slot must keep the name "open" and this signature.
    void open(const QUrl &url) { urls.append(url); }
};

// Clicks a button once the modal step's own call has returned, so a modal it opens is met by
// the answerer's next step.
std::function<void(QWidget *)> PressLater(const QString &objectName) {
    // The zero-delay timer fires only when an event loop runs, which is the modal's own exec loop,
    // so the button is clicked inside the modal rather than before it starts. Using w as context
    // drops the click if w is destroyed first. The button lookup is not checked for null.
    return [objectName](QWidget *w) {
        QTimer::singleShot(0, w,
                           [w, objectName] { w->findChild<QPushButton *>(objectName)->click(); });
    };
}

class LogonFormTest : public ::testing::Test {
protected:
    // Registers the database and workspace classes once for the suite. The in-memory debug log is
    // created only if absent, so the tests can read everything logged through
    // DebugMemoryLog()->Text().
    static void SetUpTestSuite() {
        RegisterMysqlDBClasses();
        RegisterMsSqlDBClasses();
        RegisterWorkspaceClasses();
        if (!DebugMemoryLog())
            CreateDebugMemoryLog();
    }

    // A fatal assertion here ends the test when either server is unavailable. Clearing both
    // recent-logon lists makes every test start with no remembered profile, and the first test
    // relies on this for the first-logon defaults. QSettings::remove with an empty key removes
    // every entry of the group.
    void SetUp() override {
        ASSERT_TRUE(test::mysql().valid() && test::mssql().valid()) << "test servers not running";
        for (const char *key : {"Software\\Halvorn\\MysqlList", "Software\\Halvorn\\SqlServerList"})
            if (auto settings = OpenRegKey(QLatin1String(key)))
                settings->remove(QString());
        // Fresh factories per test mean no connection carries over from an earlier test.
        m_source = std::make_unique<TDBObjectFactory>(QStringLiteral("Mysql"));
        m_target = std::make_unique<TDBObjectFactory>(QStringLiteral("MsSql"));
    }

    // The remembered profiles of the MySQL side are reached through its logon's option object.
    TDBLogonOption *sourceOption() const { return m_source->Logon()->LogonOption(); }

    std::unique_ptr<TDBObjectFactory> m_source;
    std::unique_ptr<TDBObjectFactory> m_target;
};

TEST_F(LogonFormTest, TwoSideLogonEndsOnlyWithBothSidesConnected) {
    // The two-page dialog is built on both factories, with the source page first.
    TTessaroLogonForm dialog(m_source.get(), m_target.get());
    dialog.show();
    auto *pages = child<QTabWidget>(&dialog, "pgcDB");
    EXPECT_EQ(dialog.windowTitle(), "Velmora Logon");
    EXPECT_EQ(pages->tabText(0), "MySQL (Source)");
    EXPECT_EQ(pages->tabText(1), "SQL Server (Target)");
    EXPECT_EQ(status(dialog.SourceForm()), "Not Connected.");
    EXPECT_EQ(child<QPushButton>(&dialog, "btConnect")->text(), "Ok");
    // No recent logons yet: the first-logon defaults.
    EXPECT_EQ(child<QLineEdit>(dialog.SourceForm(), "edUsername")->text(), "root");
    EXPECT_EQ(child<QLineEdit>(dialog.TargetForm(), "edServer")->text(), "localhost");

    // Only the target connected: "Ok" brings the source forward and says so.
    pages->setCurrentIndex(1);
    // The target page is made current before it is filled, as a person would do.
    fillMsSql(dialog.TargetForm(), test::mssql().password);
    clickConnect(dialog.TargetForm());
    EXPECT_EQ(status(dialog.TargetForm()), "Connected.");
    EXPECT_EQ(statusColor(dialog.TargetForm()), QColor(0, 128, 0));
    {
        // OkClicked with only one side connected shows exactly one message box titled "Velmora".
        // The answerer presses its OK and records the text.
        TModalAnswerer answerer({{"Velmora", TModalAnswerer::Press("OK")}});
        dialog.OkClicked();
        EXPECT_EQ(answerer.Messages(), QStringList{"Please log on to source MySQL"});
    }
    // The dialog stays open and has switched to the page of the side that is not yet connected.
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_TRUE(dialog.isVisible());

    // A source logon without a database takes the first database that is not a system one.
    fillMysql(dialog.SourceForm(), test::mysql().password);
    // An empty database text asks the form to pick one itself once connected.
    setText(dialog.SourceForm(), "cbbDatabase", QString());
    clickConnect(dialog.SourceForm());
    // ASSERT here because the following lines dereference the live connection.
    ASSERT_TRUE(m_source->IsConnected());
    const QString chosen = m_source->Connection()->Database();
    // The comparison is lower-cased, so "MySQL" or "Information_Schema" would also count as system
    // names. An empty name also fails.
    EXPECT_FALSE(QStringList({"", "mysql", "information_schema", "performance_schema"})
                     .contains(chosen.toLower()))
        << chosen.toStdString();
    EXPECT_EQ(child<QComboBox>(dialog.SourceForm(), "cbbDatabase")->currentText(), chosen);
    SaveScreenshot(&dialog);

    // Both logons are remembered, each as its side's last profile.
    const QString description = m_source->Logon()->GetConnectionDescription();
    // A single profile is stored even though two logons succeeded, because each side keeps its own
    // option: "Source" for MySQL and "Dest" for SQL Server.
    EXPECT_EQ(sourceOption()->ProfileNames(), QStringList{description});
    EXPECT_EQ(sourceOption()->LastProfile("Source"), description);
    EXPECT_EQ(m_target->Logon()->LogonOption()->LastProfile("Dest"),
              m_target->Logon()->GetConnectionDescription());
    EXPECT_EQ(child<QComboBox>(dialog.SourceForm(), "cbbRecentDatabases")->currentText(),
              description);

    // No password reaches the log or anything a person sees.
    const QString log = DebugMemoryLog()->Text();
    EXPECT_TRUE(log.contains("DBType: Mysql, UseSSH: 0, UseUnicode: True"));
    const QStringList texts = visibleTexts(&dialog);
    // Both test passwords are checked against the log and against every visible text joined by
    // newlines.
    for (const QString &secret : {test::mysql().password, test::mssql().password}) {
        EXPECT_FALSE(log.contains(secret));
        EXPECT_FALSE(texts.join('\n').contains(secret));
    }
    dialog.hide();

    // Modally: "Ok" with both sides connected closes the dialog with true.
    TTessaroLogonForm again(m_source.get(), m_target.get());
    // PressLater is needed because ExecuteLogon blocks in the dialog's modal loop. An immediate
    // click would land before the loop starts.
    TModalAnswerer answerer({{"Velmora Logon", PressLater("btConnect")}});
    EXPECT_TRUE(again.ExecuteLogon());
    // An empty Pending list means the answerer's entry was used.
    EXPECT_TRUE(answerer.Pending().isEmpty());
    // A new dialog starts from the remembered profile and shows each side's state.
    EXPECT_EQ(child<QLineEdit>(again.SourceForm(), "edServer")->text(), test::mysql().host);
    EXPECT_EQ(child<QComboBox>(again.SourceForm(), "cbbDatabase")->currentText(), chosen);
    EXPECT_EQ(status(again.SourceForm()), "Connected.");
}

TEST_F(LogonFormTest, FailedLogonChangesNothingAndShowsNoPassword) {
    TTessaroLogonForm dialog(m_source.get(), m_target.get());
    // Every field except the password is valid, so the server's refusal is the only failure.
    fillMysql(dialog.SourceForm(), WrongPassword);
    {
        TModalAnswerer answerer({{"Error", TModalAnswerer::Press("OK")}});
        clickConnect(dialog.SourceForm());
        // ASSERT first so that indexing element 0 below cannot go out of range.
        ASSERT_EQ(answerer.Messages().size(), 1);
        EXPECT_TRUE(answerer.Messages()[0].contains("Access denied"))
            << answerer.Messages()[0].toStdString();
        // The server's "Access denied" text is shown, but the typed password must not be echoed in
        // it.
        EXPECT_FALSE(answerer.Messages()[0].contains(WrongPassword));
    }
    EXPECT_EQ(status(dialog.SourceForm()), "Cannot Connect.");
    EXPECT_EQ(statusColor(dialog.SourceForm()), QColor(Qt::red));
    EXPECT_FALSE(m_source->IsConnected());
    // A failed logon stores no profile and no last profile for its side.
    EXPECT_TRUE(sourceOption()->ProfileNames().isEmpty());
    EXPECT_TRUE(sourceOption()->LastProfile("Source").isEmpty());
    EXPECT_FALSE(DebugMemoryLog()->Text().contains(WrongPassword));
    EXPECT_FALSE(visibleTexts(&dialog).join('\n').contains(WrongPassword));

    // Cancel leaves with false.
    TModalAnswerer answerer({{"Velmora Logon", PressLater("btnCancel")}});
    EXPECT_FALSE(dialog.ExecuteLogon());
}

TEST_F(LogonFormTest, InputChecksNameTheMissingFieldAndFocusIt) {
    TMysqlLogonForm mysqlForm;
    // The side name "Source" selects which last profile the form reads and writes.
    mysqlForm.SetLogon(m_source->Logon(), "Source");
    mysqlForm.show();
    fillMysql(&mysqlForm, test::mysql().password);
    // Without SSH the form asks nothing; with it, host, user and password are required.
    child<QCheckBox>(&mysqlForm, "chkUseSSH")->click();
    struct Case {
        const char *field;
        const char *message;
    };
    // The cases are checked in this order, each with the message the form must show.
    const Case cases[] = {
        {"edSSHHost", "Please input SSH Host Address."},
        {"edSSHUserName", "Please input SSH Username."},
        {"edSSHPassword", "Please input SSH Password."},
    };
    // All three SSH fields get valid values first, so each case makes only its own field missing.
    setText(&mysqlForm, "edSSHHost", "ssh.example");
    setText(&mysqlForm, "edSSHUserName", "someone");
    setText(&mysqlForm, "edSSHPassword", "x");
    auto *pages = child<QTabWidget>(&mysqlForm, "pgcLogon");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        // The field's value is saved and restored after the case, so later cases find it filled.
        const QString kept = child<QLineEdit>(&mysqlForm, c.field)->text();
        // Two spaces count as missing, so the check trims before testing for empty.
        setText(&mysqlForm, c.field, "  ");
        // Starting from the first tab lets the check below see the form bring the SSH tab forward
        // by itself.
        pages->setCurrentIndex(0);
        TModalAnswerer answerer({{"Velmora", TModalAnswerer::Press("OK")}});
        // The check fails before any connection is tried, as the later IsConnected check confirms.
        EXPECT_FALSE(mysqlForm.ConnectDatabase());
        EXPECT_EQ(answerer.Messages(), QStringList{c.message});
        EXPECT_EQ(pages->currentWidget()->objectName(), "tsSSH");
        EXPECT_EQ(mysqlForm.focusWidget(), child<QLineEdit>(&mysqlForm, c.field));
        setText(&mysqlForm, c.field, kept);
    }
    EXPECT_FALSE(m_source->IsConnected());

    TMsSqlLogonForm msSqlForm;
    // The SQL Server form is checked with a single case, an empty server.
    msSqlForm.SetLogon(m_target->Logon(), "Dest");
    msSqlForm.show();
    setText(&msSqlForm, "edServer", "");
    TModalAnswerer answerer({{"Velmora", TModalAnswerer::Press("OK")}});
    EXPECT_FALSE(msSqlForm.ConnectDatabase());
    EXPECT_EQ(answerer.Messages(), QStringList{"Please input Server."});
    EXPECT_EQ(msSqlForm.focusWidget(), child<QLineEdit>(&msSqlForm, "edServer"));
}

TEST_F(LogonFormTest, WindowsAuthenticationGreysUserAndPassword) {
    TMsSqlLogonForm form;
    // No side name is given here. Windows Authentication is the starting choice.
    form.SetLogon(m_target->Logon());
    auto *auth = child<QComboBox>(&form, "cbbAuthentication");
    EXPECT_EQ(auth->currentText(), "Windows Authentication");
    // The save-password box is greyed along with the user and password.
    const char *credentials[] = {"edUsername", "edPassword", "chkSavePassword"};
    for (const char *name : credentials)
        EXPECT_FALSE(child<QWidget>(&form, name)->isEnabled()) << name;
    // Switching both ways checks that the fields are enabled and disabled again, not only disabled
    // once at the start.
    auth->setCurrentText("SQL Server Authentication");
    for (const char *name : credentials)
        EXPECT_TRUE(child<QWidget>(&form, name)->isEnabled()) << name;
    auth->setCurrentText("Windows Authentication");
    for (const char *name : credentials)
        EXPECT_FALSE(child<QWidget>(&form, name)->isEnabled()) << name;
}

TEST_F(LogonFormTest, DatabaseDropDownQueriesOncePerText) {
    // A second, already connected MySQL factory is used only to read the server's connection
    // counter. Its own connection exists before the first reading.
    auto monitor = connectedFactory("Mysql");
    // SHOW GLOBAL STATUS LIKE 'Connections' yields one row of name and value, and row 0, column 1
    // is the counter. QList::value gives a default for a missing row or column, so an empty result
    // reads as 0.
    auto connections = [&] {
        return selectRows(*monitor->Connection(), "SHOW GLOBAL STATUS LIKE 'Connections'")
            .value(0)
            .value(1)
            .toLongLong();
    };
    TMysqlLogonForm form;
    form.SetLogon(m_source->Logon(), "Source");
    form.show();
    fillMysql(&form, test::mysql().password);
    auto *databases = child<QComboBox>(&form, "cbbDatabase");

    const qint64 before = connections();
    // Opening the popup twice with the same text must list only once. The second opening reuses
    // the first listing.
    databases->showPopup();
    databases->hidePopup();
    databases->showPopup();
    databases->hidePopup();
    // The monitor's own connection is open already: the difference is the listing's.
    EXPECT_EQ(connections() - before, 1);
    EXPECT_TRUE(databases->findText(test::mysql().database) >= 0);
    // The listing includes system databases, unlike the automatic choice in the two-side logon.
    EXPECT_GE(databases->findText("information_schema"), 0);
    // Listing keeps the typed database as the current text and never connects the factory itself.
    EXPECT_EQ(databases->currentText(), test::mysql().database);
    EXPECT_FALSE(m_source->IsConnected());

    // Another text lists again; a failed listing shows the error and keeps the list.
    const int listed = databases->count();
    // A new text makes the next popup list again. With the wrong password, that listing fails.
    databases->setEditText("no_such_db");
    setText(&form, "edPassword", WrongPassword);
    {
        TModalAnswerer answerer({{"Error", TModalAnswerer::Press("OK")}});
        databases->showPopup();
        databases->hidePopup();
        ASSERT_EQ(answerer.Messages().size(), 1);
        EXPECT_TRUE(answerer.Messages()[0].contains("Access denied"));
    }
    // The failed listing leaves the items of the last good listing in place.
    EXPECT_EQ(databases->count(), listed);
    setText(&form, "edPassword", test::mysql().password);
    // The same text lists again after the failure. Because "no_such_db" is not among the results,
    // the current text becomes the first entry.
    databases->setEditText("no_such_db");
    databases->showPopup();
    databases->hidePopup();
    EXPECT_EQ(databases->currentText(), databases->itemText(0));

    // SQL Server lists its databases from sysdatabases.
    TMsSqlLogonForm msSqlForm;
    msSqlForm.SetLogon(m_target->Logon());
    fillMsSql(&msSqlForm, test::mssql().password);
    // The SQL Server combo is read without showing its form. "master" appearing shows system
    // databases are included.
    auto *msDatabases = child<QComboBox>(&msSqlForm, "cbbDatabase");
    msDatabases->showPopup();
    msDatabases->hidePopup();
    EXPECT_GE(msDatabases->findText("master"), 0);
    EXPECT_EQ(msDatabases->currentText(), test::mssql().database);
}

TEST_F(LogonFormTest, SingleFormsConnectAndOpenTheirHelpTopic) {
    // file URLs handed to QDesktopServices are routed to catcher.open, so no external viewer
    // starts. The handler is unset below while catcher still exists.
    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");

    TMysqlLogonForm mysqlForm;
    // In multi-logon mode a successful connect leaves the form open, so its help button can be
    // clicked afterwards.
    mysqlForm.SetFormUseMode(fumMultiLogon);
    mysqlForm.SetLogon(m_source->Logon(), "Source");
    fillMysql(&mysqlForm, test::mysql().password);
    clickConnect(&mysqlForm);
    EXPECT_EQ(status(&mysqlForm), "Connected.");
    mysqlForm.show();
    SaveScreenshot(&mysqlForm);
    child<QPushButton>(&mysqlForm, "btnHelp")->click();

    TMsSqlLogonForm msSqlForm;
    // In config mode the connect button reads "Test Connection", and success shows "Successful!"
    // instead of "Connected.".
    msSqlForm.SetFormUseMode(fumConfig);
    msSqlForm.SetLogon(m_target->Logon(), "Dest");
    EXPECT_EQ(child<QPushButton>(&msSqlForm, "btnConnect")->text(), "Test Connection");
    fillMsSql(&msSqlForm, test::mssql().password);
    clickConnect(&msSqlForm);
    EXPECT_EQ(status(&msSqlForm), "Successful!");
    msSqlForm.show();
    SaveScreenshot(&msSqlForm);
    child<QPushButton>(&msSqlForm, "btnHelp")->click();
    QDesktopServices::unsetUrlHandler("file");

    const QList<QUrl> &opened = catcher.urls;
    // One URL per help click, in click order: MySQL first, then SQL Server.
    ASSERT_EQ(opened.size(), 2);
    const QStringList topics{"mysql_logon.html", "mssql_logon.html"};
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(opened[i].toLocalFile().endsWith("/help/logon/" + topics[i]))
            << opened[i].toString().toStdString();
        // The topic file must also exist in the help directory built into the test.
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral(VELMORA_HELP_DIR "/logon/") + topics[i]));
    }

    // A single logon closes its window once connected.
    TMysqlLogonForm single;
    single.SetLogon(m_source->Logon(), "Source");
    // A form in the default mode is checked: its title, its remembered profile, and that it closes
    // itself once connected.
    EXPECT_EQ(single.windowTitle(), "Logon - Velmora");
    // The remembered profile was loaded; the password was not saved, so it is entered again.
    EXPECT_EQ(child<QLineEdit>(&single, "edPassword")->text(), "");
    setText(&single, "edPassword", test::mysql().password);
    // The entry is named by the form's object name. The click is delayed until exec runs, and a
    // successful connect accepts the dialog.
    TModalAnswerer answerer({{"MysqlLogonForm", PressLater("btnConnect")}});
    EXPECT_EQ(single.exec(), QDialog::Accepted);
    EXPECT_TRUE(m_source->IsConnected());
}

// The interactive host-key path: the question on an unknown key, the refusal of a changed key.
class SSHHostKeyTest : public LogonFormTest {
protected:
    // An ASSERT in the base SetUp only returns from that function, so HasFatalFailure is checked
    // to stop here when the servers are down.
    void SetUp() override {
        LogonFormTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(test::ssh().valid()) << "test sshd not running";
        // The known_hosts file lives in a fresh temporary directory. Every test starts with no
        // stored key, and the file goes away with m_dir.
        m_knownHosts = m_dir.filePath("known_hosts");
        m_form.SetLogon(m_source->Logon(), "Source");
        // Host keys are read and written in this file rather than any default location.
        m_source->Logon()->SSHConnection()->SetKnownHostsFile(m_knownHosts);
        fillMysql(&m_form, test::mysql().password);
        // fillSSH toggles the SSH box, and it starts unchecked on this new form, so SSH ends up
        // enabled.
        fillSSH(&m_form);
    }

    // Fingerprints stored for the test sshd's host and port, joined by commas. The result is empty
    // when the file holds no entry for it.
    QString serverFingerprint() const {
        return TSSHKnownHosts(m_knownHosts)
            .StoredFingerprints(test::ssh().host, test::ssh().port)
            .join(',');
    }

    // Declared first, so it is constructed before and destroyed after the directory and the form.
    PortLock m_lock;
    QTemporaryDir m_dir;
    QString m_knownHosts;
    TMysqlLogonForm m_form;
};

TEST_F(SSHHostKeyTest, UnknownKeyIsStoredOnlyWhenAccepted) {
    QString question;
    // Builds answerers for the question box. Each records the question text, saves a picture, then
    // presses the given button. The widget is cast to QMessageBox unchecked.
    auto answer = [&question](const QString &button) {
        return [&question, button](QWidget *w) {
            question = static_cast<QMessageBox *>(w)->text();
            SaveScreenshot(w, "SSHHostKeyQuestion");
            TModalAnswerer::Press(button)(w);
        };
    };

    {
        // Refusing the key is followed by an error box, so both entries must be used.
        TModalAnswerer answerer(
            {{"SSHHostKeyQuestion", answer("Cancel")}, {"Error", TModalAnswerer::Press("OK")}});
        clickConnect(&m_form);
        ASSERT_TRUE(answerer.Pending().isEmpty()) << answerer.Pending().join(',').toStdString();
        // Message 0 is the question and message 1 the error. value(1) yields an empty string if
        // fewer arrived, so the check fails instead of reading past the end.
        EXPECT_TRUE(answerer.Messages().value(1).contains("was not accepted"));
    }
    EXPECT_FALSE(m_source->IsConnected());
    EXPECT_EQ(status(&m_form), "Cannot Connect.");
    // A refused key is not written to known_hosts.
    EXPECT_TRUE(serverFingerprint().isEmpty());
    // The question names the server as host:port, for example "localhost:2222" for host localhost
    // and port 2222.
    const QString server = QStringLiteral("%1:%2").arg(test::ssh().host).arg(test::ssh().port);
    EXPECT_TRUE(question.contains(server)) << question.toStdString();
    EXPECT_TRUE(question.contains("Key type: ssh-ed25519"));
    EXPECT_TRUE(question.contains("Fingerprint: SHA256:"));
    EXPECT_TRUE(question.contains(m_knownHosts));

    {
        // Accepting the key completes the logon, with no error box expected.
        TModalAnswerer answerer({{"SSHHostKeyQuestion", answer("OK")}});
        clickConnect(&m_form);
        EXPECT_TRUE(answerer.Pending().isEmpty());
    }
    ASSERT_TRUE(m_source->IsConnected());
    EXPECT_TRUE(m_source->Logon()->SSHConnection()->Connected());
    EXPECT_FALSE(serverFingerprint().isEmpty());
    // The fingerprint shown in the question is the one written to the file.
    EXPECT_TRUE(question.contains(serverFingerprint()));
    m_form.show();
    // The second tab is made current so the picture shows the SSH settings.
    child<QTabWidget>(&m_form, "pgcLogon")->setCurrentIndex(1);
    SaveScreenshot(&m_form, "MysqlLogonFormSSH");

    // The next logon is silent.
    m_source->Logon()->Logoff();
    {
        // A question entry is offered, but the key is now known. The entry must stay unused, which
        // Pending reports.
        TModalAnswerer answerer({{"SSHHostKeyQuestion", TModalAnswerer::Press("Cancel")}}, 1000);
        clickConnect(&m_form);
        EXPECT_EQ(answerer.Pending(), QStringList{"SSHHostKeyQuestion"});
    }
    EXPECT_TRUE(m_source->IsConnected());
    // The SSH password is not written to the log during any of the three logons.
    EXPECT_FALSE(DebugMemoryLog()->Text().contains(test::ssh().password));
}

TEST_F(SSHHostKeyTest, ChangedKeyIsRefusedWithoutAQuestion) {
    // Another server's key stored under this server's name.
    const QByteArray stored =
        TSSHKnownHosts::EntryName(test::ssh().host, test::ssh().port).toUtf8() +
        " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIMx2/0wd4Izzc6Zic9pU5gnsrLDexRYAE//AGD64SWLH\n";
    {
        // The file is closed at the end of this scope, so its contents are on disk before the
        // connect reads them.
        QFile file(m_knownHosts);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(stored);
    }
    // Only an error box is answered. Exactly one message means no question box was shown for the
    // changed key.
    TModalAnswerer answerer({{"Error", TModalAnswerer::Press("OK")}});
    clickConnect(&m_form);
    ASSERT_EQ(answerer.Messages().size(), 1);
    const QString message = answerer.Messages()[0];
    // The message names the mismatching server as host:port and the known_hosts file consulted.
    EXPECT_TRUE(message.contains(QStringLiteral("SSH server %1:%2 does not match")
                                     .arg(test::ssh().host)
                                     .arg(test::ssh().port)))
        << message.toStdString();
    EXPECT_TRUE(message.contains(m_knownHosts));
    EXPECT_FALSE(m_source->IsConnected());
    // The stored entry is left byte for byte as written, so a changed key is never replaced.
    QFile file(m_knownHosts);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), stored);
}

} // namespace

#include "LogonFormTest.moc"
