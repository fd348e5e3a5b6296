#include "CDirectSound.h"

BOOL CDirectSound::HasNoOutputDevices()
{
    CVirtualSoundCard* pCard = m_face.GetCard();
    return !pCard || pCard->GetOutputCount() == 0;
}
