// CPatternEditorControlsSettings: the control strips' settings block.

#include "CPatternEditorControlsSettings.h"

#include "CPSEQControlsView2.h"

namespace
{
// {1247308F-E554-4943-9A8D-7DAC3263FCDA}
constexpr GUID kControlsId = {0x1247308F, 0xE554, 0x4943, {0x9A, 0x8D, 0x7D, 0xAC, 0x32, 0x63, 0xFC, 0xDA}};
// Load expects the lock field from this version on.
constexpr LONG kVersion = 1;
}

// The field order is the stream format and must match Load. Without a second strip zeros are
// written, so the block keeps its full layout.
HRESULT CPatternEditorControlsSettings::Save(CPersistArchive* pArchive, int)
{
    if (!pArchive)
        return E_POINTER;
    GUID id = kControlsId;
    LONG lVersion = kVersion;
    LONG lStepSize = m_pStrip2 ? m_pStrip2->GetRecordStepSize() : 0;
    const int nModifier = m_pStrip2 ? m_pStrip2->GetRecordStepModifier() : 0;
    // One modifier becomes two flags: 1 sets dotted, 2 sets triplet, anything else neither. Load
    // reverses this, and dotted wins if both are set.
    BYTE bDotted = nModifier == 1 ? 1 : 0;
    BYTE bTriplet = nModifier == 2 ? 1 : 0;
    // The lock is read as a fractional value; above one half counts as on.
    LONG lLock = m_pStrip2 && m_pStrip2->GetLock() > 0.5 ? 1 : 0;
    HRESULT hr;
    if (FAILED(hr = pArchive->Serialize(id)) || FAILED(hr = pArchive->Serialize(lVersion)) ||
        FAILED(hr = pArchive->Serialize(lStepSize)) || FAILED(hr = pArchive->Serialize(bDotted)) ||
        FAILED(hr = pArchive->Serialize(bTriplet)) || FAILED(hr = pArchive->Serialize(lLock)))
        return hr;
    return S_OK;
}

HRESULT CPatternEditorControlsSettings::Load(int, CPersistArchive* pArchive, int)
{
    if (!pArchive)
        return E_POINTER;
    HRESULT hr = ReadBlockId(pArchive, kControlsId);
    if (FAILED(hr))
        return hr;
    // Read into locals first, so a failed read leaves the strip unchanged.
    LONG lVersion = 0;
    LONG lStepSize = 0;
    BYTE bDotted = 0;
    BYTE bTriplet = 0;
    LONG lLock = 0;
    if (FAILED(hr = pArchive->Serialize(lVersion)) || FAILED(hr = pArchive->Serialize(lStepSize)) ||
        FAILED(hr = pArchive->Serialize(bDotted)) || FAILED(hr = pArchive->Serialize(bTriplet)))
        return hr;
    // A version 0 block ends before the lock; the strip then keeps its current one.
    if (lVersion >= 1 && FAILED(hr = pArchive->Serialize(lLock)))
        return hr;
    // Tested only after reading, so the stream stands behind the block even when there is no
    // strip.
    if (!m_pStrip2)
        return S_OK;
    // A step size the recorder does not know is ignored; the lock is not applied.
    m_pStrip2->LoadStepSettings(lStepSize >= 0 && lStepSize <= 7 ? static_cast<int>(lStepSize) : m_pStrip2->GetRecordStepSize(),
                                bDotted ? 1 : bTriplet ? 2 : 0, lVersion >= 1 ? (lLock ? TRUE : FALSE) : m_pStrip2->IsLocked());
    return S_OK;
}
