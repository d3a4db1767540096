/*
 * Tests the MySQL logon options. Validation reports the first missing value. Ini storage always
 * writes the password scrambled, and registry profiles keep it only with save-password on. SSH
 * settings travel only when SSH is on. It also covers key=value parameters, command-line text, and
 * mapping to and from a connection, with defaults and odd profile names.
 */
#include "TestServers.h"
#include "base/settings/IniFile.h"
#include "base/settings/Registry.h"
#include "db/PasswordScrambler.h"
#include "db/mysql/MysqlDBLogonOption.h"
#include "db/uni/UniConnection.h"

#include <QSettings>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Every required value is set. The password holds a quote and a backslash to exercise escaping,
// and port 3307 differs from the 3306 default, so read-back defaults stand out.
TMysqlDBLogonOption filled() {
    TMysqlDBLogonOption o;
    o.SetUserName("root");
    o.SetPassword("s3cret'\\");
    o.SetSavePassword(true);
    o.SetServer("db.example");
    o.SetPort("3307");
    o.SetDatabase("shop");
    o.SetUseUnicode("True");
    return o;
}

void expectSameLogon(const TMysqlDBLogonOption &a, const TMysqlDBLogonOption &b) {
    EXPECT_EQ(a.UserName(), b.UserName());
    EXPECT_EQ(a.Password(), b.Password());
    EXPECT_EQ(a.Server(), b.Server());
    EXPECT_EQ(a.Port(), b.Port());
    EXPECT_EQ(a.Database(), b.Database());
    EXPECT_EQ(a.UseUnicode(), b.UseUnicode());
    EXPECT_EQ(a.UseSSH(), b.UseSSH());
}

} // namespace

TEST(MysqlLogonOption, ValidationStopsAtTheFirstMissingValue) {
    TMysqlDBLogonOption o = filled();
    EXPECT_TRUE(o.Validate());
    const std::pair<std::function<void(TMysqlDBLogonOption &)>, const char *> cases[] = {
        {[](auto &x) {
             x.SetUserName("");
             x.SetServer("");
         },
         "Please enter Username."},
        {[](auto &x) { x.SetPassword(""); }, "Please enter Password."},
        {[](auto &x) { x.SetServer(""); }, "Please enter Server (hostname or ip)."},
        {[](auto &x) { x.SetPort(""); }, "Please enter Port."}};
    for (const auto &[change, message] : cases) {
        TMysqlDBLogonOption x = filled();
        change(x);
        EXPECT_FALSE(x.Validate());
        EXPECT_EQ(x.ValidateMessage(), message);
    }
}

TEST(MysqlLogonOption, IniRoundTripAndStoredForm) {
    const QString file = test::tempDir() + "/logon.uld";
    TMysqlDBLogonOption o = filled();
    o.SetSavePassword(false); // ini writes the password whatever save-password says
    o.SaveToIni(file, "SourceDB");
    TIniFile raw(file);
    // The ini holds EncryptPassword's output, and the DB type is stored with the values.
    EXPECT_EQ(raw.ReadString("SourceDB", "Password", ""), EncryptPassword("s3cret'\\"));
    EXPECT_EQ(raw.ReadString("SourceDB", "DBType", ""), "Mysql");
    // UseUnicode "True" is stored as "1". With SSH off no SSH keys are written.
    EXPECT_EQ(raw.ReadString("SourceDB", "UseUnicode", ""), "1");
    EXPECT_FALSE(raw.ValueExists("SourceDB", "SSHHost"));

    TMysqlDBLogonOption back;
    back.LoadFromIni(file, "SourceDB");
    expectSameLogon(back, o);

    // Missing port reads as 3306; a plain (unencrypted) password is used as it is.
    TIniFile other(file);
    other.WriteString("Old", "Password", "plain");
    other.UpdateFile();
    TMysqlDBLogonOption old;
    old.LoadFromIni(file, "Old");
    EXPECT_EQ(old.Port(), "3306");
    EXPECT_EQ(old.Password(), "plain");
    // A missing UseUnicode reads "False" from an ini section, but "0" from the registry below.
    EXPECT_EQ(old.UseUnicode(), "False");
}

TEST(MysqlLogonOption, SshValuesTravelOnlyWithUseSsh) {
    const QString file = test::tempDir() + "/ssh.uld";
    TMysqlDBLogonOption o = filled();
    o.SetUseSSH(true);
    o.SSHOption().Host = "jump";
    o.SSHOption().Port = 2222;
    o.SSHOption().UserName = "tunnel";
    o.SSHOption().Password = "pw";
    o.SaveToIni(file, "S");
    TMysqlDBLogonOption back;
    back.LoadFromIni(file, "S");
    EXPECT_TRUE(back.UseSSH());
    EXPECT_EQ(back.SSHOption().Host, "jump");
    EXPECT_EQ(back.SSHOption().Port, 2222);
    EXPECT_EQ(back.SSHOption().Password, "pw");
    // The SSH password is scrambled in the ini like the main one.
    EXPECT_EQ(TIniFile(file).ReadString("S", "SSHPassword", ""), EncryptPassword("pw"));
}

