/*
 * Turns the layout of a frame's bars into bytes and back, and keeps those bytes in the
 * application's profile. SaveState goes through SaveToBytes and LoadState through LoadFromBytes;
 * both rely on Serialize, whose storing and loading halves must name the same fields in the same
 * order. A load builds its records aside and replaces m_arrBarInfo only at the end, so a failed
 * load leaves the previous layout.
 */
#include "CDockState.h"

#include "CArchive.h"
#include "CException.h"
#include "CMemFile.h"
#include "CWinApp.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDockState, CObject)

namespace
{
const LPCTSTR kStateEntry = _T("DockState");

// These bits are stored, so a changed value would misread layouts already saved. A visible bar
// docked horizontally with docking enabled gives 0x01 | 0x04 | 0x10 = 0x15.
enum : BYTE
{
    kVisible = 0x01,
    kFloating = 0x02,
    kHorz = 0x04,
    kDockBar = 0x08,
    kDocking = 0x10
};

void WritePoint(CArchive& ar, const CPoint& pt)
{
    ar << static_cast<LONG>(pt.x) << static_cast<LONG>(pt.y);
}
CPoint ReadPoint(CArchive& ar)
{
    LONG x = 0, y = 0;
    ar >> x >> y;
    return CPoint(x, y);
}
}  // namespace

CDockState::CDockState()
{
    int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    m_rectDevice = CRect(0, 0, cx, cy);
    m_rectClip = CRect(0, 0, cx - ::GetSystemMetrics(SM_CXICON), cy - ::GetSystemMetrics(SM_CYICON));
}

CDockState::~CDockState() = default;

void CDockState::Clear()
{
    m_arrBarInfo.clear();
}

// Each axis is limited on its own, and the right and bottom edges count as inside. With a screen
// 1920 wide and icons 32 wide, x = 2500 becomes 1888 and x = -40 becomes 0.
void CDockState::ClipPoint(CPoint& pt) const
{
    pt.x = std::max<LONG>(m_rectClip.left, std::min<LONG>(pt.x, m_rectClip.right));
    pt.y = std::max<LONG>(m_rectClip.top, std::min<LONG>(pt.y, m_rectClip.bottom));
}

