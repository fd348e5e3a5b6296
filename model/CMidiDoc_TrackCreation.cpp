// New tracks with an instrument, inserted at a position of the track order.

#include "CMidiDoc.h"

#include "CMvCommand.h"
#include "CTrack.h"
#include "ResStrings.h"

HRESULT CMidiDoc::AddTrack(int nPos, BOOL bOpenCommand, const CLSID* pInstrument, int nOption, CMvCommand* pCommand)
{
    UNREFERENCED_PARAMETER(nOption);
    // 1. The position and the track limit, before an ID is taken.
    if (nPos < 0 || nPos > GetTrackCount())
        return E_INVALIDARG;
    if (static_cast<int>(m_trackMap.size()) >= MIDIDOC_MAX_TRACKS)
        return E_UNEXPECTED;
    // 2. The track with its instrument.
    const short nId = NextTrackId();
    if (nId == -1)
        return E_UNEXPECTED;
    CTrack* pTrack = nullptr;
    HRESULT hr = CTrack::CreateWithInstrument(this, nId, pInstrument, u"", &pTrack);
    if (FAILED(hr))
        return hr;
    if (!pTrack)
        return E_OUTOFMEMORY;
    // 3. Never between a master track and its layers.
    int nIndex = nPos;
    while (nIndex < GetTrackCount())
    {
        CTrack* pAt = nullptr;
        if (FAILED(GetTrackByIndex(nIndex, &pAt)) || !pAt || !pAt->IsLayer())
            break;
        ++nIndex;
    }
    // 4. The label counts the ordinary tracks before the requested position.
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
