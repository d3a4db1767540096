// The "Error Message" dialog: its title rules, the screenshot only when a window was active, and
// the report posted to a local endpoint only when the user sends it: the multipart fields, the
// debug log cleared only after a 2xx answer, the answer shown as plain text, the screenshot gone.
#include "ui/diagnostics/ExceptionReportDlg.h"
#include "GuiTestSupport.h"
#include "base/DataFolder.h"
#include "base/Exception.h"
#include "base/log/Log.h"
#include "base/settings/Registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

// Checks the error-report dialog: its title chosen from the message, which report addresses are
// accepted, and that with no active window and no address there is neither a picture nor a send.
// The last test points the ReportAddress value under this settings key at a local TReportEndpoint.
// Clicking Send posts a multipart request there, and the endpoint records the whole request for
// Part and PartHeaders to take apart. A refused answer leaves the debug log in place, while an
// accepted one empties it and removes the screenshot file.
const QString kKey = QStringLiteral("Software\\Halvorn\\Velmora");

// Answers every HTTP request with a fixed status and body and keeps the requests.
class TReportEndpoint {
public:
    // Listens on the loopback interface on a port chosen by the system; Address() reads that port
    // back.
    TReportEndpoint(int status, QByteArray body) : m_status(status), m_body(std::move(body)) {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            auto *buffer = new QByteArray;
            // Each socket collects its bytes in its own heap buffer until a whole request has
            // arrived.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                // Headers are lowercased so the length header matches whatever its case.
                // "content-length:" is 15 characters, so a header line "content-length: 512" gives
                // 512.
                const QByteArray headers = buffer->left(headerEnd).toLower();
                const qsizetype at = headers.indexOf("content-length:");
                const qsizetype length =
                    at < 0 ? 0
                           : headers.mid(at + 15, headers.indexOf("\r\n", at) - at - 15)
                                 .trimmed()
                                 .toLongLong();
                // The request is complete once the buffer holds the headers, the 4-byte blank line
                // and the body; with headers ending at 300 and a length of 512, that takes 816
                // bytes. A missing length header counts as 0.
                if (buffer->size() < headerEnd + 4 + length)
                    return;
                // Every request is stored whole, then answered with the fixed status and body, and
                // the connection is closed.
                Requests.append(*buffer);
                buffer->clear();
                socket->write("HTTP/1.1 " + QByteArray::number(m_status) +
                              " X\r\nContent-Type: text/html\r\nConnection: close\r\n"
                              "Content-Length: " +
                              QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                socket->disconnectFromHost();
            });
            // The buffer is freed when the socket disconnects, and the socket is deleted later
            // from the event loop.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
                delete buffer;
                socket->deleteLater();
            });
        });
    }
    QString Address() const {
        return QStringLiteral("http://127.0.0.1:%1/report").arg(m_server.serverPort());
    }
    // Holds one entry per complete request, in the order they arrived.
    QList<QByteArray> Requests;

private:
    QTcpServer m_server;
    int m_status;
    QByteArray m_body;
};

// The content of the form part of that name.
QByteArray Part(const QByteArray &request, const QByteArray &name) {
    // A part's content runs from the blank line after its name header up to the next boundary
    // line. A missing part returns marker text, so a failed EXPECT_EQ shows which part was absent.
    const qsizetype at = request.indexOf("name=\"" + name + "\"");
    if (at < 0)
        return "<no part " + name + ">";
    const qsizetype start = request.indexOf("\r\n\r\n", at) + 4;
    const qsizetype end = request.indexOf("\r\n--", start);
    return request.mid(start, end - start);
}

// Returns the part's header block, from the boundary line before its name up to the blank line,
// which includes its disposition and content type.
QByteArray PartHeaders(const QByteArray &request, const QByteArray &name) {
    const qsizetype at = request.indexOf("name=\"" + name + "\"");
    const qsizetype lineStart = request.lastIndexOf("\r\n--", at);
    return request.mid(lineStart, request.indexOf("\r\n\r\n", at) - lineStart);
}

