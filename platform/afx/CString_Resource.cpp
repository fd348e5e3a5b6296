// CString::LoadString: strings from the resource module.

#include "CString.h"

#include "AfxDefs.h"
#include "ResourceApi.h"

BOOL CString::LoadString(UINT nID)
{
    // A string resource holds at most 65535 characters; grow until the text fits.
    for (int size = 256; size <= 65536 * 2; size *= 2)
    {
        std::u16string buffer(static_cast<size_t>(size), u'\0');
        int n = ::LoadString(AfxGetResourceHandle(), nID, buffer.data(), size);
        if (n <= 0)
        {
            m_str.clear();
            return FALSE;
        }
        if (n < size - 1)
        {
            buffer.resize(static_cast<size_t>(n));
            m_str = std::move(buffer);
            return TRUE;
        }
    }
    m_str.clear();
    return FALSE;
}
