/*
 * Ties one MIDI pattern to the listener that acts on its value, and keeps the router's index in
 * step. Bind and Unbind change the pattern's listeners first and rebuild the index afterwards, so
 * it is built from the new state. The value receivers are defaults for derived targets to
 * override.
 */
#include "CRCTarget.h"

#include "CMidiInputRouter.h"
#include "CPersistArchive.h"
#include "IJovPersist.h"
#include "IMidiRouterHost.h"

CRCTarget::CRCTarget() : CMidiMsgListener(kAbsolute), m_pattern(GetRemoteControlHost())
{
}

CRCTarget::CRCTarget(const CRCTarget& other) : CMidiMsgListener(other), m_pattern(other.m_pattern)
{
}

CRCTarget::~CRCTarget()
{
    // No dispatch may reach the listener part of a target that is going.
    m_pattern.RemoveListener(this);
}

CRCTarget& CRCTarget::operator=(const CRCTarget& other)
{
    if (this != &other)
    {
        m_pattern = other.m_pattern;
        CMidiMsgListener::operator=(other);
    }
    return *this;
}

HRESULT CRCTarget::OnIntValue(CMidiMsg*, DWORD)
{
    return S_FALSE;
}

HRESULT CRCTarget::OnBoolValue(CMidiMsg*, BOOL)
{
    return S_FALSE;
}

HRESULT CRCTarget::OnNormalizedValue(CMidiMsg*, float)
{
    return S_FALSE;
}

void CRCTarget::RebuildRouterIndex()
{
    // Without a host or a router there is no index, and the call does nothing.
    IMidiRouterHost* pHost = GetRemoteControlHost();
    if (CMidiInputRouter* pRouter = pHost ? pHost->GetMidiInputRouter() : nullptr)
        pRouter->RebuildIndex();
}

HRESULT CRCTarget::Bind()
{
    // Removed first, so that binding twice leaves the listener registered once.
    m_pattern.RemoveListener(this);
    HRESULT hr = m_pattern.AddListener(this);
    RebuildRouterIndex();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CRCTarget::Unbind()
{
    HRESULT hr = m_pattern.RemoveListener(this);
    RebuildRouterIndex();
    return hr;
}

BOOL CRCTarget::IsBound()
{
    return m_pattern.GetListenerCount() != 0 ? TRUE : FALSE;
}

HRESULT CRCTarget::PersistTarget(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    // The listener block precedes the pattern in the stream; swapping them would make stored
    // targets unreadable.
    HRESULT hr = PersistListener(0, pArchive);
    if (FAILED(hr))
        return hr;
    return pArchive->SerializeObject(m_pattern.AsPersistStreamInit());
}

void CRCTarget::SetNewBindingPattern()
{
    m_pattern.m_dwType = CMidiMsg::kPitchWheel;
    m_pattern.m_nChannel = -1;
    m_pattern.m_lPort = -1;
    m_pattern.m_dwRange = 16383;
}
