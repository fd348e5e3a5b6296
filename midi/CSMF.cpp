#include "CSMF.h"

#include "CPattern.h"
#include "CSMFText.h"
#include "CSMFTrack.h"
#include "TextApi.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace
{
    constexpr LONG kTicksPerQuarter = 960;
    constexpr ULONGLONG kPrefixBytes = 128;
    constexpr int kMinTempo = 800;
    constexpr int kMaxTempo = 100000;
    // How far back a program change looks for the bank selects it takes in: program change
    // 100 + bank within 15 ticks, controllers 0 and 32 within 480 ticks, and never more than
    // this many events back (a damaged file may hold any number of events at one tick).
    constexpr LONG kBankProgramTicks = 15;
    constexpr LONG kBankControllerTicks = 480;
    constexpr size_t kBankScanEvents = 256;

    DWORD BigEndian32(const BYTE* p)
    {
        return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) | (static_cast<DWORD>(p[2]) << 8) | p[3];
    }
}

CSMF::CSMF(CMidiDoc* pDocument, HANDLE hFile, LPCTSTR pszPath) : m_file(hFile, pszPath), m_pDocument(pDocument)
{
}

CSMF::~CSMF()
{
    delete m_pCurrentTrack;
}

int CSMF::TempoFromMicroseconds(DWORD dwMicroseconds)
{
    if (dwMicroseconds == 0)
        return 0;
    const unsigned long long ullTempo = (6000000000ULL + dwMicroseconds / 2) / dwMicroseconds;
    return static_cast<int>(std::min<unsigned long long>(ullTempo, 0x7FFFFFFF));
}

int CSMF::ReadChunkHeader(DWORD* pdwLength)
{
    BYTE ab[8];
    *pdwLength = 0;
    if (m_file.Read(ab, 8) != 8)
    {
        m_nPendingRead = 1;
        return ChunkOther;
    }
    *pdwLength = BigEndian32(ab + 4);
    if (std::memcmp(ab, "MThd", 4) == 0)
        return ChunkHeader;
    if (std::memcmp(ab, "MTrk", 4) == 0)
        return ChunkTrack;
    return ChunkOther;
}

HRESULT CSMF::ReadHeader()
{
    BYTE ab[6];
    if (m_file.Read(ab, 6) != 6)
        return STG_E_DOCFILECORRUPT;
    m_wFormat = static_cast<WORD>(ab[0] << 8 | ab[1]);
    m_wTracks = static_cast<WORD>(ab[2] << 8 | ab[3]);
    m_wDivision = static_cast<WORD>(ab[4] << 8 | ab[5]);
    return S_OK;
}

BOOL CSMF::SkipBytes(DWORD dwCount)
{
    if (dwCount > m_file.GetRemaining())
        return FALSE;
    return m_file.Seek(dwCount, CFile::current) != static_cast<ULONGLONG>(-1);
}

