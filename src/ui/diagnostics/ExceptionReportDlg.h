// "Error Message": what went wrong, a screenshot of the window it happened in and the debug log,
// and "Send Report", which posts them as a multipart form to the report address the user set.
// Nothing is sent before the user presses it.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QUrl>
#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

using TFormFields = QList<QPair<QString, QString>>;

// The value "ReportAddress" under Software\Halvorn\Velmora; empty (nothing can be sent) unless
// the user set one.
QString ReportAddressSetting();
// An https address, or an http one on this machine (for tests); false with why otherwise.
bool IsAllowedReportAddress(const QUrl &url, QString *why = nullptr);

struct TReportAnswer {
    int Status = 0;
    QByteArray Body;
};
// Posts the fields as multipart/form-data: a field whose name contains "screenshot" is the file
// it names, every other one a UTF-8 text part. Follows no redirect. Throws EVelmora when the
// address is not allowed or the request fails; a non-2xx answer is returned as it is.
TReportAnswer PostReport(const QUrl &url, const TFormFields &fields, int timeoutMs = 30000);

class TExceptionReportDlg : public QDialog {
    Q_OBJECT
public:
    // screenshotPath: the picture of the active window; empty when there was none.
    TExceptionReportDlg(const QString &message, const QString &screenshotPath,
                        QWidget *parent = nullptr);

    // "Assertion failure", "Memory Error", "Database Error" or the message itself.
    static QString TitleFor(const QString &message);
    // The fields as they are sent now, "screenshot" and "log" included as the boxes say.
    TFormFields FormFields() const;
    // Posts the report to the address; after a 2xx answer the sent debug log is cleared and
    // the dialog closes. A failure is shown and the dialog stays open. True when sent.
    bool Send();
    const QString &ResponseText() const { return m_responseText; }
    void SetReportAddress(const QString &address);

private:
    QString m_message;
    QString m_screenshotPath;
    QString m_address;
    TFormFields m_fields;
    QString m_responseText;
    QLabel *m_lblMessage;
    QLabel *m_lblNotify;
    QCheckBox *m_chkScreenshot;
    QLabel *m_imgScreenshot;
    QCheckBox *m_chkLog;
    QPlainTextEdit *m_memLog;
    QPushButton *m_btnSend;
};

// What the report adds about the program: its system information and version. The application
// sets it at start-up.
void SetReportSystemInfo(std::function<QString()> systemInfo, const QString &appVersion);

// Saves a picture of the active window as an owner-only file in the data folder; empty when no
// window is active.
QString CaptureActiveWindow();

// The exception reporter of the windowed run: screenshot, dialog, the server's answer as plain
// text; the screenshot file is deleted afterwards. A report asked for while one is open is only
// logged (the message is in the log already).
void ShowExceptionReportDialog(const QString &message);

} // namespace velmora
