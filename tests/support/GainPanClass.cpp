// Test programs that link the engine: the gain/pan filter's class is served in process before
// any test runs, as its module serves it once registered (revoked at the program's end).
#include "CFactoryTemplate.h"
#include "CFilter.h"
#include "ComApi.h"
#include "GainPanFilter.h"
#include "PanmixMixers.h"

namespace
{
    const CFactoryTemplate g_gainPanTemplate = {u"Panmix Plug-In", &CLSID_GainPanFilter, &CFilter::CreateInstance, nullptr, nullptr};

    struct GainPanClass
    {
        GainPanClass()
        {
            DetectSimdSupport();
            IClassFactory* pFactory = nullptr;
            if (FAILED(AMovieGetClassObject(&g_gainPanTemplate, 1, CLSID_GainPanFilter, IID_IClassFactory, reinterpret_cast<void**>(&pFactory))))
                return;
            CoRegisterClassObject(CLSID_GainPanFilter, pFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &dwCookie);
            pFactory->Release();
        }
        // A test may take the class away for a while and register the same factory again:
        // the newest registration is the one left.
        ~GainPanClass()
        {
            if (dwCookie != 0)
                MorvaneRevokeBuiltInClass(CLSID_GainPanFilter);
        }
        DWORD dwCookie = 0;
    };
    const GainPanClass g_gainPanClass;
}
