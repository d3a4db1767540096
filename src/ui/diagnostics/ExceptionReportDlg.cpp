/*
 * Builds the error-report dialog and the code that sends it. ShowExceptionReportDialog saves a
 * picture of the active window, opens TExceptionReportDlg over it, then deletes the picture and
 * shows any answer from the server as plain text. The dialog fixes most form fields when it is
 * built. When sending, it adds the screenshot and log fields as the check boxes say and hands
 * everything to PostReport. PostReport checks the address, builds a multipart body and waits on a
 * local event loop for the reply. SetReportSystemInfo fills the file-level callback and version
 * that the constructor reads, so it must run before a dialog is built for those fields to be
 * filled.
 */
#include "ExceptionReportDlg.h"

#include "base/DataFolder.h"
#include "base/Exception.h"
#include "base/log/Log.h"
#include "base/settings/Registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Set by SetReportSystemInfo and called once per dialog in the constructor; an empty function
// leaves the system part of the "info" field blank.
std::function<QString()> g_systemInfo;
QString g_appVersion;
// True while ShowExceptionReportDialog has a dialog open, so a second report cannot open another
// dialog. An example is one raised while the modal dialog's event loop runs.
bool g_reportOpen = false;

// A label that runs Clicked on mouse release; it serves as both the notify link and the screenshot
// thumbnail.
class TClickableLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> Clicked;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        QLabel::mouseReleaseEvent(event);
        // A disabled label does nothing when clicked. The notify link is disabled together with
        // the Send button when no address is set.
        if (Clicked && isEnabled())
            Clicked();
    }
};

// Chooses the part's content type by substring of the lowercased name, checking gif first, then
// png, else jpeg; e.g. "Shot.PNG" gives the png type and "screenshot.jpg" the jpeg one.
QString contentTypeOf(const QString &fileName) {
    const QString lower = fileName.toLower();
    if (lower.contains(QLatin1String("gif")))
        return QStringLiteral("mime/gif");
    if (lower.contains(QLatin1String("png")))
        return QStringLiteral("mime/png");
    return QStringLiteral("mime/jpeg");
}

// Builds the Content-Disposition value. A double quote in the name becomes %22 so it cannot end
// the quoted name early; e.g. a"b gives form-data; name="a%22b".
QString formDataName(const QString &name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("%22"));
    return QStringLiteral("form-data; name=\"") + escaped + QLatin1Char('"');
}

// The server's answer as text that is never interpreted.
void ShowAnswer(const QString &text, QWidget *parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ReportAnswerDlg"));
    dialog.setWindowTitle(QStringLiteral("Report Answer"));
    dialog.resize(560, 360);
    // A read-only plain-text editor shows markup in the answer as characters and never renders it.
    auto *memo = new QPlainTextEdit(&dialog);
    memo->setReadOnly(true);
    memo->setPlainText(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(memo, 1);
    layout->addWidget(buttons);
    // Blocks until Close. The editor and buttons are parented to the stack dialog and are
    // destroyed with it on return.
    dialog.exec();
}

} // namespace

// Trimmed, so a value of only spaces counts as empty and leaves sending disabled.
QString ReportAddressSetting() {
    return ReadRegString(QStringLiteral("Software\\Halvorn\\Velmora"),
                         QStringLiteral("ReportAddress"))
        .trimmed();
}

bool IsAllowedReportAddress(const QUrl &url, QString *why) {
    const QString scheme = url.scheme().toLower();
    const QString host = url.host();
    // A host that is not an IP literal makes a null QHostAddress, which is not loopback, so among
    // names only "localhost" itself counts.
    const bool loopback = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
                          QHostAddress(host).isLoopback();
    if (url.isValid() && !host.isEmpty() &&
        (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && loopback)))
        return true;
    if (why)
        *why = QStringLiteral("The report address \"%1\" is not an https address.")
                   .arg(url.toString());
    return false;
}

