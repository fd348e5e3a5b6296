/*
 * Hosts a MIDI-effect plug-in as an in-process COM object tied to the host site. Create makes the
 * wrapper and, through CreateNew and CreatePlugin, the connected plug-in; Duplicate builds a
 * second wrapper the same way and then saves the source's state into it. m_bHostAttached records a
 * successful Connect, so DetachHost and ReleasePlugin, in whichever order they run, disconnect the
 * plug-in once.
 */
#include "CNivoFilterWrap.h"

#include "CPersistArchive.h"
#include "ComApi.h"
#include "INivoEventFilter.h"
#include "INivoSoftSynth.h"

#include <new>

namespace
{
const WORD kNivoFilterWrapClassId = 0x601A;
}

CNivoFilterWrap::CNivoFilterWrap() : CFilterWrap(PlugInKind::MidiEffect, nullptr), CJovPersistObject(1, kNivoFilterWrapClassId, nullptr, 0)
{
    m_nOutputs = 1;
}

// Only drops the reference; disconnecting is left to DetachHost and ReleasePlugin.
CNivoFilterWrap::~CNivoFilterWrap()
{
    if (m_pPlugin != nullptr)
        m_pPlugin->Release();
    m_pPlugin = nullptr;
}

// The pointer is borrowed: no reference is added, and it is null while no plug-in exists.
IUnknown* CNivoFilterWrap::GetPlugInObject()
{
    return m_pPlugin;
}

HRESULT CNivoFilterWrap::Create(REFCLSID clsid, LPCWSTR pszName, IUnknown* pHostSite, CNivoFilterWrap** ppOut)
{
    if (ppOut == nullptr)
        return E_POINTER;
    *ppOut = nullptr;
    auto* pWrap = new (std::nothrow) CNivoFilterWrap();
    if (pWrap == nullptr)
        return E_OUTOFMEMORY;
    // Site and class id must be set before CreateNew, because CreatePlugin reads both.
    pWrap->SetHostSite(pHostSite);
    pWrap->SetName(pszName);
    pWrap->SetClassId(clsid);
    // GUID_NULL yields a wrapper without a plug-in, and that counts as success.
    if (!IsEqualGUID(clsid, GUID_NULL))
    {
        HRESULT hr = pWrap->CreateNew();
        if (FAILED(hr))
        {
            CFilterWrap::Destroy(pWrap);
            return hr;
        }
    }
    *ppOut = pWrap;
    return S_OK;
}

// A class already listed as missing is refused without being tried. An exception thrown during
// creation becomes E_FAIL, and a new instance id is taken only on success.
HRESULT CNivoFilterWrap::CreateNew()
{
    if (IsMissingPluginListed(m_clsid))
        return E_FAIL;
    HRESULT hr = E_FAIL;
    try
    {
        hr = CreatePlugin(-1, FALSE);
    }
    catch (...)
    {
        hr = E_FAIL;
    }
    if (SUCCEEDED(hr))
        NewInstanceId();
    return hr;
}

HRESULT CNivoFilterWrap::CopyForClipboard(LONG lBufferFrames, IClipboardDevice** ppCopy)
{
    UNREFERENCED_PARAMETER(lBufferFrames);
    if (ppCopy == nullptr)
        return E_POINTER;
    *ppCopy = nullptr;
    CNivoFilterWrap* pCopy = nullptr;
    HRESULT hr = Duplicate(this, &pCopy);
    // Success without an object is turned into E_FAIL, so S_OK guarantees a copy.
    if (SUCCEEDED(hr) && pCopy == nullptr)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        *ppCopy = pCopy;
    return hr;
}

HRESULT CNivoFilterWrap::Duplicate(CNivoFilterWrap* pSource, CNivoFilterWrap** ppOut)
{
    if (pSource == nullptr || ppOut == nullptr)
        return E_POINTER;
    *ppOut = nullptr;
    CNivoFilterWrap* pNew = nullptr;
    CString name = pSource->GetDisplayName();
    HRESULT hr = Create(pSource->m_clsid, name, pSource->m_pHostSite, &pNew);
    if (FAILED(hr))
        return hr;
    // The source may hold no plug-in, so it is recreated before its state is saved.
    if (pSource->m_pPlugin == nullptr)
        pSource->Recreate(-1);
    hr = pSource->SaveState(&pNew->m_hState);
    // Runs even after a failed save, with that result handed in; on failure pNew is not touched
    // again here.
    hr = FinishDuplicate(pSource, pNew, hr);
    if (FAILED(hr))
        return hr;
    *ppOut = pNew;
    return S_OK;
}

