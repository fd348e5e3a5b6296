#pragma once

// CNivoFilterWrap: one MIDI effect of a track's MIDI-effect chain (class 0x601A). Builds
// nothing in the audio graph: its plug-in is an INivoEventFilter object connected to the
// host site from creation until Shutdown or ReleasePlugin. A plug-in that cannot be created
// is kept as a placeholder holding its class id, name and state (no object stands in).
// Ownership: owned by its MIDI-effect chain (Destroy); one reference on the plug-in.
// Threads: [ui].

#include "CFilterWrap.h"
#include "CJovPersistObject.h"

struct INivoEventFilter;

class CNivoFilterWrap : public CFilterWrap, public CJovPersistObject
{
public:
    using CFilterWrap::GetClassId;
    // [ui] E_POINTER without out pointer; GUID_NULL makes an empty wrapper; a failing creation
    // destroys the wrapper and is returned.
    static HRESULT Create(REFCLSID clsid, LPCWSTR pszName, IUnknown* pHostSite, CNivoFilterWrap** ppOut);
    static HRESULT Duplicate(CNivoFilterWrap* pSource, CNivoFilterWrap** ppOut);
    static HRESULT Destroy(CNivoFilterWrap* pWrap) { return CFilterWrap::Destroy(pWrap); }
    static HRESULT Shutdown(CNivoFilterWrap* pWrap) { return pWrap != nullptr ? pWrap->Shutdown() : S_OK; }

    // CFilterWrap
    IBaseFilter* GetFilter() override { return nullptr; }
    HRESULT Shutdown() override { return DetachHost(); }
    HRESULT Teardown() override;
    HRESULT CreatePlugin(LONG lBufferFrames, BOOL bNoPads) override;
    HRESULT ReleasePlugin() override;
    HRESULT CreatePlaceholder() override;
    // A duplicate, connected to the host site as a new MIDI effect is.
    HRESULT CopyForClipboard(LONG lBufferFrames, IClipboardDevice** ppCopy) override;

    // Declared after the base's operations.
    virtual HRESULT DetachHost();
    virtual HRESULT CreateNew();

    // The plug-in (borrowed; null when it was not created).
    INivoEventFilter* GetPlugin() const { return m_pPlugin; }

    // Persistence: version 0 the wrapper block; version 1 the user value.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

    CNivoFilterWrap();

protected:
    IUnknown* GetPlugInObject() override;

private:
    ~CNivoFilterWrap() override;

    INivoEventFilter* m_pPlugin = nullptr; // one reference
};
