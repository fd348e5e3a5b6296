#pragma once

// JovLoggerModule: the logging server module: its lock count (objects, class-object locks and
// server references), its two class objects, the server singleton and its registration.
// Ownership: process-wide state; Term releases the server and is run when the module unloads.
// Threads: [any]. Locks: the lock count is atomic; a mutex guards the creation of the server.

#include "JovLogInterfaces.h"

class JovLoggerModule
{
public:
    // [any] never blocks. Counts a lock on the module; returns the new count.
    static ULONG Lock();
    static ULONG Unlock();
    static LONG GetLockCount();

    // [any] may block. The class object of JovLog or JovLogServer (AddRef'd, caller releases).
    static HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

    // [any] may block. The server singleton, made on first use (AddRef'd, caller releases).
    static HRESULT GetServer(REFIID riid, void** ppv);

    // [ui] may block. Writes or removes the classes' and the type library's registry entries.
    static HRESULT RegisterServer(LPCWSTR pszModulePath);
    static HRESULT UnregisterServer();

    // [any] may block. Destroys the server singleton (its clients hear OnServerShutdown(0)).
    static void Term();
};
