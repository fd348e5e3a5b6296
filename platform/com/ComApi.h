#pragma once

// COM start-up, object creation by class id, the task allocator and GUID text.
// Creation looks first in the class table of the process (CoRegisterClassObject: built-in
// classes and test doubles), then under HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, whose
// default value is the path of a shared library exporting DllGetClassObject. A library is
// loaded once and kept until CoFreeUnusedLibraries finds that its DllCanUnloadNow answers S_OK.
// Threads: [any]. Creation may block (loads libraries, reads the registry); the task allocator
// allocates. Nothing here is for the render path.

#include "Unknwn.h"
#include "ObjIdl.h"

// Class contexts.
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// CoInitializeEx models.
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

// CoRegisterClassObject flags.
#define REGCLS_SINGLEUSE 0
#define REGCLS_MULTIPLEUSE 1
#define REGCLS_MULTI_SEPARATE 2
#define REGCLS_SUSPENDED 4

// The exports of an in-process server.
typedef HRESULT (*LPFNGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT (*LPFNCANUNLOADNOW)();
typedef HRESULT (*LPFNREGISTERSERVER)();

// [any] never blocks. Counted per thread: S_OK the first time on a thread, S_FALSE when the
// thread is already initialised (each call needs its CoUninitialize); RPC_E_CHANGED_MODE when
// the thread was initialised with the other model (not counted). Object creation works on
// threads that never called it as well.
HRESULT CoInitialize(LPVOID pvReserved);
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
void CoUninitialize();

// [any] never blocks. OLE start-up is COM start-up on an apartment-threaded thread (the
// clipboard and drag and drop need nothing more here).
HRESULT OleInitialize(LPVOID pvReserved);
void OleUninitialize();

// [any] may block. Creates an object of a class: *ppv is nulled first; E_POINTER for a null
// ppv; REGDB_E_CLASSNOTREG when no class table entry and no registered in-process server
// exist; CO_E_DLLNOTFOUND when the library cannot be loaded (it is no library, or it is
// missing), CO_E_ERRORINDLL when it has no DllGetClassObject; both failures write a line
// naming the library to the debug output. The class factory's own errors
// (CLASS_E_NOAGGREGATION, ...) come as they are. A C++ exception thrown by the server's
// DllGetClassObject or its factory passes on to the caller, whose plug-in guard handles it (a
// line naming the library is written for DllGetClassObject); the library stays loaded and the
// class table stays usable.
// (AddRef'd, caller releases)
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);

// [any] may block. The class object of a class, found as CoCreateInstance finds it.
// (AddRef'd, caller releases)
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID* ppv);

// [any] never blocks. Adds a class object to the class table of the process (it is AddRef'd
// and kept until revoked); *lpdwRegister receives the cookie for CoRevokeClassObject. A class
// in the table wins over a registered server of the same class id.
HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags, LPDWORD lpdwRegister);
HRESULT CoRevokeClassObject(DWORD dwRegister);

// [any] never blocks. The same for a class built into the program (or a test double): the
// factory is AddRef'd and kept until MorvaneRevokeBuiltInClass (which revokes the newest
// registration of that class id; S_FALSE when there is none).
HRESULT MorvaneRegisterBuiltInClass(REFCLSID rclsid, IClassFactory* pFactory);
HRESULT MorvaneRevokeBuiltInClass(REFCLSID rclsid);

// [any] may block. Unloads every server library whose DllCanUnloadNow answers S_OK (a
// library whose DllCanUnloadNow throws stays loaded).
void CoFreeUnusedLibraries();

// [any] may block (allocates). The task allocator: memory passed across modules.
LPVOID CoTaskMemAlloc(SIZE_T cb);
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
void CoTaskMemFree(LPVOID pv);

// [any] never blocks. GUID text in the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
// StringFromGUID2 answers the characters written with the NUL (39), or 0 when cchMax < 39.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// [any] may block (allocates). The text in task memory (caller frees with CoTaskMemFree).
HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
// [any] may block. Braces form, else a ProgID looked up in the registry; CO_E_CLASSSTRING
// for anything else. A null string is CLSID_NULL.
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
// [any] never blocks. Braces form only; E_INVALIDARG otherwise.
HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid);
// [any] may block. HKEY_CLASSES_ROOT\<ProgID>\CLSID and HKEY_CLASSES_ROOT\CLSID\{clsid}\ProgID.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);

// The user type name of a class: USERCLASSTYPE_FULL is the default value of
// HKEY_CLASSES_ROOT\CLSID\{clsid}; the short and application forms come from its
// "AuxUserType\2" and "AuxUserType\3" keys, else the full name. REGDB_E_CLASSNOTREG when the
// class has none (an empty name counts as none). [any] may block. (task memory, caller frees)
enum USERCLASSTYPE
{
    USERCLASSTYPE_FULL = 1,
    USERCLASSTYPE_SHORT = 2,
    USERCLASSTYPE_APPNAME = 3
};
HRESULT OleRegGetUserType(REFCLSID clsid, DWORD dwFormOfType, LPOLESTR* pszUserType);

// [any] never blocks. The task allocator as an interface (the same memory as CoTaskMemAlloc).
// (AddRef'd, caller releases; releasing it is harmless)
HRESULT CoGetMalloc(DWORD dwMemContext, IMalloc** ppMalloc);