HRESULT CSMF::Read()
{
    m_chunks.clear();
    m_nTargetTrackId = -1;
    const ULONGLONG ullStart = m_file.GetPosition();
    DWORD dwLength = 0;
    int nId = ReadChunkHeader(&dwLength);
    if (nId != ChunkHeader || dwLength < 6)
    {
        // Some files carry a 128-byte prefix before the MIDI data.
        m_nPendingRead = 0;
        if (m_file.Seek(static_cast<LONGLONG>(ullStart + kPrefixBytes), CFile::begin) == static_cast<ULONGLONG>(-1))
            return STG_E_DOCFILECORRUPT;
        nId = ReadChunkHeader(&dwLength);
        if (nId != ChunkHeader || dwLength < 6)
            return STG_E_DOCFILECORRUPT;
    }
    HRESULT hr = ReadHeader();
    if (FAILED(hr))
        return hr;
    const int nTracks = std::max<int>(1, m_wTracks);
    // Division 0 cannot be scaled, and SMPTE time (the high bit) is not read.
    if (m_wDivision == 0 || (m_wDivision & 0x8000))
        return STG_E_DOCFILECORRUPT;
    if (dwLength == 6 && m_wFormat > 1)
        return STG_E_DOCFILECORRUPT;
    if (dwLength > 6 && !SkipBytes(dwLength - 6))
        return STG_E_DOCFILECORRUPT;

    std::vector<CSMFTrack::NivoTrack> staged;
    m_pCurrentTrack = nullptr;
    int nRead = 0;
    int nIndex = -1;
    hr = S_OK;
    try
    {
        while (nRead < nTracks)
        {
            m_pCurrentTrack = new CSMFTrack(m_wFormat);
            nId = ReadChunkHeader(&dwLength);
            if (nId == ChunkTrack && dwLength > m_file.GetRemaining())
            {
                // A chunk that declares more than the file holds: the file is cut short.
                hr = STG_E_DOCFILECORRUPT;
                break;
            }
            if (nId == ChunkTrack)
            {
                HRESULT hrChunk = S_OK;
                if (!ReadTrack(nIndex, dwLength, &hrChunk))
                {
                    hr = hrChunk == E_OUTOFMEMORY ? E_OUTOFMEMORY : STG_E_DOCFILECORRUPT;
                    break;
                }
                for (size_t n = 0; m_pTargetPattern && n < m_pCurrentTrack->GetListCount(); ++n)
                {
                    if (!m_pCurrentTrack->GetList(n).empty())
                        staged.push_back(std::move(m_pCurrentTrack->GetList(n)));
                }
                ++nRead;
                ++nIndex;
            }
            else if (m_nPendingRead || !SkipBytes(dwLength))
            {
                // A file that ends before its declared chunks, or a chunk longer than the file.
                hr = STG_E_DOCFILECORRUPT;
                break;
            }
            delete m_pCurrentTrack;
            m_pCurrentTrack = nullptr;
        }
    }
    catch (const std::bad_alloc&)
    {
        hr = E_OUTOFMEMORY;
    }
    delete m_pCurrentTrack;
    m_pCurrentTrack = nullptr;
    if (FAILED(hr))
        return hr;
    if (!m_pTargetPattern)
        return ImportIntoDocument(m_pExternalCommand);

    // Everything read: the events go into the pattern only now, so a damaged file leaves it
    // as it was. The chunks' lists are merged in time order first, so that every insertion
    // lands at the end of the pattern's list.
    LONG lEnd = kTicksPerQuarter;
    try
    {
        CSMFTrack::NivoTrack merged;
        size_t nTotal = 0;
        for (const CSMFTrack::NivoTrack& list : staged)
            nTotal += list.size();
        merged.reserve(nTotal);
        for (CSMFTrack::NivoTrack& list : staged)
        {
            std::move(list.begin(), list.end(), std::back_inserter(merged));
            CSMFTrack::NivoTrack().swap(list);
        }
        std::stable_sort(merged.begin(), merged.end(),
                         [](const CNivoEvent& a, const CNivoEvent& b) { return a.lTime < b.lTime; });
        hr = CSMFTrack::CopyToPattern(merged, m_pTargetPattern, &lEnd);
    }
    catch (const std::bad_alloc&)
    {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr))
        return hr;
    if (m_bSequencerInfo)
        lEnd = std::max<LONG>(1, m_nPatternQuarters) * kTicksPerQuarter;
    m_lTargetEnd = lEnd;
    return m_pTargetPattern->SetDuration(lEnd);
}

BOOL CSMF::IsTrackEnd()
{
    const ULONGLONG ullRemaining = m_file.GetRemaining();
    if (ullRemaining == 0)
        return TRUE;
    if (ullRemaining < 8)
        return FALSE;
    const ULONGLONG ullPos = m_file.GetPosition();
    BYTE ab[8];
    BOOL bEnd = FALSE;
    if (m_file.Read(ab, 8) == 8)
        bEnd = std::memcmp(ab, "MTrk", 4) == 0 && BigEndian32(ab + 4) <= ullRemaining - 8;
    m_file.Seek(static_cast<LONGLONG>(ullPos), CFile::begin);
    return bEnd;
}

