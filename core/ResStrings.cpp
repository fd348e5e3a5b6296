/*
 * Reads texts from a module's string table and version record. LoadStringFromModule writes into
 * the next slot of the calling thread's ring, and LoadResString and LoadResText build on it;
 * LoadResText returns a CString, which the file-error messages use for their resource wording.
 * LoadStringList reads the resource directly instead, so its lists are not bound to the size of a
 * slot.
 */
#include "ResStrings.h"

#include <algorithm>

#include "Afx.h"

#include <array>
#include <memory>
#include <vector>

namespace
{
const int kSlotCount = 32;
const int kSlotChars = 512;

const WCHAR s_szEmpty[1] = {0};

// One ring per thread, made on the thread's first call.
struct CStringRing
{
    std::array<std::array<WCHAR, kSlotChars>, kSlotCount> slots{};
    int nNext = 0;
};

CStringRing* GetThreadRing()
{
    thread_local std::unique_ptr<CStringRing> t_ring;
    if (!t_ring)
        t_ring.reset(new (std::nothrow) CStringRing);
    return t_ring.get();
}
}  // namespace

LPCWSTR LoadStringFromModule(HMODULE hModule, UINT nId)
{
    CStringRing* pRing = GetThreadRing();
    if (!pRing)
        return s_szEmpty;
    WCHAR* pSlot = pRing->slots[pRing->nNext].data();
    pRing->nNext = (pRing->nNext + 1) % kSlotCount;
    int cch = LoadString(hModule, nId, pSlot, kSlotChars);
    pSlot[kSlotChars - 1] = 0;
    if (cch <= 0)
        return s_szEmpty;
    return pSlot;
}

LPCWSTR LoadResString(UINT nId)
{
    return LoadStringFromModule(AfxGetResourceHandle(), nId);
}

CString LoadResText(UINT nId, LPCWSTR pszFallback)
{
    LPCWSTR psz = LoadResString(nId);
    return CString((psz != nullptr && *psz != 0) ? psz : pszFallback);
}

CString FileOpenErrorText(LPCWSTR pszPath)
{
    CString strName(pszPath ? pszPath : u"");
    // ReverseFind gives -1 when there is no slash, and Mid(0) then keeps the whole text. For
    // C:\Songs\a.ptn the last slash is at 8, so the name starts at 9.
    const int nSlash = std::max(strName.ReverseFind(u'\\'), strName.ReverseFind(u'/'));
    strName = strName.Mid(nSlash + 1);
    CString strText;
    strText.Format(LoadResText(16392, u"There was an error opening the file \"%s\"."), static_cast<LPCWSTR>(strName));
    return strText;
}

CString FileSaveErrorText(LPCWSTR pszPath, HRESULT hr)
{
    const bool bRoom = hr == STG_E_MEDIUMFULL || hr == HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    WCHAR szCause[257] = {};
    // The system is asked for a text only when hr is a failure other than want of room; a code it
    // has no text for gets the usual message too.
    if (bRoom || SUCCEEDED(hr) ||
        FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(hr), 0,
                      szCause, 257, nullptr) == 0)
        return LoadResText(16388, u"The file could not be saved. There may not be enough space on the drive.");
    CString strText;
    strText.Format(u"The file '%s' could not be saved. %s", pszPath ? pszPath : u"", szCause);
    return strText;
}

BOOL LoadStringList(HMODULE hModule, UINT nId, LPWSTR pBuffer, int cchCapacity)
{
    if (!pBuffer || cchCapacity <= 0)
        return FALSE;
    pBuffer[0] = 0;
    LPWSTR pResource = nullptr;
    // With a capacity of 0 LoadString copies nothing and stores a pointer to the resource itself,
    // which is read-only and need not end with a NUL, so only cch bounds the reading.
    int cch = LoadString(hModule, nId, reinterpret_cast<LPWSTR>(&pResource), 0);
    if (cch <= 0 || !pResource)
        return FALSE;
    // The pieces, each ended by a NUL, and the closing NUL must fit.
    BOOL bEndsWithSeparator = pResource[cch - 1] == u'^' || pResource[cch - 1] == 0;
    // The list a^b^ has 4 characters and needs 5; a^b has 3 and also needs 5, as its last piece
    // still lacks its own NUL.
    int cchNeeded = cch + (bEndsWithSeparator ? 1 : 2);
    if (cchNeeded > cchCapacity)
        return FALSE;
    int nPieces = 0;
    BOOL bInPiece = FALSE;
    for (int i = 0; i < cch; ++i)
    {
        WCHAR ch = pResource[i];
        if (ch == u'^' || ch == 0)
        {
            pBuffer[i] = 0;
            bInPiece = FALSE;
        }
        else
        {
            pBuffer[i] = ch;
            if (!bInPiece)
                ++nPieces;
            bInPiece = TRUE;
        }
    }
    for (int i = cch; i < cchNeeded; ++i)
        pBuffer[i] = 0;
    // An odd count gives FALSE although the buffer holds the list; separators alone make 0 pieces
    // and give TRUE.
    return (nPieces % 2) == 0 ? TRUE : FALSE;
}

BOOL GetVersionInfoString(HMODULE hModule, LPCWSTR pszKey, CString& strValue)
{
    strValue.Empty();
    if (!pszKey)
        return FALSE;
    WCHAR szPath[MAX_PATH + 1] = {};
    DWORD cchPath = GetModuleFileName(hModule, szPath, MAX_PATH);
    // A result equal to the size passed means that the path was cut off.
    if (cchPath == 0 || cchPath >= MAX_PATH)
        return FALSE;
    DWORD dwHandle = 0;
    DWORD cbInfo = GetFileVersionInfoSize(szPath, &dwHandle);
    if (cbInfo == 0 || cbInfo > 65535)
        return FALSE;
    std::vector<BYTE> info(cbInfo);
    if (!GetFileVersionInfo(szPath, 0, cbInfo, info.data()))
        return FALSE;
    CString strQuery(u"\\StringFileInfo\\040904b0\\");
    strQuery += pszKey;
    LPVOID pValue = nullptr;
    UINT cchValue = 0;
    if (!VerQueryValue(info.data(), strQuery, &pValue, &cchValue) || !pValue)
        return FALSE;
    // pValue points into info, which ends with this function, so the text is taken into strValue
    // here.
    strValue = static_cast<LPCWSTR>(pValue);
    return TRUE;
}
