#include "TethraOrbi.h"

namespace Tethra
{
COrbi::COrbi()
{
    // Until an input connects: 44.1 kHz stereo float.
    m_wfxStream = WAVEFORMATEX{};
    m_wfxStream.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    m_wfxStream.nChannels = 2;
    m_wfxStream.nSamplesPerSec = 44100;
    m_wfxStream.wBitsPerSample = 32;
    m_wfxStream.nBlockAlign = 8;
    m_wfxStream.nAvgBytesPerSec = 44100 * 8;
}
} // namespace Tethra
