#pragma once

#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CTrack.h"
#include "ShellTestApp.h"

#include <string>

namespace shelltest
{
    // What the writers and checks of the display tests' projects share: the started program
    // opens a project by its host path, and a track is found by its name.
    class DisplayProjectStartup : public ShellStartup
    {
    protected:
        // The opened project's model; null when the program did not open it.
        CMidiDoc* Open(const std::string& path)
        {
            if (!m_pApp->GetDocTemplate()->OpenDocumentFile(CString(WindowsPathFromHost(path.c_str()).c_str())))
                return nullptr;
            CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
            return pDoc ? pDoc->GetMidiDoc() : nullptr;
        }

        // The first track of that name; null when none has it.
        static CTrack* TrackNamed(CMidiDoc* pModel, LPCWSTR pszName)
        {
            for (int i = 0; i < pModel->GetTrackCount(); ++i)
            {
                CTrack* pTrack = nullptr;
                if (pModel->GetTrackByIndex(i, &pTrack) == S_OK && pTrack && CString(pTrack->GetName()) == pszName)
                    return pTrack;
            }
            return nullptr;
        }
    };
}
