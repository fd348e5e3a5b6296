// COleDataObject: reads a drag's data source or the clipboard.

#include "COleDataObject.h"

#include "COleDataSource.h"
#include "GlobalCopy.h"
#include "WinUser.h"

void COleDataObject::Attach(COleDataSource* pDataSource, BOOL)
{
    // Clears the earlier source, the clipboard flag and the enumeration position, so the object
    // reads from one place at a time.
    Release();
    m_pSource = pDataSource;
}

BOOL COleDataObject::AttachClipboard()
{
    Release();
    m_bClipboard = TRUE;
    return TRUE;
}

void COleDataObject::Release()
{
    m_pSource = nullptr;
    m_bClipboard = FALSE;
    m_nNextFormat = 0;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cfFormat) const
{
    if (m_pSource != nullptr)
        return m_pSource->GetCachedData(cfFormat) != nullptr;
    // The system answers this without the clipboard being opened.
    return m_bClipboard && IsClipboardFormatAvailable(cfFormat);
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cfFormat) const
{
    if (m_pSource != nullptr)
        return OleCopyGlobal(m_pSource->GetCachedData(cfFormat));
    if (!m_bClipboard || !OpenClipboard(nullptr))
        return nullptr;
    // The handle belongs to the clipboard and may not be used once it is closed, so the copy is
    // made before CloseClipboard.
    HGLOBAL hCopy = OleCopyGlobal(GetClipboardData(cfFormat));
    CloseClipboard();
    return hCopy;
}

void COleDataObject::BeginEnumFormats()
{
    m_nNextFormat = 0;
}

BOOL COleDataObject::GetNextFormat(CLIPFORMAT* pcfFormat)
{
    if (pcfFormat == nullptr)
        return FALSE;
    if (m_pSource != nullptr)
    {
        // For a source the counter is the next index, from 0 to GetFormatCount() - 1. Past the end
        // *pcfFormat is left unchanged, so callers must test the result.
        if (static_cast<int>(m_nNextFormat) >= m_pSource->GetFormatCount())
            return FALSE;
        *pcfFormat = m_pSource->GetFormatAt(static_cast<int>(m_nNextFormat++));
        return TRUE;
    }
    if (!m_bClipboard)
        return FALSE;
    UINT next = EnumClipboardFormats(m_nNextFormat);
    if (next == 0)
        return FALSE;
    m_nNextFormat = next;
    *pcfFormat = static_cast<CLIPFORMAT>(next);
    return TRUE;
}
