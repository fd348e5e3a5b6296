#pragma once

// CAsioDriverList: the host layer's driver list and loading. The drivers are the sub keys of
// HKEY_LOCAL_MACHINE "software\asio", each naming its driver ("JACK") and holding the
// driver's class id ("CLSID") and a description ("Description"). Loading a driver creates it
// by class id (CoCreateInstance) and makes it the one the ASIO* calls of Asio.h reach; one
// driver is loaded at a time.
// Ownership: the loaded driver is held by the host layer until it is removed (ASIOExit
// removes it too). Threads: [any] may block (registry, module loading); not the render path.

#include "Asio.h"

#include <string>
#include <vector>

class CAsioDriverList
{
public:
    // [any] may block. The drivers' names, in the registry's order.
    static std::vector<std::string> GetDriverNames();
    // [any] may block. Loads the driver of a name (compared without regard to case): S_OK;
    // E_UNEXPECTED when a driver is loaded already; REGDB_E_CLASSNOTREG when the name or its
    // class is unknown; the creation's failure otherwise.
    static HRESULT LoadDriver(const char* name);
    // [any] may block. Releases the loaded driver (nothing when none).
    static void RemoveCurrentDriver();
    // [any] never blocks. The loaded driver's name, or "".
    static std::string GetCurrentDriverName();
};
