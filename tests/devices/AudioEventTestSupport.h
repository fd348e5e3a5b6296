#pragma once

#include "CAudEvent.h"
#include "CString.h"
#include "IAudDocument.h"
#include "IAudMissingFile.h"
#include "WaveTestSupport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Helpers of the audio-event tests: a document with an audio folder, wave files whose frames
// carry their index, and events made of segments of such files.
namespace AudioEventTest
{
    class CFakeDocument : public IAudDocument
    {
    public:
        explicit CFakeDocument(std::u16string folder = u"") : m_folder(std::move(folder)) {}
        BOOL IsOutsideAudioFolder(LPCWSTR pszPath) override
        {
            const std::u16string path(pszPath);
            return m_folder.empty() || path.compare(0, m_folder.size(), m_folder) != 0;
        }
        // "<folder>\\<base> (n).wav", the first n whose file does not exist.
        HRESULT MakeAudioFilePath(LPCWSTR pszBaseName, LPWSTR pszPath, int cch) override;
        LPCWSTR GetAudioFolder() override { return m_folder.c_str(); }
        int GetAudioBitDepth() override { return 16; }
        int GetAudioSampleRate() override { return 44100; }

        std::u16string m_folder;
    };

    // A missing-file handler that answers as told and counts its questions.
    class CFakeMissingFile : public IAudMissingFile
    {
    public:
        HRESULT Resolve(IAudDocument*, LPWSTR pszPath, int* pnChoice, BOOL bFirst) override
        {
            asked.push_back(pszPath);
            firsts.push_back(bFirst);
            *pnChoice = choice;
            if (!replacement.empty())
                std::char_traits<WCHAR>::copy(pszPath, replacement.c_str(), replacement.size() + 1);
            return answer;
        }
        HRESULT answer = S_FALSE;
        int choice = 2;
        std::u16string replacement;
        std::vector<std::u16string> asked;
        std::vector<BOOL> firsts;
    };

    // Raw frames whose every sample holds the frame index (16-bit: index & 0x7FFF, plus
    // 0x4000 x channel; 24-bit: index x 16 + channel), little-endian.
    std::string IndexFrames(int frames, int channels, int bytes, int first = 0);
    // A wave file of such frames (sox), host path.
    std::string IndexWave(const std::string& folder, const std::string& name, int frames, int channels, int bytes,
                          int rate = 44100);
    // The sample a frame of an index file holds, as the file's integer.
    int32_t IndexSample(int frame, int channel, int bytes);

    // An event of the segments (file host path or "" for silence, offset, length).
    struct SSegment
    {
        std::string file;
        LONG lOffset;
        LONG lLength;
    };
    CAudEvent* MakeEvent(const std::vector<SSegment>& segments);
}
