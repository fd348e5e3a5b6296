// CMorvaDoc: learning MIDI remote controls for the transport bar's commands.

#include "CMorvaDoc.h"

HRESULT CMorvaDoc::LearnRemoteCommand(int, int, UINT nCommandId)
{
    if (nCommandId == 0xFFFF)
        return E_UNEXPECTED;
    // Waits for the remote command table's names and the quick assignment dialog.
    return E_NOTIMPL;
}
