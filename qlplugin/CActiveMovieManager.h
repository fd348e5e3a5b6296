#pragma once

// CActiveMovieManager: what QlPlugIn exports to a plug-in library. While it is loaded the
// plug-in hands each of its factories to AddFactory; its own COM entry points forward to
// GetClassObject, CanUnloadNow, RegisterServer and UnregisterServer. Each processing factory
// becomes a class of wrapper filters, each page factory a class of property pages.
// At most 32 factories of each kind and 128 in all are served.
// Ownership: static members only; the factories stay the plug-in's. Threads: [ui]; the tables
// are not locked, so every factory is added before any class object is asked for or any
// registration runs (a plug-in adds them while it is being loaded).

#include "IPlugInFactories.h"
#include "QlPlugInApi.h"

struct CFactoryKindTable;

class QLPLUGIN_API CActiveMovieManager
{
public:
    // E_POINTER for a null factory; E_UNEXPECTED when 128 templates or 32 factories of the kind
    // are served already (nothing is added then). A factory whose class id is served already
    // takes the earlier one's place (a plug-in library loaded again after it was unloaded).
    static HRESULT AddFactory(IInPlaceFactory* pFactory);
    static HRESULT AddFactory(IBufToBufFactory* pFactory);
    static HRESULT AddFactory(IAsyncFactory* pFactory);
    static HRESULT AddFactory(IPropPageFactory* pFactory);

    // [ui] may block. Registers every served class as a class of the plug-in library hInstance:
    // the class keys, for processing classes the filter mapper entry and the "QuillanePlugIns"
    // key. Without a filter mapper, a message box and the mapper's failure. A registration that
    // stops part-way returns its failure.
    static HRESULT RegisterServer(HINSTANCE hInstance);
    // [ui] may block. Removes what RegisterServer wrote; a removal that stops part-way returns
    // its failure.
    static HRESULT UnregisterServer();
    // DllGetClassObject over the served classes.
    static HRESULT GetClassObject(const GUID& rclsid, const GUID& riid, void** ppv);
    // DllCanUnloadNow: S_OK when no object of QlPlugIn is alive and no class object is locked.
    static HRESULT CanUnloadNow();

    CActiveMovieManager& operator=(const CActiveMovieManager& other);

private:
    static HRESULT AddFactoryToTable(IPlugInFactory* pFactory, CFactoryKindTable& table,
                                     IPlugInRegistration* pRegistration);
};

// [ui] may block. Registers the plug-in library at pszPath (system code page): loads it (COM is
// initialised on the calling thread and left so), calls its DllRegisterServer and frees it.
// TRUE when the export exists and succeeded. Factories the library added while it was loaded
// are forgotten when it is unloaded; those added before stay served.
extern "C" QLPLUGIN_API BOOL RegisterAX(LPCSTR pszPath);
