// The track chunk (class 0x6005, versions 0 to 16) and the end of loading.
#include "CTrack.h"

#include "INivoChain.h"

#include "CAppConfig.h"
#include "CCritSecLock.h"
#include "CGroovePaneList.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CPersistArchive.h"
#include "CTimeline.h"
#include "DShow.h"
#include "IOutputBranch.h"
#include "ISynthWrap.h"
#include "ITethraDevice.h"
#include "InstrumentClassIds.h"
#include "ResStrings.h"

#include <cmath>
#include <iterator>

namespace
{
    const DWORD kMaxOutputs = 64;

    HRESULT SerializeDword(CPersistArchive* pArchive, DWORD dwValue, DWORD* pdwOut)
    {
        DWORD dw = dwValue;
        HRESULT hr = pArchive->Serialize(dw);
        if (SUCCEEDED(hr) && pdwOut)
            *pdwOut = dw;
        return hr;
    }

    BOOL FolderExists(const CString& strPath)
    {
        DWORD dwAttributes = GetFileAttributesW(strPath);
        return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    // An effect chain's chunk: the branch's own chain, or (null) a loose empty one that stands
    // for a chain no branch of this track holds (written empty, read and dropped).
    HRESULT PersistChain(CPersistArchive* pArchive, IFxChain* pOwn)
    {
        IFxChain* pLoose = nullptr;
        if (!pOwn)
        {
            HRESULT hr = CreateFxChain(&pLoose);
            if (FAILED(hr))
                return hr;
        }
        IFxChain* pChain = pOwn ? pOwn : pLoose;
        HRESULT hr = pArchive->SerializeObject(pChain->GetPersist());
        if (pLoose)
            pLoose->Destroy();
        return hr;
    }
}

HRESULT CTrack::ReadOutputValues(int nOutput, float* pValues)
{
    DWORD dwFirst = 0;
    BOOL bBlock = !IsLayer() && GetOutputBlock(&dwFirst) == S_OK;
    // A value without its parameter goes back as it was read (0 when none was read).
    const auto kept = IsLayer() ? m_keptOutputValues.end() : m_keptOutputValues.find(nOutput);
    for (DWORD i = 0; i < TRACK_STORED_VALUES; ++i)
    {
        pValues[i] = kept != m_keptOutputValues.end() ? kept->second[i] : 0.0f;
        if (bBlock)
            GetParamValue(dwFirst + TRACK_OUTPUT_HANDLES * nOutput + i, &pValues[i]);
    }
    return S_OK;
}

HRESULT CTrack::ApplyOutputValues(int nOutput, const float* pValues)
{
    if (IsLayer() || nOutput < 0 || nOutput >= GetOwnOutputCount())
        return S_FALSE;
    DWORD dwFirst = 0;
    if (GetOutputBlock(&dwFirst) != S_OK || !HasParam(dwFirst + TRACK_OUTPUT_HANDLES * nOutput))
    {
        HRESULT hr = RegisterOutputParams();
        if (FAILED(hr))
            return hr;
        if (GetOutputBlock(&dwFirst) != S_OK)
            return S_FALSE;
    }
    for (DWORD i = 0; i < TRACK_STORED_VALUES; ++i)
    {
        // Values from a file: NaN is dropped, anything else is clamped to 0..1 by the set.
        if (std::isnan(pValues[i]))
            continue;
        DWORD dwHandle = dwFirst + TRACK_OUTPUT_HANDLES * nOutput + i;
        if (StoreParamValue(dwHandle, pValues[i]) == S_OK)
        {
            float v = 0.0f;
            GetParamValue(dwHandle, &v);
            ApplyParamValue(dwHandle, v, 0);
        }
    }
    return S_OK;
}

HRESULT CTrack::SaveInstrument(CPersistArchive* pArchive)
{
    // A layer and a track without instrument write a stand-in instead.
    ISynthWrap* pTemp = nullptr;
    ISynthWrap* pObject = nullptr;
    HRESULT hr = S_OK;
    if (IsLayer())
        hr = MakeStandInSynth(CLSID_SlaveTrack, u"Slave track", &pTemp);
    else if (!m_synths.empty())
        pObject = m_synths[0];
    else
        hr = MakeStandInSynth(CLSID_SynthlessTrack, u"", &pTemp);
    if (FAILED(hr))
        return hr;
    if (!pObject)
        pObject = pTemp;
    if (!pObject)
        return E_OUTOFMEMORY;
    hr = pArchive->SerializeObject(pObject->GetPersist());
    if (pTemp)
        pTemp->Destroy();
    return hr;
}

HRESULT CTrack::LoadInstrument(CPersistArchive* pArchive)
{
    ISynthWrap* pLoaded = nullptr;
    HRESULT hr = CreateSynthWrap(CLSID_SynthlessTrack, u"", &pLoaded);
    if (FAILED(hr))
        return hr;
    hr = pArchive->SerializeObject(pLoaded->GetPersist());
    if (FAILED(hr))
    {
        pLoaded->Destroy();
        return hr;
    }
    const BOOL bSlave = IsEqualGUID(pLoaded->GetClassId(), CLSID_SlaveTrack);
    if (bSlave || IsEqualGUID(pLoaded->GetClassId(), CLSID_SynthlessTrack))
    {
        // The stand-in is not kept, its instance id is: the next save writes it again.
        m_standInInstanceId = pLoaded->GetInstanceId();
        pLoaded->Destroy();
        DestroySynths();
        // A layer: its master-track ID follows in version 11.
        if (bSlave)
            m_nMasterId = m_nId;   // marks "layer" until the stored master is read
        return S_OK;
    }
    DestroySynths();
    try
    {
        CCritSecLock lock(&m_csVectors);
        m_synths.push_back(pLoaded);
        UpdateRenderStateLocked();
    }
    catch (...)
    {
        pLoaded->Destroy();
        return E_OUTOFMEMORY;
    }
    int nMissing = pLoaded->GetOutputCount() - GetOwnOutputCount();
    return nMissing > 0 ? CreateOutputs(nMissing) : S_OK;
}

HRESULT CTrack::PersistOutputValues(CPersistArchive* pArchive, int nOutput)
{
    float values[TRACK_STORED_VALUES];
    if (pArchive->IsSaving())
        ReadOutputValues(nOutput, values);
    for (float& f : values)
    {
        HRESULT hr = pArchive->Serialize(f);
        if (FAILED(hr))
            return hr;
    }
    // A layer takes none (it has no outputs of its own). A track keeps what it read for the
    // values whose parameters its branch lacks (no gain/pan filter without the audio engine).
    if (!pArchive->IsSaving())
    {
        if (!IsLayer())
        {
            try
            {
                m_keptOutputValues[nOutput].assign(values, values + TRACK_STORED_VALUES);
            }
            catch (...)
            {
                return E_OUTOFMEMORY;
            }
        }
        ApplyOutputValues(nOutput, values);
    }
    return S_OK;
}

HRESULT CTrack::PersistMidiInput(CPersistArchive* pArchive)
{
    DWORD dwSelected = m_uSelectedOutput;
    DWORD dwPort = static_cast<DWORD>(m_lInputPort);
    WORD wMask = m_wInputChannelMask;
    WORD wChannel = static_cast<WORD>(m_nMidiChannel);
    HRESULT hr = pArchive->Serialize(dwSelected);
    if (SUCCEEDED(hr))
        hr = pArchive->Serialize(dwPort);
    if (SUCCEEDED(hr))
        hr = pArchive->Serialize(wMask);
    if (SUCCEEDED(hr))
        hr = pArchive->Serialize(wChannel);
    if (FAILED(hr) || pArchive->IsSaving())
        return hr;
    m_uSelectedOutput = dwSelected;
    LONG lPort = static_cast<LONG>(dwPort);
    m_lInputPort = (lPort >= -1 && lPort <= 255) ? lPort : -1;
    m_wInputChannelMask = wMask;
    short nChannel = static_cast<short>(wChannel);
    m_nMidiChannel = (nChannel >= -1 && nChannel <= 15) ? nChannel : -1;
    return S_OK;
}

HRESULT CTrack::PersistVersion0(CPersistArchive* pArchive)
{
    HRESULT hr = CControlParamSet::Persist(0, pArchive);
    if (SUCCEEDED(hr))
        hr = pArchive->IsSaving() ? SaveInstrument(pArchive) : LoadInstrument(pArchive);
    // The first output branch's effect chain (a layer's is an empty placeholder).
    if (SUCCEEDED(hr))
        hr = PersistChain(pArchive, (!IsLayer() && !m_outputs.empty()) ? m_outputs[0]->GetEffectChain() : nullptr);
    if (FAILED(hr) || m_bDeviceChainMode)
        return hr;
    if (!m_pTimeline)
        return E_UNEXPECTED;
    hr = pArchive->SerializeObject(m_pTimeline->AsPersistStreamInit());
    if (SUCCEEDED(hr))
        hr = PersistOutputValues(pArchive, 0);
    if (SUCCEEDED(hr))
        hr = PersistMidiInput(pArchive);
    return hr;
}

HRESULT CTrack::PersistVersion1(CPersistArchive* pArchive)
{
    const BOOL bSaving = pArchive->IsSaving();
    DWORD dwCount = 0;
    HRESULT hr = SerializeDword(pArchive, static_cast<DWORD>(m_outputs.size()), &dwCount);
    DWORD dwSelected = 0;
    if (SUCCEEDED(hr))
        hr = SerializeDword(pArchive, m_uSelectedOutput, &dwSelected);
    if (FAILED(hr))
        return hr;
    if (!bSaving)
    {
        if (dwCount > kMaxOutputs)
            return STG_E_READFAULT;
        m_lStoredOutputCount = static_cast<LONG>(dwCount);
        // Reduced modulo the current count; a track without outputs keeps output 0.
        int nCurrent = GetOwnOutputCount();
        m_uSelectedOutput = nCurrent > 0 ? dwSelected % static_cast<DWORD>(nCurrent) : 0;
    }
    for (DWORD i = 1; i < dwCount && SUCCEEDED(hr); ++i)
        hr = PersistChain(pArchive, i < m_outputs.size() ? m_outputs[i]->GetEffectChain() : nullptr);
    for (DWORD i = 1; i < dwCount && SUCCEEDED(hr); ++i)
        hr = PersistOutputValues(pArchive, static_cast<int>(i));
    // A device chain holds the MIDI-effect chain but not the automation.
    if (SUCCEEDED(hr) && !m_bDeviceChainMode)
        hr = PersistAutomation(pArchive);
    return SUCCEEDED(hr) ? PersistNivoChain(pArchive) : hr;
}

HRESULT CTrack::PersistAutomation(CPersistArchive* pArchive)
{
    if (!m_pAutomation)
        return E_UNEXPECTED;
    HRESULT hr = pArchive->SerializeObject(m_pAutomation->AsPersistStreamInit());
    if (FAILED(hr))
        return hr;
    // The instance plays the loaded events from their start.
    if (!pArchive->IsSaving() && m_pAutomationInstance)
        m_pAutomationInstance->ResetRenderCursor();
    return S_OK;
}

HRESULT CTrack::PersistNivoChain(CPersistArchive* pArchive)
{
    if (pArchive->IsSaving())
    {
        // Without the plug-in hosting the stored chain goes back unchanged (none: nothing).
        if (!m_pNivoChain)
            return m_nivoChainChunk.HasKeptChunk() ? pArchive->SerializeObject(&m_nivoChainChunk) : S_OK;
        return pArchive->SerializeObject(m_pNivoChain->GetPersist());
    }
    // Written by a program without the chain object: the chain stays empty.
    if (pArchive->GetBytesLeft() == 0)
        return S_OK;
    if (!m_pNivoChain)
        return pArchive->SerializeObject(&m_nivoChainChunk);
    return pArchive->SerializeObject(m_pNivoChain->GetPersist());
}

HRESULT CTrack::PersistUnusedDword(CPersistArchive* pArchive)
{
    return SerializeDword(pArchive, 0, nullptr);
}

HRESULT CTrack::PersistKeyFilters(CPersistArchive* pArchive)
{
    WORD w[4] = {static_cast<WORD>(m_nKeyLow), static_cast<WORD>(m_nKeyHigh), static_cast<WORD>(m_nVelocityLow),
                 static_cast<WORD>(m_nVelocityHigh)};
    for (WORD& v : w)
    {
        HRESULT hr = pArchive->Serialize(v);
        if (FAILED(hr))
            return hr;
    }
    if (!pArchive->IsSaving())
    {
        // A filter out of range loads as the open filter.
        if (FAILED(SetKeyFilter(static_cast<short>(w[0]), static_cast<short>(w[1]))))
            SetKeyFilter(0, 127);
        if (FAILED(SetVelocityFilter(static_cast<short>(w[2]), static_cast<short>(w[3]))))
            SetVelocityFilter(0, 127);
    }
    return S_OK;
}

HRESULT CTrack::PersistTransposeAndBypass(CPersistArchive* pArchive)
{
    const BOOL bSaving = pArchive->IsSaving();
    HRESULT hr = S_OK;
    // A device chain holds only the two unused values at the end.
    if (!m_bDeviceChainMode)
    {
        WORD wTranspose = static_cast<WORD>(m_nInputTranspose);
        DWORD dwBypassed = bSaving ? (IsBypassed() ? 1 : 0) : 0;
        hr = pArchive->Serialize(wTranspose);
        if (SUCCEEDED(hr))
            hr = pArchive->Serialize(dwBypassed);
        if (SUCCEEDED(hr))
            hr = SerializeDword(pArchive, 0, nullptr);
        if (FAILED(hr))
            return hr;
        if (!bSaving)
        {
            if (FAILED(SetInputTranspose(static_cast<short>(wTranspose))))
                m_nInputTranspose = 0;
            m_bStoredBypass = dwBypassed ? TRUE : FALSE;
        }
    }
    hr = SerializeDword(pArchive, 0, nullptr);
    if (SUCCEEDED(hr))
        hr = SerializeDword(pArchive, 0, nullptr);
    return hr;
}

HRESULT CTrack::PersistOutputSwitches(CPersistArchive* pArchive)
{
    const BOOL bSaving = pArchive->IsSaving();
    DWORD dwCount = 0;
    HRESULT hr = SerializeDword(pArchive, static_cast<DWORD>(m_outputs.size()), &dwCount);
    if (FAILED(hr))
        return hr;
    if (!bSaving)
    {
        if (dwCount > kMaxOutputs)
            return STG_E_READFAULT;
        for (IOutputBranch* pBranch : m_outputs)
            pBranch->SetBypass(FALSE);
    }
    for (DWORD i = 0; i < dwCount; ++i)
    {
        DWORD dwDisabled = (bSaving && i < m_outputs.size()) ? (m_outputs[i]->IsOutputDisabled() ? 1 : 0) : 0;
        hr = pArchive->Serialize(dwDisabled);
        if (FAILED(hr))
            return hr;
        if (!bSaving && i < m_outputs.size())
            m_outputs[i]->SetBypass(dwDisabled ? TRUE : FALSE);
    }
    return S_OK;
}

HRESULT CTrack::PersistChainFolder(CPersistArchive* pArchive)
{
    CString folder = m_strDeviceChainFolder;
    HRESULT hr = pArchive->SerializeString(&folder);
    if (FAILED(hr) || pArchive->IsSaving())
        return hr;
    SetDeviceChainFolder(folder);
    if (m_strDeviceChainFolder != u"\\")
    {
        CAppConfig* pConfig = GetAppConfig();
        CString path = pConfig ? CString(pConfig->GetDeviceChainsFolder()) : CString();
        path += m_strDeviceChainFolder;
        if (!FolderExists(path))
            m_strDeviceChainFolder = u"\\";
    }
    return S_OK;
}

HRESULT CTrack::PersistLayerLinks(CPersistArchive* pArchive)
{
    const BOOL bFull = !m_bDeviceChainMode;
    WORD wMaster = static_cast<WORD>(m_nMasterId);
    HRESULT hr = pArchive->Serialize(wMaster);
    DWORD dwCount = 0;
    if (SUCCEEDED(hr))
        hr = SerializeDword(pArchive, bFull ? static_cast<DWORD>(m_layers.size()) : 0, &dwCount);
    if (FAILED(hr))
        return hr;
    // A device chain holds the master's ID and an empty list.
    if (!bFull)
        return S_OK;
    if (pArchive->IsSaving())
    {
        for (short nLayer : m_layers)
        {
            WORD w = static_cast<WORD>(nLayer);
            hr = pArchive->Serialize(w);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    if (dwCount > MIDIDOC_MAX_TRACKS)
        return STG_E_READFAULT;
    // Only a track stored as a layer takes a master, and never itself.
    short nMaster = static_cast<short>(wMaster);
    m_nMasterId = (IsLayer() && nMaster != m_nId) ? nMaster : -1;
    return LoadLayerIds(pArchive, dwCount);
}

HRESULT CTrack::LoadLayerIds(CPersistArchive* pArchive, DWORD dwCount)
{
    for (DWORD i = 0; i < dwCount; ++i)
    {
        WORD w = 0;
        HRESULT hr = pArchive->Serialize(w);
        if (FAILED(hr))
            return hr;
        short nLayer = static_cast<short>(w);
        if (nLayer != m_nId && nLayer != -1)
            AddLayerId(nLayer);
    }
    if (IsLayer())
    {
        // A layer has no branches of its own (the factory made one before loading), nor layers.
        m_layers.clear();
        if (m_outputs.size() == 1)
            DestroyOutputs();
    }
    return S_OK;
}

HRESULT CTrack::PersistGroovePane(CPersistArchive* pArchive)
{
    if (!m_pGroovePane)
        return E_UNEXPECTED;
    return pArchive->SerializeObject(m_pGroovePane->AsPersistStreamInit());
}

HRESULT CTrack::PersistArmedInput(CPersistArchive* pArchive)
{
    DWORD dwArmed = m_bArmed ? 1 : 0;
    DWORD dwChannels = static_cast<DWORD>(m_lAudioChannels);
    HRESULT hr = pArchive->Serialize(dwArmed);
    if (SUCCEEDED(hr))
        hr = pArchive->Serialize(dwChannels);
    if (FAILED(hr) || pArchive->IsSaving())
        return hr;
    m_bArmed = dwArmed ? TRUE : FALSE;
    CountInputTaker();
    m_lAudioChannels = (dwChannels == 1 || dwChannels == 2) ? static_cast<LONG>(dwChannels) : 2;
    return S_OK;
}

HRESULT CTrack::PersistFrozenAudio(CPersistArchive* pArchive)
{
    const BOOL bSaving = pArchive->IsSaving();
    // The frozen flag, then each output's frozen audio.
    DWORD dwFrozen = m_bFrozen ? 1 : 0;
    HRESULT hr = pArchive->Serialize(dwFrozen);
    if (FAILED(hr))
        return hr;
    if (!bSaving)
        m_bFrozen = dwFrozen ? TRUE : FALSE;
    size_t nCount = (bSaving || m_lStoredOutputCount < 0) ? m_outputs.size() : static_cast<size_t>(m_lStoredOutputCount);
    // A project written before the outputs kept their frozen audio ends here: it loads
    // unfrozen.
    if (!bSaving && pArchive->GetBytesLeft() == 0)
    {
        m_bFrozen = FALSE;
        nCount = 0;
    }
    for (size_t i = 0; i < nCount && SUCCEEDED(hr); ++i)
    {
        if (i < m_outputs.size())
        {
            hr = pArchive->SerializeObject(m_outputs[i]->GetFrozenAudioPersist());
            continue;
        }
        // An output the instrument no longer has: read into a branch of its own and dropped.
        IOutputBranch* pTemp = nullptr;
        hr = CreateOutputBranch(m_pDocument, this, &pTemp);
        if (SUCCEEDED(hr) && !pTemp)
            hr = E_OUTOFMEMORY;
        if (SUCCEEDED(hr))
            hr = pArchive->SerializeObject(pTemp->GetFrozenAudioPersist());
        if (pTemp)
            pTemp->Destroy();
    }
    return hr;
}

HRESULT CTrack::PersistReservedValues(CPersistArchive* pArchive)
{
    for (float& f : m_afReserved15)
    {
        HRESULT hr = pArchive->Serialize(f);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CTrack::PersistPlaySource(CPersistArchive* pArchive)
{
    DWORD dwSource = static_cast<DWORD>(m_lPlaySource);
    HRESULT hr = pArchive->Serialize(dwSource);
    if (SUCCEEDED(hr) && !pArchive->IsSaving())
        m_lPlaySource = static_cast<LONG>(dwSource);
    return hr;
}

HRESULT CTrack::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    // The block of each stored version (none: nothing stored); a device chain leaves out the
    // blocks only a full track holds.
    struct Block
    {
        HRESULT (CTrack::*pfnPersist)(CPersistArchive*);
        bool bFullOnly;
    };
    static constexpr Block s_blocks[] = {
        {&CTrack::PersistVersion0, false},            // 0: instrument, first output, timeline, MIDI input
        {&CTrack::PersistVersion1, false},            // 1: further outputs, automation, MIDI-effect chain
        {&CTrack::PersistUnusedDword, false},         // 2
        {&CTrack::PersistKeyFilters, true},           // 3
        {&CTrack::PersistTransposeAndBypass, false},  // 4
        {&CTrack::PersistOutputSwitches, false},      // 5
        {nullptr, false},                             // 6
        {&CTrack::PersistChainFolder, true},          // 7
        {nullptr, false},                             // 8
        {nullptr, false},                             // 9
        {&CTrack::PersistArpeggiator, false},         // 10
        {&CTrack::PersistLayerLinks, false},          // 11
        {&CTrack::PersistGroovePane, true},           // 12
        {&CTrack::PersistArmedInput, true},           // 13
        {&CTrack::PersistFrozenAudio, true},          // 14
        {&CTrack::PersistReservedValues, true},       // 15
        {&CTrack::PersistPlaySource, true},           // 16
    };
    const WORD wVersion = PersistTagVersion(dwTag);
    if (wVersion >= std::size(s_blocks))
        return JOV_E_UNKNOWNVERSION;
    const Block& block = s_blocks[wVersion];
    if (!block.pfnPersist || (block.bFullOnly && m_bDeviceChainMode))
        return S_OK;
    return (this->*block.pfnPersist)(pArchive);
}

HRESULT CTrack::EndPersist(CPersistArchive* pArchive)
{
    if (!pArchive || pArchive->IsSaving())
        return S_OK;
    return AfterLoad();
}

HRESULT CTrack::AfterLoad()
{
    // A layer whose master was never read (a file without version 11) is an ordinary track.
    if (m_nMasterId == m_nId)
        m_nMasterId = -1;
    if (m_bStoredBypass)
    {
        for (IOutputBranch* pBranch : m_outputs)
            pBranch->SetBypass(TRUE);
    }
    for (IOutputBranch* pBranch : m_outputs)
        pBranch->OnAfterLoad();
    ReserveRenderState();
    if (IsLayer())
        RegisterLayerParams();
    else if (!m_outputs.empty())
        RegisterOutputParams();
    if (!IsLayer())
        RegisterArpeggiatorParams();
    // A ReWire device is driven by the idle thread until the engine first renders it.
    ISynthWrap* pSynth = m_synths.empty() ? nullptr : m_synths[0];
    IBaseFilter* pFilter = (pSynth && pSynth->IsRewireDevice()) ? pSynth->GetFilter() : nullptr;
    ITethraDevice* pDevice = nullptr;
    if (pFilter && SUCCEEDED(pFilter->QueryInterface(IID_ITethraDevice, reinterpret_cast<void**>(&pDevice))) && pDevice)
    {
        pDevice->SetIdleDrive(TRUE);
        pDevice->Release();
    }
    return S_OK;
}
