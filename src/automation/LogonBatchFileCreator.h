// Writes the batch (shell) file that runs a saved session unattended: the application keeps one
// creator with the two current logons and opens the "Create Batch File" dialog from it.
#pragma once

#include <QString>

class QWidget;

namespace velmora {

class TDBLogonOption;

class TLogonBatchFileCreator {
public:
    void SetSourceLogonOption(TDBLogonOption *option) { m_source = option; }
    void SetDestLogonOption(TDBLogonOption *option) { m_dest = option; }
    TDBLogonOption *SourceLogonOption() const { return m_source; }
    TDBLogonOption *DestLogonOption() const { return m_dest; }

    // The dialog with every name empty; true when a batch file was written.
    bool Show(QWidget *parent = nullptr) const;
    // The dialog for a saved session: the session file set, the log and batch file names made
    // from it. The session save flow calls this after "Save && Make Batch File".
    bool ShowForSession(const QString &sessionFile, QWidget *parent = nullptr) const;

private:
    TDBLogonOption *m_source = nullptr;
    TDBLogonOption *m_dest = nullptr;
};

} // namespace velmora
