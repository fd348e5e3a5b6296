// Test programs of the model: the engine's persistent classes and the buffer matcher's class
// object are registered before any test runs, as the application's start-up registers them
// (the matcher's is revoked at the program's end).
#include "CBufMatcher.h"
#include "ComApi.h"
#include "EngineClasses.h"

namespace
{
    const HRESULT g_hrEngineClasses = RegisterEngineClasses();

    struct MatcherClass
    {
        MatcherClass() { RegisterBufMatcherClass(&dwCookie); }
        ~MatcherClass()
        {
            if (dwCookie != 0)
                CoRevokeClassObject(dwCookie);
        }
        DWORD dwCookie = 0;
    };
    const MatcherClass g_matcherClass;
}
