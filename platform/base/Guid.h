#pragma once

// GUIDs with the Windows memory layout (32/16/16/8x8) and the registry text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".

#include "WinTypes.h"

#include <cstring>
#include <type_traits>

struct GUID
{
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);

typedef GUID IID;
typedef GUID CLSID;
typedef GUID FMTID;
typedef GUID* LPGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool operator==(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

inline bool operator!=(const GUID& a, const GUID& b)
{
    return !(a == b);
}

// Byte order of the memory image, for ordered containers keyed by GUID.
inline bool operator<(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) < 0;
}

inline BOOL IsEqualGUID(REFGUID a, REFGUID b)
{
    return a == b;
}
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
#define InlineIsEqualGUID(a, b) IsEqualGUID(a, b)

// DEFINE_GUID(name, l, w1, w2, b1, ..., b8) defines a named constant GUID.
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

DEFINE_GUID(GUID_NULL, 0x00000000, 0x0000, 0x0000, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00);
#define CLSID_NULL GUID_NULL
#define IID_NULL GUID_NULL

// __uuidof(Interface): an interface's id, bound to the type by MORVANE_DEFINE_IID.
template <typename T>
struct InterfaceId;

#define MORVANE_DEFINE_IID(Interface, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    DEFINE_GUID(IID_##Interface, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8);     \
    template <>                                                                 \
    struct InterfaceId<Interface>                                               \
    {                                                                           \
        static constexpr const GUID& value = IID_##Interface;                   \
    }

#define __uuidof(T) (InterfaceId<std::remove_cv_t<std::remove_pointer_t<T>>>::value)

// The text form, 38 characters plus the terminating NUL. Returns the characters written (39).
int GuidToString(REFGUID guid, WCHAR* text, int cchMax);

// Parses the text form (braces required, hex digits of either case). FALSE on any other text.
BOOL GuidFromString(const WCHAR* text, GUID* guid);

// A new random GUID (version 4).
HRESULT CoCreateGuid(GUID* guid);
