#pragma once

// A fresh document for a loader's fuzz input, with what the program's loads install: the audio
// patterns' events, and the groove patterns' clips read into a clip manager of this document's
// own (no engine runs: a clip the document's release leaves behind outlives the manager and
// shows as a leak); ids counted from the start.
// Ownership: on the stack for one input; owns the document (released at Release or at the end).
// Threads: the fuzz target's.

#include "CAudEvent.h"
#include "CGrooveClipManager.h"
#include "CGroovePatternClips.h"
#include "CGroovePersistType.h"
#include "CMidiDoc.h"
#include "IGroovePatternClips.h"

class CFuzzDocument
{
public:
    CFuzzDocument()
    {
        CAudEvent::RegisterAudioEventHooks();
        CGroovePersistType::InstallProjectFileHook();
        SetGroovePatternClips(&CGroovePatternClips::Get());
        CGroovePatternClips::SetDetachedManager(&m_manager);
        CMidiDoc::ResetIdCounters();
        if (FAILED(CMidiDoc::CreateMidiDoc(&m_pDoc)))
            m_pDoc = nullptr;
    }
    ~CFuzzDocument()
    {
        Release();
        CGroovePatternClips::SetDetachedManager(nullptr);
    }
    CFuzzDocument(const CFuzzDocument&) = delete;
    CFuzzDocument& operator=(const CFuzzDocument&) = delete;

    // The document; null when none could be made.
    CMidiDoc* Get() const { return m_pDoc; }
    // The clips' manager, for what the document's release gives back.
    CGrooveClipManager& Manager() { return m_manager; }
    // Releases the document with what it read (no longer the open one).
    void Release()
    {
        if (!m_pDoc)
            return;
        if (CMidiDoc::GetOpenDocument() == m_pDoc)
            CMidiDoc::SetOpenDocument(nullptr);
        CMidiDoc::ReleaseMidiDoc(&m_pDoc);
    }

private:
    CGrooveClipManager m_manager;
    CMidiDoc* m_pDoc = nullptr;
};