TReportAnswer PostReport(const QUrl &url, const TFormFields &fields, int timeoutMs) {
    QString why;
    if (!IsAllowedReportAddress(url, &why))
        throw EVelmora(why);
    // The multipart starts without a parent so it can be deleted if a file cannot be opened; after
    // posting it is reparented to the reply.
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : fields) {
        QHttpPart part;
        // A field becomes a file part only when its name contains "screenshot" and its value, a
        // path, is non-empty. An unchecked screenshot (empty value) is sent as an empty text part.
        if (name.toLower().contains(QLatin1String("screenshot")) && !value.isEmpty()) {
            // Parented to the multipart, so deleting the multipart, here or later with the reply,
            // also closes and frees the file.
            auto *file = new QFile(value, multi);
            if (!file->open(QIODevice::ReadOnly)) {
                delete multi;
                throw EVelmora(
                    QStringLiteral("Cannot read \"%1\": %2").arg(value, file->errorString()));
            }
            part.setHeader(QNetworkRequest::ContentTypeHeader, contentTypeOf(value));
            part.setHeader(
                QNetworkRequest::ContentDispositionHeader,
                formDataName(name) + QStringLiteral("; filename=\"") +
                    QFileInfo(value).fileName().replace(QLatin1Char('"'), QLatin1Char('_')) +
                    QLatin1Char('"'));
            part.setBodyDevice(file);
        } else {
            part.setHeader(QNetworkRequest::ContentTypeHeader,
                           QStringLiteral("text/plain; charset=UTF-8"));
            part.setHeader(QNetworkRequest::ContentDispositionHeader, formDataName(name));
            part.setRawHeader("Content-Transfer-Encoding", "8bit");
            part.setBody(value.toUtf8());
        }
        multi->append(part);
    }
    // The manager lives on the stack, so the reply must finish before this function returns; the
    // event loop below waits for that.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // A redirect could lead the report off the checked address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // A transfer idle for timeoutMs is aborted. It then has no HTTP status and therefore throws
    // below.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = manager.post(request, multi);
    // From here the reply owns the body and its files, so freeing the reply frees them too.
    multi->setParent(reply);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The nested loop keeps processing events while waiting; the caller stays blocked here until
    // the reply finishes.
    loop.exec();
    TReportAnswer answer;
    // A reply without an HTTP status reads as 0, which the check below uses to tell a transport
    // failure from an HTTP error.
    answer.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.Body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    // Error code and text are taken before deleteLater; the reply itself is freed when control
    // returns to an event loop.
    reply->deleteLater();
    // An HTTP error status still carries the server's answer; anything else is a failure.
    if (error != QNetworkReply::NoError && answer.Status == 0)
        throw EVelmora(errorText);
    return answer;
}

