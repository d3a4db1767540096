// "Database Information": the database type and server version of each side that is logged on,
// with a button that copies the text.
#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace velmora {

class TDBObjectFactory;

class TDBInfoDlg : public QDialog {
    Q_OBJECT
public:
    // Either factory may be null (that side is left out).
    TDBInfoDlg(TDBObjectFactory *source, TDBObjectFactory *target, QWidget *parent = nullptr);

    // Refills memInfo: per connected side "[Source DB]" or "[Target DB]", "DB Type: <type>",
    // "Version: <server version>" and an empty line. Runs on every show.
    void FillInfo();
    // memInfo's whole text onto the clipboard.
    void CopyInfo();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDBObjectFactory *m_source;
    TDBObjectFactory *m_target;
    QPlainTextEdit *m_memInfo;
};

} // namespace velmora
