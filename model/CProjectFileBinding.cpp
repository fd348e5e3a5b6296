/*
 * Keeps a registry from document to binding and hands the project-file code a table of plain
 * functions that reach the model. A binding registers itself when constructed and leaves when
 * destroyed; DocumentPersist looks the document up there, so its chunk can be reached only while
 * its binding lives.
 */
#include "CProjectFileBinding.h"

#include "CMidiDoc.h"
#include "IAudioTransport.h"
#include "ProjectFileHooks.h"

#include <map>

namespace
{
    std::map<CMidiDoc*, CProjectFileBinding*>& Bindings()
    {
        // Built on first use, so the map exists before the first binding registers, whatever the
        // order of static initialisation.
        static std::map<CMidiDoc*, CProjectFileBinding*> s_bindings;
        return s_bindings;
    }

    UINT PatternCount(CMidiDoc* pDocument) { return pDocument ? static_cast<UINT>(pDocument->GetPatternCount()) : 0; }
    UINT TrackCount(CMidiDoc* pDocument) { return pDocument ? static_cast<UINT>(pDocument->GetTrackCount()) : 0; }

    IPersistStreamInit* DocumentPersist(CMidiDoc* pDocument)
    {
        CProjectFileBinding* pBinding = CProjectFileBinding::Find(pDocument);
        return pBinding ? pBinding->GetPersist().AsPersistStreamInit() : nullptr;
    }

    HRESULT AudioFolder(CMidiDoc* pDocument, CString* pFolder)
    {
        if (!pFolder)
            return E_POINTER;
        if (!pDocument)
            return E_UNEXPECTED;
        *pFolder = pDocument->GetProjectPath();
        return S_OK;
    }

    HRESULT SetPathName(CMidiDoc* pDocument, LPCWSTR pszPath)
    {
        if (!pDocument)
            return E_UNEXPECTED;
        pDocument->SetPathName(pszPath);
        return S_OK;
    }

    IPersistStreamInit* TransportPersist()
    {
        // Asked for at each call, so the chunk is that of the transport installed at that moment.
        return GetAudioTransport()->GetPersist();
    }
}

CProjectFileBinding::CProjectFileBinding(CMidiDoc* pDocument, CTempoMap* pSongTempoMap, CMeterKeySigMap* pMeterMap)
    : m_pDocument(pDocument), m_persist(pDocument, pSongTempoMap, pMeterMap)
{
    // A second binding of the same document takes the entry over from the first.
    if (m_pDocument)
        Bindings()[m_pDocument] = this;
}

CProjectFileBinding::~CProjectFileBinding()
{
    // The entry goes only if it still points here: when a later binding has taken it over,
    // destroying the earlier one must not unregister the later.
    auto it = Bindings().find(m_pDocument);
    if (it != Bindings().end() && it->second == this)
        Bindings().erase(it);
}

CProjectFileBinding* CProjectFileBinding::Find(CMidiDoc* pDocument)
{
    auto it = Bindings().find(pDocument);
    return it != Bindings().end() ? it->second : nullptr;
}

void CProjectFileBinding::InstallProjectFileHooks()
{
    ProjectFileHooks hooks = {};
    hooks.pfnGetPatternCount = PatternCount;
    hooks.pfnGetTrackCount = TrackCount;
    hooks.pfnGetAudioFolder = AudioFolder;
    hooks.pfnSetPathName = SetPathName;
    hooks.pfnGetDocumentPersist = DocumentPersist;
    hooks.pfnGetTransportPersist = TransportPersist;
    SetProjectFileHooks(&hooks);
}