int CSMF::ReadTrack(int nIndex, DWORD dwLength, HRESULT* phrError)
{
    const ULONGLONG ullStart = m_file.GetPosition();
    const ULONGLONG ullEnd = ullStart + dwLength;
    LONG lTime = 0;
    BYTE bRunning = 0;
    int nChannelSummary = 16;
    m_rpn.Reset();
    HRESULT hr = S_OK;
    for (;;)
    {
        if (m_file.GetPosition() == ullEnd && IsTrackEnd())
            break;
        DWORD dwDelta = 0;
        if (!m_file.ReadVarLen(&dwDelta))
        {
            hr = STG_E_DOCFILECORRUPT;
            break;
        }
        // Each delta is scaled and truncated on its own.
        const long long llTime = lTime + static_cast<long long>(dwDelta) * kTicksPerQuarter / m_wDivision;
        if (llTime > 0x7FFFFFFF)
        {
            hr = STG_E_DOCFILECORRUPT;
            break;
        }
        lTime = static_cast<LONG>(llTime);
        BYTE bStatus = 0;
        if (!m_file.ReadByte(&bStatus))
        {
            hr = STG_E_DOCFILECORRUPT;
            break;
        }
        if (bStatus == 0xF0 || bStatus == 0xF7)
        {
            // System exclusive messages are not imported.
            DWORD dwCount = 0;
            if (!m_file.ReadVarLen(&dwCount) || !SkipBytes(dwCount))
            {
                hr = STG_E_DOCFILECORRUPT;
                break;
            }
            continue;
        }
        if (bStatus == 0xFF)
        {
            BOOL bEnd = FALSE;
            hr = ReadMeta(nIndex, lTime, &bEnd);
            if (FAILED(hr))
                break;
            if (bEnd)
            {
                // Padding after End of Track up to the chunk's declared end is passed over.
                if (m_file.GetPosition() < ullEnd && ullEnd <= m_file.GetLength())
                    m_file.Seek(static_cast<LONGLONG>(ullEnd), CFile::begin);
                break;
            }
            continue;
        }
        if (bStatus > 0xF0)
            continue;
        BYTE bData1 = bStatus;
        if (bStatus & 0x80)
        {
            bRunning = bStatus;
            const int nChannel = bStatus & 0x0F;
            if (nChannelSummary == 16)
                nChannelSummary = nChannel;
            else if (nChannelSummary != nChannel)
                nChannelSummary = 0xFFFF;
            if (!m_file.ReadByte(&bData1))
            {
                hr = STG_E_DOCFILECORRUPT;
                break;
            }
        }
        else if (!bRunning)
            continue;
        BYTE bData2 = 0;
        const BYTE bType = bRunning & 0xF0;
        if (bType != 0xC0 && bType != 0xD0 && !m_file.ReadByte(&bData2))
        {
            hr = STG_E_DOCFILECORRUPT;
            break;
        }
        hr = AddChannelMessage(bRunning, bData1 & 0x7F, bData2 & 0x7F, lTime);
        if (FAILED(hr))
            break;
    }
    if (FAILED(hr))
    {
        *phrError = hr;
        return 0;
    }
    m_pCurrentTrack->CloseNotes(lTime);
    hr = BuildPatterns(nChannelSummary, lTime, nIndex);
    if (FAILED(hr))
    {
        *phrError = hr;
        return 0;
    }
    return 1;
}

HRESULT CSMF::ReadMeta(int nIndex, LONG lTime, BOOL* pbEnd)
{
    const BOOL bFirstChunk = nIndex == -1;
    BYTE bType = 0;
    if (!m_file.ReadByte(&bType))
        return STG_E_DOCFILECORRUPT;
    if (bType >= 0x01 && bType <= 0x07)
    {
        CSMFText text;
        HRESULT hrText = S_OK;
        if (!text.ReadVarText(&m_file, &hrText))
            return hrText == E_OUTOFMEMORY ? E_OUTOFMEMORY : STG_E_DOCFILECORRUPT;
        const BOOL bName = bType == 0x03 || (bType == 0x01 && lTime == 0);
        if (bName && bFirstChunk)
        {
            std::strncpy(m_szSequenceName, text.GetText(), sizeof(m_szSequenceName) - 1);
            m_szSequenceName[sizeof(m_szSequenceName) - 1] = 0;
            m_bSequenceNameFound = 1;
        }
        else if (bName)
            m_pCurrentTrack->SetTrackName(text.GetText());
        else if (bFirstChunk && bType != 0x05 && bType != 0x02)
            AddMarker(text.GetText(), lTime);
        return S_OK;
    }
    DWORD dwLength = 0;
    if (!m_file.ReadVarLen(&dwLength) || dwLength > m_file.GetRemaining())
        return STG_E_DOCFILECORRUPT;
    BYTE ab[9] = {};
    DWORD dwUsed = 0;
    auto take = [&](DWORD dwCount) -> BOOL {
        if (dwLength < dwCount || m_file.Read(ab, dwCount) != dwCount)
            return FALSE;
        dwUsed = dwCount;
        return TRUE;
    };
    switch (bType)
    {
    case 0x2F:
        *pbEnd = TRUE;
        break;
    case 0x51:
        if (bFirstChunk && take(3))
        {
            const DWORD dwMicroseconds = static_cast<DWORD>(ab[0]) << 16 | static_cast<DWORD>(ab[1]) << 8 | ab[2];
            if (dwMicroseconds != 0)
            {
                const int nTempo = std::clamp(TempoFromMicroseconds(dwMicroseconds), kMinTempo, kMaxTempo);
                m_tempos.push_back(SongTempo{lTime, nTempo});
            }
        }
        break;
    case 0x58:
        if (bFirstChunk && take(2))
        {
            // A numerator of 0 or one the program cannot count with is ignored, as is a beat
            // shorter than a 32nd note.
            if (ab[0] >= 1 && ab[0] <= 127 && ab[1] <= 5)
                m_meters.push_back(SongMeter{lTime, ab[0], ab[1]});
        }
        break;
    case 0x59:
        if (bFirstChunk && take(1))
        {
            const int nKey = static_cast<signed char>(ab[0]);
            if (nKey >= -7 && nKey <= 7)
                m_keys.push_back(SongKey{lTime, nKey});
        }
        break;
    case 0x7F:
        if (dwLength == 9 && take(9) && ab[0] == 0x00 && ab[1] == 0x01 && ab[2] == 0x21 && ab[3] == 0x10 &&
            ab[4] == 0x03)
        {
            m_bSequencerInfo = 1;
            m_nPatternQuarters = (ab[5] & 0x7F) * 128 + (ab[6] & 0x7F);
            m_nSequencerA = ab[7];
            m_nSequencerB = ab[8];
        }
        break;
    default:
        break;
    }
    // Every meta event takes its declared length.
    if (!SkipBytes(dwLength - dwUsed))
        return STG_E_DOCFILECORRUPT;
    return S_OK;
}

