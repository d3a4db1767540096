// Where the engine's text lines go: the base outputer appends them to an optional run log.
#pragma once

#include "base/RttiUtil.h"

#include <QString>

namespace velmora {

class TOutputer : public TObject {
public:
    const QString &LogFileName() const { return m_logFileName; }
    // An empty name writes no log.
    void SetLogFile(const QString &name) { m_logFileName = name; }

    virtual void HookEvents() {}
    virtual void Clear() {}
    // Appends "[yyyy-mm-dd hh:mm:ss:zzz] text" as one line to the run log when one is set; the
    // file is opened, appended to and closed for every line. Throws EInOutError when it cannot.
    virtual void Output(const QString &text);

private:
    QString m_logFileName;
};

} // namespace velmora