void CDockState::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
    {
        ar << static_cast<WORD>(kVersion) << static_cast<DWORD>(m_arrBarInfo.size());
        for (const auto& pInfo : m_arrBarInfo)
        {
            BYTE flags = (pInfo->m_bVisible ? kVisible : 0) | (pInfo->m_bFloating ? kFloating : 0) | (pInfo->m_bHorz ? kHorz : 0) |
                         (pInfo->m_bDockBar ? kDockBar : 0) | (pInfo->m_bDocking ? kDocking : 0);
            // The fixed fields of one entry add up to 53 bytes and each id adds 4; with the 6-byte
            // header, a single bar without ids takes 59.
            ar << static_cast<DWORD>(pInfo->m_nBarID) << flags;
            WritePoint(ar, pInfo->m_pointPos);
            ar << static_cast<LONG>(pInfo->m_nMRUWidth) << static_cast<DWORD>(pInfo->m_uMRUDockID);
            WritePoint(ar, pInfo->m_rectMRUDockPos.TopLeft());
            WritePoint(ar, pInfo->m_rectMRUDockPos.BottomRight());
            ar << static_cast<DWORD>(pInfo->m_dwMRUFloatStyle);
            WritePoint(ar, pInfo->m_ptMRUFloatPos);
            ar << static_cast<DWORD>(pInfo->m_arrBarID.size());
            for (UINT nID : pInfo->m_arrBarID)
                ar << static_cast<DWORD>(nID);
        }
        return;
    }
    // Loading: everything is read and checked before the state changes.
    WORD wVersion = 0;
    DWORD nBars = 0;
    ar >> wVersion >> nBars;
    if (wVersion != kVersion || nBars > kMaxBars)
        AfxThrowArchiveException(CArchiveException::badIndex);
    std::vector<std::unique_ptr<CControlBarInfo>> bars;
    for (DWORD i = 0; i < nBars; ++i)
    {
        auto pInfo = std::make_unique<CControlBarInfo>();
        DWORD nID = 0, uMRU = 0, dwFloat = 0, nIDs = 0;
        BYTE flags = 0;
        LONG nWidth = 0;
        ar >> nID >> flags;
        // A bit outside the five known ones, such as 0x20, refuses the whole load.
        if (flags & ~static_cast<BYTE>(kVisible | kFloating | kHorz | kDockBar | kDocking))
            AfxThrowArchiveException(CArchiveException::badIndex);
        pInfo->m_nBarID = nID;
        pInfo->m_bVisible = (flags & kVisible) != 0;
        pInfo->m_bFloating = (flags & kFloating) != 0;
        pInfo->m_bHorz = (flags & kHorz) != 0;
        pInfo->m_bDockBar = (flags & kDockBar) != 0;
        pInfo->m_bDocking = (flags & kDocking) != 0;
        pInfo->m_pointPos = ReadPoint(ar);
        ar >> nWidth >> uMRU;
        pInfo->m_nMRUWidth = nWidth;
        pInfo->m_uMRUDockID = uMRU;
        // Two declarators run left to right, so the top-left corner is read first, as it was
        // written. Passing both calls as arguments to CRect would leave their order open.
        CPoint tl = ReadPoint(ar), br = ReadPoint(ar);
        pInfo->m_rectMRUDockPos = CRect(tl, br);
        ar >> dwFloat;
        pInfo->m_dwMRUFloatStyle = dwFloat;
        pInfo->m_ptMRUFloatPos = ReadPoint(ar);
        ar >> nIDs;
        // The count is limited before resize allocates for it, and a bar that is not a dock bar
        // may not carry ids.
        if (nIDs > kMaxIds || (nIDs != 0 && !pInfo->m_bDockBar))
            AfxThrowArchiveException(CArchiveException::badIndex);
        pInfo->m_arrBarID.resize(nIDs);
        for (DWORD j = 0; j < nIDs; ++j)
        {
            DWORD nBarID = 0;
            ar >> nBarID;
            pInfo->m_arrBarID[j] = nBarID;
        }
        bars.push_back(std::move(pInfo));
    }
    // The replaced records now sit in the local vector and are freed on return.
    m_arrBarInfo.swap(bars);
}

void CDockState::SaveToBytes(std::vector<BYTE>& bytes)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        Serialize(ar);
        // Close writes out what the archive still buffers, so the length taken below covers the
        // whole state.
        ar.Close();
    }
    ULONGLONG nLength = file.GetLength();
    bytes.resize(static_cast<size_t>(nLength));
    file.SeekToBegin();
    if (!bytes.empty())
        file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
}

BOOL CDockState::LoadFromBytes(const BYTE* pBytes, size_t cb)
{
    if (pBytes == nullptr || cb == 0 || cb > 0x7FFFFFFF)
        return FALSE;
    std::vector<BYTE> copy(pBytes, pBytes + cb);
    CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
    try
    {
        CArchive ar(&file, CArchive::load);
        Serialize(ar);
        ar.Close();
    }
    catch (CException* e)
    {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

BOOL CDockState::LoadState(LPCTSTR lpszProfileName)
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr || lpszProfileName == nullptr)
        return FALSE;
    LPBYTE pData = nullptr;
    UINT cb = 0;
    if (!pApp->GetProfileBinary(lpszProfileName, kStateEntry, &pData, &cb))
        return FALSE;
    BOOL bOk = LoadFromBytes(pData, cb);
    // GetProfileBinary hands over an array the caller must free, whether or not its bytes were
    // accepted.
    delete[] pData;
    return bOk;
}

BOOL CDockState::SaveState(LPCTSTR lpszProfileName)
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr || lpszProfileName == nullptr)
        return FALSE;
    std::vector<BYTE> bytes;
    SaveToBytes(bytes);
    return pApp->WriteProfileBinary(lpszProfileName, kStateEntry, bytes.data(), static_cast<UINT>(bytes.size()));
}