HRESULT CNivoFilterWrap::CreatePlugin(LONG, BOOL)
{
    if (!IsCreatableClass(m_clsid))
        return REGDB_E_CLASSNOTREG;
    HRESULT hr = CoCreateInstance(m_clsid, nullptr, CLSCTX_INPROC_SERVER, IID_INivoEventFilter, reinterpret_cast<void**>(&m_pPlugin));
    // A success code with a null pointer also counts as failure and is reported as E_FAIL.
    if (FAILED(hr) || m_pPlugin == nullptr)
    {
        if (m_pPlugin != nullptr)
            m_pPlugin->Release();
        m_pPlugin = nullptr;
        return FAILED(hr) ? hr : E_FAIL;
    }
    if (m_pHostSite != nullptr)
        m_pHostSite->AddRef();
    hr = m_pPlugin->Connect(m_pHostSite);
    // Set before the result is checked and taken back on failure, so a plug-in that refused the
    // connection is never asked to disconnect.
    m_bHostAttached = TRUE;
    if (FAILED(hr))
    {
        m_bHostAttached = FALSE;
        m_pPlugin->Release();
        m_pPlugin = nullptr;
        return hr;
    }
    // The input port is optional; without it Connect's result is returned.
    INivoInputPort* pPort = nullptr;
    if (SUCCEEDED(m_pPlugin->QueryInterface(IID_INivoInputPort, reinterpret_cast<void**>(&pPort))) && pPort != nullptr)
    {
        INivoInputCallback* pCallback = nullptr;
        // A missing site, or one without the callback interface, leaves pCallback null, and the
        // port is still told so.
        if (m_pHostSite != nullptr &&
            FAILED(m_pHostSite->QueryInterface(IID_INivoInputCallback, reinterpret_cast<void**>(&pCallback))))
            pCallback = nullptr;
        hr = pPort->SetInputCallback(pCallback);
        if (pCallback != nullptr)
            pCallback->Release();
        pPort->Release();
    }
    return hr;
}

// Clearing the flag first keeps a later ReleasePlugin from disconnecting again; the plug-in itself
// stays loaded.
HRESULT CNivoFilterWrap::DetachHost()
{
    if (m_pPlugin != nullptr && m_bHostAttached)
    {
        m_bHostAttached = FALSE;
        return m_pPlugin->Disconnect();
    }
    return S_OK;
}

// The plug-in is released even when Disconnect fails, and that failure is still returned.
HRESULT CNivoFilterWrap::ReleasePlugin()
{
    HRESULT hr = S_OK;
    if (m_bHostAttached && m_pPlugin != nullptr)
    {
        m_bHostAttached = FALSE;
        hr = m_pPlugin->Disconnect();
    }
    if (m_pPlugin != nullptr)
        m_pPlugin->Release();
    m_pPlugin = nullptr;
    return hr;
}

HRESULT CNivoFilterWrap::CreatePlaceholder()
{
    // Nothing stands in the audio graph for a MIDI effect: the wrapper only keeps and lists it.
    m_bMissing = TRUE;
    AddToMissingList();
    return S_OK;
}

HRESULT CNivoFilterWrap::Teardown()
{
    return TeardownPlugin();
}

// The version inside the tag picks the content: 0 is the base class's data, 1 the user value, and
// others are refused.
HRESULT CNivoFilterWrap::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (pArchive == nullptr)
        return E_POINTER;
    switch (PersistTagVersion(dwTag))
    {
    case 0:
        return CFilterWrap::PersistData(0, pArchive);
    case 1:
        return PersistUserValue(pArchive);
    default:
        return E_FAIL;
    }
}
