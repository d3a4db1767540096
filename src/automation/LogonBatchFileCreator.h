// Writes the batch (shell) file that runs a saved session unattended.
#pragma once

namespace velmora {

class TDBLogonOption;

class TLogonBatchFileCreator {
public:
    void SetSourceLogonOption(TDBLogonOption *option) { m_source = option; }
    void SetDestLogonOption(TDBLogonOption *option) { m_dest = option; }
    TDBLogonOption *SourceLogonOption() const { return m_source; }
    TDBLogonOption *DestLogonOption() const { return m_dest; }

private:
    TDBLogonOption *m_source = nullptr;
    TDBLogonOption *m_dest = nullptr;
};

} // namespace velmora