void CSMF::AddMarker(const char* pszText, LONG lTime)
{
    WCHAR szName[CMarker::kNameChars] = {};
    const int nBytes = static_cast<int>(std::min<size_t>(std::strlen(pszText), 128));
    const int nChars = MultiByteToWideChar(CP_ACP, 0, pszText, nBytes, nullptr, 0);
    if (nChars > 0)
    {
        std::vector<WCHAR> wide(static_cast<size_t>(nChars) + 1, 0);
        MultiByteToWideChar(CP_ACP, 0, pszText, nBytes, wide.data(), nChars);
        std::copy_n(wide.data(), std::min(nChars, CMarker::kNameChars - 1), szName);
    }
    m_markers.emplace_back(szName, lTime);
}

HRESULT CSMF::AddChannelMessage(BYTE bStatus, BYTE bData1, BYTE bData2, LONG lTime)
{
    const int nChannel = bStatus & 0x0F;
    std::vector<CNivoEvent>* pList = m_pCurrentTrack->GetChannelTrack(TRUE, nChannel);
    if (!pList)
        return E_OUTOFMEMORY;
    CNivoEvent event;
    switch (bStatus & 0xF0)
    {
    case 0x80:
        return m_pCurrentTrack->NoteOff(lTime, nChannel, bData1, bData2) ? S_OK : E_OUTOFMEMORY;
    case 0x90:
        if (bData2 > 0)
            return m_pCurrentTrack->NoteOn(lTime, nChannel, bData1, bData2) ? S_OK : E_OUTOFMEMORY;
        return m_pCurrentTrack->NoteOff(lTime, nChannel, bData1, 0) ? S_OK : E_OUTOFMEMORY;
    case 0xA0:
        event.lKind = NIVO_KEYAFTERTOUCH;
        event.SetDefaults();
        event.keyAft.bKey = bData1;
        event.keyAft.bAmount = bData2;
        break;
    case 0xB0:
    {
        CNivoEvent* pPrevious = pList->empty() ? nullptr : &pList->back();
        if (m_rpn.ProcessController(lTime, nChannel, bData1, bData2, pPrevious, &event) != CRpnParser::Append)
            return S_OK;
        pList->push_back(std::move(event));
        return S_OK;
    }
    case 0xC0:
        event.lKind = NIVO_PATCH;
        event.SetDefaults();
        event.patch.bPatch = bData1;
        event.lTime = lTime;
        event.bChannel = static_cast<BYTE>(nChannel);
        FoldBank(pList, &event);
        pList->push_back(std::move(event));
        return S_OK;
    case 0xD0:
        event.lKind = NIVO_CHANAFTERTOUCH;
        event.SetDefaults();
        event.chanAft.bAmount = bData1;
        break;
    case 0xE0:
        event.lKind = NIVO_WHEEL;
        event.SetDefaults();
        event.wheel.nValue = static_cast<SHORT>((bData1 | bData2 << 7) - 8192);
        break;
    default:
        return S_OK;
    }
    event.lTime = lTime;
    event.bChannel = static_cast<BYTE>(nChannel);
    pList->push_back(std::move(event));
    return S_OK;
}

