// Test programs of the model: the engine's persistent classes are registered before any test
// runs, as the application's start-up registers them.
#include "EngineClasses.h"

namespace
{
    const HRESULT g_hrEngineClasses = RegisterEngineClasses();
}
