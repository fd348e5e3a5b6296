// New tracks with an instrument, inserted at a position of the track order.

#include "CMidiDoc.h"

#include "CMvCommand.h"
#include "CTrack.h"
#include "ResStrings.h"

HRESULT CMidiDoc::AddTrack(int nPos, BOOL bOpenCommand, const CLSID* pInstrument, LPCWSTR pszName, CMvCommand* pCommand)
{
    // The position and the track limit, before an ID is taken.
    short nId = -1;
    HRESULT hr = TakeNewTrackId(nPos, &nId);
    if (FAILED(hr))
        return hr;
    // A name holds at most 127 characters (a 128-character buffer with its terminator).
    const CString strName = CString(pszName ? pszName : u"").Left(127);
    // The track with its instrument, which carries the name; a track without one carries it.
    CTrack* pTrack = nullptr;
    hr = CTrack::CreateWithInstrument(this, nId, pInstrument, pInstrument ? strName.GetString() : u"", &pTrack);
    if (FAILED(hr))
        return hr;
    if (!pTrack)
        return E_OUTOFMEMORY;
    if (hr == S_FALSE)
    {
        // The instrument could not be made (the factory has said so, once): the track asked for
        // is not made either. Nothing is recorded; a caller's command stays the caller's.
        CTrack::Delete(&pTrack);
        return S_FALSE;
    }
    if (!pInstrument && !strName.IsEmpty())
        pTrack->SetName(strName.GetString());
    // Inserted at the position, in a command of its own or the caller's.
    return InsertNewTrack(nPos, pTrack, bOpenCommand, pCommand);
}

HRESULT CMidiDoc::TakeNewTrackId(int nPos, short* pnId)
{
    if (nPos < 0 || nPos > GetTrackCount())
        return E_INVALIDARG;
    if (static_cast<int>(m_trackMap.size()) >= MIDIDOC_MAX_TRACKS)
        return E_UNEXPECTED;
    *pnId = NextTrackId();
    return *pnId == -1 ? E_UNEXPECTED : S_OK;
}

HRESULT CMidiDoc::InsertNewTrack(int nPos, CTrack* pTrack, BOOL bOpenCommand, CMvCommand* pCommand)
{
    // Never between a master track and its layers.
    int nIndex = nPos;
    while (nIndex < GetTrackCount())
    {
        CTrack* pAt = nullptr;
        if (FAILED(GetTrackByIndex(nIndex, &pAt)) || !pAt || !pAt->IsLayer())
            break;
        ++nIndex;
    }
    // The label counts the ordinary tracks before the requested position.
    int nLayersBefore = 0;
    for (int i = 0; i < nPos; ++i)
    {
        CTrack* pAt = nullptr;
        if (SUCCEEDED(GetTrackByIndex(i, &pAt)) && pAt && pAt->IsLayer())
            ++nLayersBefore;
    }
    CString label;
    label.Format(LoadResString(16402), nIndex - nLayersBefore + 1);
    return InsertTrackUndoable(nIndex, nullptr, pTrack, label, bOpenCommand, pCommand);
}