// Builds the message frame, screenshot row, log box and buttons, then the fixed fields. The report
// address is set last because SetReportAddress touches m_btnSend and m_lblNotify, which must
// already exist.
TExceptionReportDlg::TExceptionReportDlg(const QString &message, const QString &screenshotPath,
                                         QWidget *parent)
    : QDialog(parent), m_message(message), m_screenshotPath(screenshotPath) {
    setObjectName(QStringLiteral("ExceptionReportDlg"));
    setWindowTitle(QStringLiteral("Error Message"));
    setFixedSize(394, 433);

    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto *frameLayout = new QVBoxLayout(frame);
    // The label shows a short title for known kinds of message; the full message stays available
    // as its tool tip.
    const QString title = TitleFor(message);
    m_lblMessage = new QLabel(title, frame);
    m_lblMessage->setObjectName(QStringLiteral("lblMessage"));
    m_lblMessage->setWordWrap(true);
    m_lblMessage->setTextFormat(Qt::PlainText);
    m_lblMessage->setToolTip(message);
    // Caps the label at three lines plus four pixels, e.g. 52 pixels with a 16-pixel line spacing;
    // longer text is cut off on screen.
    m_lblMessage->setMaximumHeight(m_lblMessage->fontMetrics().lineSpacing() * 3 + 4);
    m_lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *notify =
        new TClickableLabel(QStringLiteral("Report error and search the solution"), frame);
    m_lblNotify = notify;
    m_lblNotify->setObjectName(QStringLiteral("lblNotify"));
    m_lblNotify->setTextFormat(Qt::PlainText);
    m_lblNotify->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    m_lblNotify->setCursor(Qt::PointingHandCursor);
    // The wait cursor covers Send because PostReport blocks in its own event loop. It is restored
    // after Send returns, whether the dialog closed or not.
    notify->Clicked = [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Send();
        QApplication::restoreOverrideCursor();
    };
    frameLayout->addWidget(m_lblMessage);
    frameLayout->addWidget(m_lblNotify);

    m_chkScreenshot = new QCheckBox(QStringLiteral("Include Screenshot"), this);
    m_chkScreenshot->setObjectName(QStringLiteral("chkScreenshot"));
    auto *image = new TClickableLabel(this);
    m_imgScreenshot = image;
    m_imgScreenshot->setObjectName(QStringLiteral("imgScreenshot"));
    m_imgScreenshot->setAlignment(Qt::AlignCenter);
    m_imgScreenshot->setFixedHeight(128);
    m_imgScreenshot->setFrameShape(QFrame::StyledPanel);
    m_imgScreenshot->setCursor(Qt::PointingHandCursor);
    // Loaded once; a missing or unreadable file gives a null pixmap. The click handler captures a
    // copy, so the large view needs no reload.
    const QPixmap picture(screenshotPath);
    // Only with a loaded picture is the box checked and enabled and the thumbnail shown. Otherwise
    // the box stays unchecked and disabled, so FormFields sends an empty screenshot value.
    const bool hasPicture = !screenshotPath.isEmpty() && !picture.isNull();
    if (hasPicture)
        m_imgScreenshot->setPixmap(
            picture.scaled(360, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // A larger view of the picture, inside the program.
    image->Clicked = [this, picture] {
        if (picture.isNull())
            return;
        QDialog view(this);
        view.setWindowTitle(QStringLiteral("Screenshot"));
        auto *label = new QLabel(&view);
        label->setPixmap(picture);
        auto *layout = new QVBoxLayout(&view);
        layout->addWidget(label);
        view.exec();
    };
    m_chkScreenshot->setChecked(hasPicture);
    m_chkScreenshot->setEnabled(hasPicture);
    m_imgScreenshot->setVisible(hasPicture);
    // Only visibility follows the box; the picture stays loaded, so rechecking shows it again.
    connect(m_chkScreenshot, &QCheckBox::toggled, m_imgScreenshot, &QWidget::setVisible);

    m_chkLog = new QCheckBox(QStringLiteral("Include Log"), this);
    m_chkLog->setObjectName(QStringLiteral("chkLog"));
    m_chkLog->setChecked(true);
    m_memLog = new QPlainTextEdit(this);
    m_memLog->setObjectName(QStringLiteral("memLog"));
    m_memLog->setReadOnly(true);
    m_memLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A snapshot of the debug log at construction; lines logged later do not appear. It stays
    // empty when there is no memory log.
    m_memLog->setPlainText(DebugMemoryLog() ? DebugMemoryLog()->Text() : QString());
    // Hiding the box keeps its text; FormFields reads it only while the box is checked.
    connect(m_chkLog, &QCheckBox::toggled, m_memLog, &QWidget::setVisible);

    m_btnSend = new QPushButton(QStringLiteral("Send Report"), this);
    m_btnSend->setObjectName(QStringLiteral("btnSend"));
    m_btnSend->setDefault(true);
    auto *btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // On success Send closes the dialog itself; on failure it has already shown a message, so the
    // result is not needed here.
    connect(m_btnSend, &QPushButton::clicked, this, [this] { Send(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnSend);
    buttons->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(m_chkScreenshot);
    layout->addWidget(m_imgScreenshot);
    layout->addWidget(m_chkLog);
    layout->addWidget(m_memLog, 1);
    layout->addLayout(buttons);

    QString info;
    if (g_systemInfo)
        info = g_systemInfo();
    // Built once per dialog; two of the version fields are sent empty. "info" joins "Exception: ",
    // the message, two CRLFs, "System Info: " and the callback's text.
    m_fields = {
        {QStringLiteral("app_name"), QStringLiteral("Velmora")},
        {QStringLiteral("os_version"), QSysInfo::prettyProductName() + QStringLiteral(" (") +
                                           QSysInfo::currentCpuArchitecture() + QLatin1Char(')')},
        {QStringLiteral("app_version"), g_appVersion},
        {QStringLiteral("access_version"), QString()},
        {QStringLiteral("excel_version"), QString()},
        {QStringLiteral("info"),
         QStringLiteral("Exception: ") + message + QStringLiteral("\r\n\r\nSystem Info: ") + info},
        {QStringLiteral("msg"), message}};
    SetReportAddress(ReportAddressSetting());
}

// An empty address disables both ways of sending and puts the reason in their tool tips. A
// non-empty one is not checked here; IsAllowedReportAddress runs only when sending.
void TExceptionReportDlg::SetReportAddress(const QString &address) {
    m_address = address;
    const bool can = !address.isEmpty();
    m_btnSend->setEnabled(can);
    m_lblNotify->setEnabled(can);
    const QString hint = can ? QString()
                             : QStringLiteral("No report address is set (\"ReportAddress\" under "
                                              "Software\\Halvorn\\Velmora); nothing is sent.");
    m_btnSend->setToolTip(hint);
    m_lblNotify->setToolTip(hint);
}

// Checks run in order and the first match wins. A message starting "Access violation" is "Memory
// Error" even if it would also match the third check; an unmatched message is returned whole as
// the title.
QString TExceptionReportDlg::TitleFor(const QString &message) {
    if (message.startsWith(QLatin1String("Assertion failure")))
        return QStringLiteral("Assertion failure");
    if (message.startsWith(QLatin1String("Access violation")))
        return QStringLiteral("Memory Error");
    if (message.contains(QLatin1String("UniDAC")))
        return QStringLiteral("Database Error");
    return message;
}

// The screenshot and log fields are appended after the fixed ones on every call, with empty values
// when their boxes are unchecked.
TFormFields TExceptionReportDlg::FormFields() const {
    TFormFields fields = m_fields;
    fields.append({QStringLiteral("screenshot"),
                   m_chkScreenshot->isChecked() ? m_screenshotPath : QString()});
    fields.append(
        {QStringLiteral("log"), m_chkLog->isChecked() ? m_memLog->toPlainText() : QString()});
    return fields;
}

bool TExceptionReportDlg::Send() {
    // Send can be called directly even though its button and link are disabled without an address.
    if (m_address.isEmpty())
        return false;
    const TFormFields fields = FormFields();
    try {
        // A malformed or disallowed address makes PostReport throw, which lands in the catch
        // below.
        const TReportAnswer answer = PostReport(QUrl(m_address), fields);
        // Only 2xx counts. Redirects are not followed, so a 3xx answer is reported as not
        // accepted.
        if (answer.Status < 200 || answer.Status > 299) {
            QMessageBox::warning(
                this, windowTitle(),
                QStringLiteral("The report was not accepted (HTTP %1).").arg(answer.Status));
            return false;
        }
        // Kept for ShowExceptionReportDialog, which reads it after exec returns.
        m_responseText = QString::fromUtf8(answer.Body);
    } catch (const std::exception &e) {
        // Any thrown failure is shown, and the dialog stays open for another try.
        QMessageBox::warning(this, windowTitle(), exceptionMessage(e));
        return false;
    }
    // Only what reached the server is forgotten.
    if (m_chkLog->isChecked() && DebugMemoryLog())
        DebugMemoryLog()->Clear();
    // Ends exec in ShowExceptionReportDialog.
    accept();
    return true;
}

void SetReportSystemInfo(std::function<QString()> systemInfo, const QString &appVersion) {
    g_systemInfo = std::move(systemInfo);
    g_appVersion = appVersion;
}

QString CaptureActiveWindow() {
    QWidget *window = QApplication::activeWindow();
    if (!window)
        return QString();
    try {
        const QString path =
            DataFolder(QStringLiteral("Velmora")) + QStringLiteral("screenshot.jpg");
        // The old file is removed first because NewOnly refuses an existing file. If removal
        // fails, the open fails too and no path is returned.
        QFile::remove(path);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return QString();
        // JPEG at quality 70 of 100, written into the file opened above.
        if (!window->grab().save(&file, "JPG", 70)) {
            // Removes a partly written file so no broken picture is left behind.
            file.remove();
            return QString();
        }
        return path;
    } catch (const std::exception &e) {
        TLog::GlobalLogger()->debug(exceptionMessage(e));
        return QString();
    }
}

void ShowExceptionReportDialog(const QString &message) {
    // Returns without showing anything when a report is already open, or when the application has
    // no widgets (not a QApplication).
    if (g_reportOpen || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    g_reportOpen = true;
    // The guard's destructor clears the flag on every way out, including exceptions.
    struct TOpenGuard {
        ~TOpenGuard() { g_reportOpen = false; }
    } openGuard;
    // Taken before the dialog opens, so the picture shows the window that was active at the error,
    // not the report dialog.
    const QString screenshot = CaptureActiveWindow();
    QString response;
    {
        // The block destroys the report dialog before its screenshot file is removed and before
        // the answer opens over the window that is then active.
        TExceptionReportDlg dialog(message, screenshot, QApplication::activeWindow());
        dialog.exec();
        response = dialog.ResponseText();
    }
    // The file is deleted whether or not the report was sent.
    if (!screenshot.isEmpty())
        QFile::remove(screenshot);
    if (!response.isEmpty())
        ShowAnswer(response, QApplication::activeWindow());
}

} // namespace velmora
