// libksuser.so: KsCreatePin over the ALSA filters (Ks.h, KsAlsaDevices.h).

#include "Ks.h"
#include "KsAlsaDevices.h"

// Exports pin creation under the name callers bind at run time and passes the arguments and result
// through unchanged to the ALSA layer.
extern "C" __attribute__((visibility("default"))) DWORD WINAPI KsCreatePin(HANDLE FilterHandle, PKSPIN_CONNECT Connect,
                                                                          ACCESS_MASK DesiredAccess, PHANDLE ConnectionHandle)
{
    return KsAlsaCreatePin(FilterHandle, Connect, DesiredAccess, ConnectionHandle);
}