class ExceptionReportDlgTest : public ::testing::Test {
protected:
    void SetUp() override { CreateDebugMemoryLog(); }
    // Emptying ReportAddress keeps any later test from posting to an endpoint that no longer
    // exists.
    void TearDown() override { WriteRegString(kKey, "ReportAddress", ""); }
};

TEST_F(ExceptionReportDlgTest, Titles) {
    // Assertion messages keep their leading phrase, access violations and UniDAC messages map to
    // fixed titles, and any other message becomes its own title.
    const std::pair<QString, QString> cases[] = {
        {"Assertion failure (x.cpp, line 3)", "Assertion failure"},
        {"Access violation at address 0000", "Memory Error"},
        {"UniDAC: lost connection", "Database Error"},
        {"Table \"t\" not found.", "Table \"t\" not found."},
    };
    for (const auto &[message, title] : cases)
        EXPECT_EQ(TExceptionReportDlg::TitleFor(message), title);
}

TEST_F(ExceptionReportDlgTest, OnlyHttpsOrThisMachineIsAReportAddress) {
    // https is accepted for any host; plain http only for a loopback host.
    for (const QString ok : {"https://reports.example/new", "http://127.0.0.1:8080/r",
                             "http://localhost/r", "http://[::1]/r"})
        EXPECT_TRUE(IsAllowedReportAddress(QUrl(ok))) << ok.toStdString();
    for (const QString bad : {"http://reports.example/new", "http://10.0.0.1/r", "ftp://x/r", ""})
        EXPECT_FALSE(IsAllowedReportAddress(QUrl(bad))) << bad.toStdString();
    // PostReport itself refuses an address that is not allowed, with EVelmora.
    EXPECT_THROW(PostReport(QUrl("http://192.0.2.1/r"), {{"msg", "x"}}), EVelmora);
}

TEST_F(ExceptionReportDlgTest, WithoutAWindowOrAnAddressNoPictureAndNoSend) {
    bool screenshotChecked = true, pictureShown = true, sendEnabled = true, secondOpened = true;
    TModalAnswerer answerer({{"ExceptionReportDlg", [&](QWidget *w) {
                                  screenshotChecked =
                                      FindWidget(w, "chkScreenshot")->property("checked").toBool();
                                  pictureShown = FindWidget(w, "imgScreenshot")->isVisible();
                                  sendEnabled = FindWidget(w, "btnSend")->isEnabled();
                                  // One report at a time: a second error while this one is
                                  // open opens nothing.
                                  ShowExceptionReportDialog("Second error.");
                                  secondOpened = QApplication::activeModalWidget() != w;
                                  qobject_cast<QDialog *>(w)->reject();
                              }}});
    ShowExceptionReportDialog("Table \"t\" not found.");
    EXPECT_TRUE(answerer.Pending().isEmpty());
    EXPECT_FALSE(screenshotChecked);
    EXPECT_FALSE(pictureShown);
    EXPECT_FALSE(sendEnabled);
    EXPECT_FALSE(secondOpened);
}

