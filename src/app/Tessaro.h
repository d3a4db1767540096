// The product's application: its session object factory and the windowed run.
#pragma once

#include "DBConvertApp.h"

namespace velmora {

class TTessaro : public TDBConvertApp {
public:
    void CreateSessionObjectFactory() override;
    bool UseStandardDateTimeText() const override { return true; }
    // Shows the main window and runs the event loop until it closes.
    void RunGUI() override;
};

} // namespace velmora