TEST(MysqlLogonOption, RegistryProfilesRoundTrip) {
    TMysqlDBLogonOption o = filled();
    EXPECT_EQ(o.GetRegistryKey(), "Software\\Halvorn\\MysqlList");
    const QString profile = "root@db.example:3307:shop";
    o.SaveToRegistry(profile);
    TMysqlDBLogonOption back;
    back.LoadFromRegistry(profile);
    expectSameLogon(back, o);

    // Without save-password an empty password is stored.
    o.SetSavePassword(false);
    o.SaveToRegistry("nosave");
    TMysqlDBLogonOption noSave;
    noSave.LoadFromRegistry("nosave");
    EXPECT_EQ(noSave.Password(), "");

    // A missing profile leaves the fields alone; a profile without UseUnicode reads "0".
    TMysqlDBLogonOption untouched = filled();
    untouched.LoadFromRegistry("no such profile");
    expectSameLogon(untouched, filled());
    // A profile group written directly with only Server tests the defaults for every other key.
    auto settings = OpenRegKey("Software\\Halvorn\\MysqlList");
    settings->beginGroup("bare");
    settings->setValue("Server", "h");
    settings->endGroup();
    settings->sync();
    TMysqlDBLogonOption bare;
    bare.LoadFromRegistry("bare");
    EXPECT_EQ(bare.UseUnicode(), "0");
    EXPECT_EQ(bare.Port(), "3306");
}

TEST(MysqlLogonOption, ProfileNamesWithBackslashesAndLastUsed) {
    TMysqlDBLogonOption o = filled();
    o.SaveToRegistry("sa@HOST\\SQLEXPRESS:1433");
    // A backslash encodes as "//". Decoding also turns "_$slash$_" into a backslash.
    EXPECT_EQ(TDBLogonOption::EncodeProfileName("HOST\\INST"), "HOST//INST");
    EXPECT_EQ(TDBLogonOption::DecodeProfileName("a_$slash$_b//c"), "a\\b\\c");
    // ProfileNames decodes names, so the stored profile is listed with its backslash.
    EXPECT_TRUE(o.ProfileNames().contains("sa@HOST\\SQLEXPRESS:1433"));
    TMysqlDBLogonOption back;
    back.LoadFromRegistry("sa@HOST\\SQLEXPRESS:1433");
    EXPECT_EQ(back.Server(), "db.example");

    o.SetLastProfile("Source", "sa@HOST\\SQLEXPRESS:1433");
    o.SetLastProfile("", "plain");
    EXPECT_EQ(o.LastProfile("Source"), "sa@HOST\\SQLEXPRESS:1433");
    EXPECT_EQ(o.LastProfile(""), "plain");
    // Writing last-used profiles, including one with an empty key, adds no "LastTime" entry to the
    // profile list.
    EXPECT_FALSE(o.ProfileNames().contains("LastTime"));
}

TEST(MysqlLogonOption, ParamsAndCommandLine) {
    TMysqlDBLogonOption o;
    // The "mysql_" key wins over the plain "username" key. Plain keys fill in when no prefixed one
    // exists. Values are trimmed, and "TRUE" reads back as "true".
    o.LoadFromParams({"mysql_username= u ", "username=ignored", "password=pw", "mysql_server=h",
                      "database=d", "mysql_port=3310", "unicode=TRUE"});
    EXPECT_EQ(o.UserName(), "u");
    EXPECT_EQ(o.Password(), "pw");
    EXPECT_EQ(o.Server(), "h");
    EXPECT_EQ(o.Database(), "d");
    EXPECT_EQ(o.Port(), "3310");
    EXPECT_EQ(o.UseUnicode(), "true");
    // Every value is written with the "mysql_" prefix, double-quoted and preceded by a space, the
    // password included.
    EXPECT_EQ(o.GetCmdLineParams(),
              " mysql_username=\"u\" mysql_password=\"pw\" mysql_server=\"h\" "
              "mysql_database=\"d\" mysql_port=\"3310\" mysql_unicode=\"true\"");
    EXPECT_EQ(o.GetDescription(), "DBType: Mysql, UseSSH: 0, UseUnicode: true");
}

TEST(MysqlLogonOption, ConnectionMappingAndDescription) {
    TMysqlDBLogonOption o = filled();
    // A port that is not a number maps to 3306 on the connection.
    o.SetPort("not a number");
    TUniConnection c;
    o.ApplyToConnection(c);
    EXPECT_EQ(c.Port(), 3306);
    EXPECT_EQ(c.Server(), "db.example");
    EXPECT_EQ(c.SpecificOptions().value("UseUnicode"), "True");
    // The description drops an empty database, then a zero port and an empty user, leaving only
    // the server.
    EXPECT_EQ(o.GetConnectionDescription(c), "root@db.example:3306:shop");
    c.SetDatabase("");
    EXPECT_EQ(o.GetConnectionDescription(c), "root@db.example:3306");
    c.SetPort(0);
    c.SetUsername("");
    EXPECT_EQ(o.GetConnectionDescription(c), "db.example");

    TMysqlDBLogonOption read;
    TSSHConnection tunnel;
    c.SetPort(3399);
    // With a default SSH tunnel UseSSH stays off, and the connection's port comes back as text.
    read.ReadFromConnections(c, tunnel);
    EXPECT_FALSE(read.UseSSH());
    EXPECT_EQ(read.Port(), "3399");
    EXPECT_EQ(read.Server(), "db.example");
}