TEST_F(ExceptionReportDlgTest, SendPostsTheReportAndClearsTheLogOnlyAfterA2xxAnswer) {
    TReportEndpoint refusing(500, "busy");
    TReportEndpoint accepting(200, "<b>Thanks</b> ticket 42");
    const QString message = "Access violation at address 00401000 in module 'velmora'.";

    QWidget window;
    window.setWindowTitle("Velmora");
    auto *content = new QLabel("Orders: 1,200 rows copied", &window);
    content->move(20, 20);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    // An active window makes the dialog capture a screenshot.
    QApplication::setActiveWindow(&window);

    // A refused report keeps the log; the dialog stays open for another try.
    TLog::GlobalLogger()->debug("before the first report");
    WriteRegString(kKey, "ReportAddress", refusing.Address());
    QString shownAnswer;
    QString screenshotPath;
    TModalAnswerer answerer({
        {"ExceptionReportDlg",
         [&](QWidget *w) {
             SaveScreenshot(w);
             screenshotPath = DataFolder("Velmora") + "screenshot.jpg";
             // Group and other read and write bits; none of them may be set on the screenshot
             // file.
             const QFileDevice::Permissions others =
                 QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                 QFileDevice::WriteOther;
             EXPECT_TRUE(QFile::exists(screenshotPath));
             EXPECT_FALSE(QFile::permissions(screenshotPath) & others) << "readable by others";
             // Send is clicked from a timer after this step returns, so the message box that
             // follows can be answered by the next step.
             QTimer::singleShot(
                 0, w, [w] { qobject_cast<QPushButton *>(FindWidget(w, "btnSend"))->click(); });
         }},
        {"QMessageBox", TModalAnswerer::Press("OK")},
        {"ExceptionReportDlg", [](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); }},
    });
    ShowExceptionReportDialog(message);
    EXPECT_TRUE(answerer.Pending().isEmpty()) << answerer.Pending().join(", ").toStdString();
    ASSERT_EQ(refusing.Requests.size(), 1);
    // The refused status must appear in the message box text.
    EXPECT_TRUE(answerer.Messages().value(0).contains("500"));
    EXPECT_TRUE(DebugMemoryLog()->Text().contains("before the first report"));

    WriteRegString(kKey, "ReportAddress", accepting.Address());
    // The window is made active again so that the second report captures a screenshot as well.
    QApplication::setActiveWindow(&window);
    TModalAnswerer sender({
        {"ExceptionReportDlg",
         [&](QWidget *w) {
             QTimer::singleShot(
                 0, w, [w] { qobject_cast<QPushButton *>(FindWidget(w, "btnSend"))->click(); });
         }},
        {"ReportAnswerDlg",
         [&](QWidget *w) {
             shownAnswer = w->findChild<QPlainTextEdit *>()->toPlainText();
             qobject_cast<QDialog *>(w)->reject();
         }},
    });
    ShowExceptionReportDialog(message);
    EXPECT_TRUE(sender.Pending().isEmpty()) << sender.Pending().join(", ").toStdString();
    ASSERT_EQ(accepting.Requests.size(), 1);
    const QByteArray request = accepting.Requests[0];
    EXPECT_TRUE(request.startsWith("POST /report ")) << request.left(80).toStdString();
    EXPECT_TRUE(request.toLower().contains("content-type: multipart/form-data"));
    EXPECT_EQ(Part(request, "app_name"), "Velmora");
    EXPECT_EQ(Part(request, "msg"), message.toUtf8());
    // The info part starts with an "Exception:" line and a blank line.
    EXPECT_TRUE(Part(request, "info").startsWith("Exception: " + message.toUtf8() + "\r\n\r\n"));
    EXPECT_TRUE(Part(request, "log").contains("before the first report"));
    const QByteArray screenshot = Part(request, "screenshot");
    EXPECT_TRUE(screenshot.startsWith("\xFF\xD8")) << "not a JPEG picture";
    EXPECT_TRUE(PartHeaders(request, "screenshot").contains("mime/jpeg"));
    EXPECT_TRUE(PartHeaders(request, "screenshot").contains("filename=\"screenshot.jpg\""));
    // The answer is shown as plain text, so the HTML tags appear literally.
    EXPECT_EQ(shownAnswer, "<b>Thanks</b> ticket 42");
    // After the 2xx answer the debug log is cleared and the screenshot file is removed.
    EXPECT_FALSE(DebugMemoryLog()->Text().contains("before the first report"));
    EXPECT_FALSE(QFile::exists(screenshotPath)) << "the screenshot was left behind";
}

} // namespace
} // namespace velmora::test
