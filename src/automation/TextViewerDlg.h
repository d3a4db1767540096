// A read-only view of a text file, so a written script is shown to the user without being run.
#pragma once

#include <QDialog>

namespace velmora {

class TTextViewerDlg : public QDialog {
    Q_OBJECT
public:
    // The file's text in memoText; a file that cannot be read shows why instead.
    explicit TTextViewerDlg(const QString &fileName, QWidget *parent = nullptr);
};

} // namespace velmora
