/*
 * Builds the singleton on first call; if Construct throws, the object is deleted and the singleton
 * is cleared if it pointed there.
 */
#include "Velmora.h"

namespace velmora {

TApp &TVelmora::Instance() {
    if (TApp *existing = Singleton())
        return *existing;
    std::unique_ptr<TVelmora> app(new TVelmora);
    try {
        app->Construct();
    } catch (...) {
        if (Singleton() == app.get())
            ClearSingleton();
        throw;
    }
    return *app.release();
}

} // namespace velmora
