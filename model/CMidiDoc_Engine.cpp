// CMidiDoc: the engine's share of the document: the topology flags, the live tempo map as the
// engine uses it, and the project's audio files.
#include "CMidiDoc.h"

#include "CAppConfig.h"
#include "CCommand.h"
#include "CCritSecLock.h"
#include "CDxSource.h"
#include "CUndoInsertPtrStep.h"
#include "CUndoInsertStep.h"
#include "CUndoSetStep.h"
#include "FileApi.h"
#include "IAudioTransport.h"
#include "PathHelpers.h"
#include "UndoRecord.h"

#include <algorithm>
#include <new>

LONG CMidiDoc::GetAudioSampleRate() const
{
    return m_lSampleRate != -1 ? m_lSampleRate : GetAppConfig()->GetSampleRate();
}

LONG CMidiDoc::GetAudioBitDepth() const
{
    return m_lBitDepth != -1 ? m_lBitDepth : GetAppConfig()->GetDefaultBitDepth();
}

void CMidiDoc::SetPathName(LPCWSTR pszPath)
{
    // Takes recorded from here on go to the new folder.
    GetAudioTransport()->EndAudioRecordingPass();
    m_strProjectPath = pszPath ? pszPath : u"";
}