void CSMF::FoldBank(std::vector<CNivoEvent>* pList, CNivoEvent* pProgram)
{
    const LONG lTime = pProgram->lTime;
    const BYTE bChannel = pProgram->bChannel;
    const size_t nCount = pList->size();
    const size_t nFirst = nCount > kBankScanEvents ? nCount - kBankScanEvents : 0;
    auto find = [&](LONG lWindow, auto match) -> size_t {
        for (size_t i = nCount; i > nFirst; --i)
        {
            const CNivoEvent& e = (*pList)[i - 1];
            if (e.lTime < lTime - lWindow)
                break;
            if (e.bChannel == bChannel && match(e))
                return i - 1;
        }
        return SIZE_MAX;
    };
    size_t aFound[2] = {SIZE_MAX, SIZE_MAX};
    pProgram->patch.nBank = -1;
    pProgram->patch.bSecond = 0;   // the bank-select method
    aFound[0] = find(kBankProgramTicks, [](const CNivoEvent& e) { return e.lKind == NIVO_PATCH && e.patch.bPatch >= 100; });
    if (aFound[0] != SIZE_MAX)
    {
        pProgram->patch.nBank = static_cast<SHORT>((*pList)[aFound[0]].patch.bPatch - 100);
        pProgram->patch.bSecond = 3;
    }
    else
    {
        auto controller = [](int nNumber) {
            return [nNumber](const CNivoEvent& e) { return e.lKind == NIVO_CONTROLLER && e.controller.bNumber == nNumber; };
        };
        aFound[0] = find(kBankControllerTicks, controller(32));
        aFound[1] = find(kBankControllerTicks, controller(0));
        const int nLsb = aFound[0] != SIZE_MAX ? (*pList)[aFound[0]].controller.bValue : -1;
        const int nMsb = aFound[1] != SIZE_MAX ? (*pList)[aFound[1]].controller.bValue : -1;
        if (nLsb >= 0 && nMsb >= 0)
            pProgram->patch.nBank = static_cast<SHORT>(nLsb + nMsb * 128);
        else if (nLsb >= 0)
        {
            pProgram->patch.nBank = static_cast<SHORT>(nLsb);
            pProgram->patch.bSecond = 2;
        }
        else if (nMsb >= 0)
        {
            pProgram->patch.nBank = static_cast<SHORT>(nMsb);
            pProgram->patch.bSecond = 1;
        }
    }
    // A bank select taken in leaves the list, unless a note lies between it and the program
    // change or a note is pending.
    if (m_pCurrentTrack->GetPendingNotes() > 0)
        return;
    std::sort(std::begin(aFound), std::end(aFound), std::greater<size_t>());
    for (size_t nIndex : aFound)
    {
        if (nIndex == SIZE_MAX)
            continue;
        BOOL bNote = FALSE;
        for (size_t j = nIndex + 1; j < pList->size() && !bNote; ++j)
            bNote = (*pList)[j].IsNote();
        if (!bNote)
            pList->erase(pList->begin() + static_cast<std::ptrdiff_t>(nIndex));
    }
}

HRESULT CSMF::BuildPatterns(int nChannelSummary, LONG lEndTime, int nIndex)
{
    m_pCurrentTrack->CloseNotes(lEndTime);
    // Into a target pattern: the chunk's lists are taken by Read once the whole file is read.
    if (m_pTargetPattern)
        return S_OK;
    // Into the document: the chunk waits, with what its placement needs, until the whole file
    // is read, so that a damaged file changes nothing.
    StagedChunk chunk;
    chunk.nIndex = nIndex;
    chunk.nChannelSummary = nChannelSummary;
    chunk.nPatternQuarters = m_bSequencerInfo ? std::max(1, m_nPatternQuarters) : 0;
    chunk.strTrackName = m_pCurrentTrack->GetTrackName();
    const size_t nLists = m_wFormat == 0 ? std::min<size_t>(16, m_pCurrentTrack->GetListCount())
                                         : std::min<size_t>(1, m_pCurrentTrack->GetListCount());
    for (size_t n = 0; n < nLists; ++n)
    {
        if (!m_pCurrentTrack->GetList(n).empty())
            chunk.lists.emplace_back(static_cast<int>(n), std::move(m_pCurrentTrack->GetList(n)));
    }
    if (!chunk.lists.empty())
        m_chunks.push_back(std::move(chunk));
    return S_OK;
}
