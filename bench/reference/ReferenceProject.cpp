// The reference project's table, its loop waves and its construction through the model.
#include "ReferenceProject.h"

#include "CAudioExporter.h"
#include "CMidiDoc.h"
#include "CMvFile.h"
#include "CNivoHostSite.h"
#include "CNivoEvent.h"
#include "CPattern.h"
#include "CPatternImporter.h"
#include "CPatternInstance.h"
#include "CProjectFileBinding.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "FaderTaper.h"
#include "IAudioTransport.h"
#include "IBus.h"
#include "InstrumentClassIds.h"
#include "IOutputBranch.h"
#include "LoopWave.h"
#include "PathApi.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace reference
{
    namespace
    {
        // Empty fields between separators are kept, so columns stay in place: "a", tab, tab, "b"
        // gives three fields with an empty one in the middle. A separator at the very end adds no
        // field, and an empty line gives an empty vector.
        std::vector<std::string> Split(const std::string& line, char sep)
        {
            std::vector<std::string> out;
            std::string field;
            std::istringstream in(line);
            while (std::getline(in, field, sep))
                out.push_back(field);
            return out;
        }

        // Reads a little-endian number by walking from the last byte to the first, so the byte at
        // the lowest offset ends up lowest: 44 AC 00 00 gives 0xAC44, which is 44100. The caller
        // must have checked that at + bytes lies within the string, and four bytes is the most the
        // result holds.
        uint32_t GetLe(const std::string& in, size_t at, int bytes)
        {
            uint32_t v = 0;
            for (int i = bytes - 1; i >= 0; --i)
                v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<size_t>(i)]);
            return v;
        }

        // Formats the message and passes the code on, so a caller can report and return in one
        // statement. A success code becomes E_FAIL, which covers calls that succeeded without a
        // usable result, such as a null track. The text replaces what *pError held.
        HRESULT Fail(std::string* pError, const std::string& what, HRESULT hr)
        {
            if (pError)
            {
                char sz[16];
                std::snprintf(sz, sizeof(sz), "0x%08lx", static_cast<unsigned long>(hr));
                *pError = what + ": " + sz;
            }
            return FAILED(hr) ? hr : E_FAIL;
        }

        // The instances of the pattern on the track's timeline, one a bar.
        HRESULT PlaceEveryBar(CTrack* pTrack, CPattern* pPattern, int nBars)
        {
            CTimeline* pTimeline = pTrack->GetTimeline();
            for (int b = 0; b < nBars; ++b)
            {
                // Bars count from 0 and the end is exclusive: b = 2 spans ticks 7680 to 11520,
                // where the next instance starts.
                CPatternInstance instance(pPattern);
                HRESULT hr = instance.SetEnd(static_cast<LONG>((b + 1) * kBarTicks));
                if (SUCCEEDED(hr))
                    hr = instance.SetStart(static_cast<LONG>(b * kBarTicks));
                if (SUCCEEDED(hr))
                    hr = pTimeline->Insert(pTimeline->FindInsertIndex(instance), instance);
                // Instances inserted before the failure stay on the timeline.
                if (FAILED(hr))
                    return hr;
            }
            return S_OK;
        }

        // The row's gains on the track's first output.
        HRESULT SetGains(CTrack* pTrack, const TrackRow& row)
        {
            DWORD dwFirst = 0;
            HRESULT hr = pTrack->GetOutputBlock(&dwFirst);
            // The louder side sets the fader and the balance lowers the other one. Gains of 0.5
            // left and 0.25 right give a fader gain of 0.5 and a balance of -0.5.
            const double gain = std::max(row.leftGain, row.rightGain);
            if (SUCCEEDED(hr))
                hr = pTrack->SetParamValue(dwFirst + 1, FaderPositionOf(gain));
            // The parameter runs from 0 to 1 while the balance runs from -1 to 1, hence the shift
            // and halving: -0.5 becomes 0.25, and an even balance becomes 0.5.
            if (SUCCEEDED(hr))
                hr = pTrack->SetParamValue(dwFirst + 4, static_cast<float>((BalanceOf(row.leftGain, row.rightGain) + 1.0) / 2.0));
            return hr;
        }
    }

    std::vector<TrackRow> ParseTable(const std::string& text, std::string* pError)
    {
        std::vector<TrackRow> rows;
        std::istringstream in(text);
        std::string line;
        bool bHeader = true;
        int nLine = 0;
        while (std::getline(in, line))
        {
            // Counted before anything is skipped, header and empty lines included, so the number
            // in a message matches the line in the text.
            ++nLine;
            if (bHeader)
            {
                bHeader = false;
                continue;
            }
            if (line.empty())
                continue;
            // track kind content vol_percent gain_db pan left_gain right_gain bus notes
            const std::vector<std::string> f = Split(line, '\t');
            TrackRow row;
            char* pEnd = nullptr;
            // The notes column is optional: nine fields reach as far as the bus. The size is
            // tested first because the kind is read from f[1] right after it.
            bool bOk = f.size() >= 9 && (f[1] == "loop" || f[1] == "synth");
            if (bOk)
            {
                row.nTrack = std::atoi(f[0].c_str());
                row.bLoop = f[1] == "loop";
                row.content = f[2];
                row.leftGain = std::strtod(f[6].c_str(), &pEnd);
                // The whole field has to be a number; text left over after it, as in "0.5x",
                // rejects the row.
                bOk = *pEnd == '\0';
                row.rightGain = std::strtod(f[7].c_str(), &pEnd);
                // One side may be silent but not both. With both at 0 there would be no louder
                // side to set the fader and balance from.
                bOk = bOk && *pEnd == '\0' && row.leftGain >= 0 && row.rightGain >= 0 && row.leftGain + row.rightGain > 0;
                row.nBus = std::atoi(f[8].c_str());
                // atoi gives 0 for a field without a number, so this range check rejects that too.
                // Build relies on the range when it picks the send nBus - 1.
                bOk = bOk && row.nBus >= 1 && row.nBus <= 4;
            }
            if (bOk && !row.bLoop)
            {
                // The keys follow the words "per bar " in the content, and 8 is the length of that
                // marker. Without it the stream is empty, no key is read and the count check below
                // rejects the row.
                const size_t at = row.content.find("per bar ");
                std::istringstream keys(at == std::string::npos ? std::string() : row.content.substr(at + 8));
                int nKey = 0;
                while (keys >> nKey)
                    row.keys.push_back(nKey);
                // Sixteen keys fill the bar exactly: 16 * 240 ticks = 3840.
                bOk = row.keys.size() == 16;
                for (int k : row.keys)
                    bOk = bOk && k >= 0 && k <= 127;
            }
            if (!bOk)
            {
                // Appended rather than assigned, so one call reports every bad line, and text the
                // caller already had in the string stays.
                if (pError)
                    *pError += "line " + std::to_string(nLine) + " cannot be read; ";
                continue;
            }
            rows.push_back(row);
        }
        return rows;
    }

    std::vector<TrackRow> Select(const std::vector<TrackRow>& rows, int nLoops, int nSynths)
    {
        std::vector<TrackRow> out;
        for (const TrackRow& row : rows)
        {
            // A reference to the count for this row's kind, so the decrement below uses up the
            // right one. The counts are by-value parameters and serve as the remaining quota; zero
            // or less selects none of that kind, and asking for more than exist gives all there
            // are.
            int& nLeft = row.bLoop ? nLoops : nSynths;
            if (nLeft > 0)
            {
                out.push_back(row);
                --nLeft;
            }
        }
        return out;
    }

    bool WriteLoopWave(const std::string& path, const std::vector<int16_t>& interleaved, uint32_t beats)
    {
        const std::string riff = LoopWaveBytes(interleaved, beats);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(riff.data(), static_cast<std::streamsize>(riff.size()));
        // False when the file could not be opened as well as when the write failed, since both
        // leave the stream in a failed state.
        return static_cast<bool>(out);
    }

    namespace
    {
        // The data chunk of a 16-bit stereo PCM WAV (its offset and size in bytes), read chunk
        // header by chunk header; FALSE for anything else.
        bool FindStereo16Data(std::ifstream& in, size_t* pAt, size_t* pBytes)
        {
            in.seekg(0, std::ios::end);
            // For a file that did not open, tellg gives -1, which turns into a huge size here; the
            // failing read below is then what returns false.
            const size_t size = static_cast<size_t>(in.tellg());
            std::string head(12, '\0');
            in.seekg(0);
            if (size < 12 || !in.read(head.data(), 12) || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WAVE") != 0)
                return false;
            bool bFormat = false;
            for (size_t at = 12; at + 8 <= size;)
            {
                std::string chunk(8, '\0');
                in.seekg(static_cast<std::streamoff>(at));
                if (!in.read(chunk.data(), 8))
                    return false;
                const size_t cb = GetLe(chunk, 4, 4);
                // The loop condition guarantees at + 8 <= size, so the subtraction cannot wrap. A
                // chunk claiming more bytes than the file has left ends the search.
                if (cb > size - at - 8)
                    return false;
                if (chunk.compare(0, 4, "fmt ") == 0 && cb >= 16)
                {
                    std::string format(16, '\0');
                    if (!in.read(format.data(), 16))
                        return false;
                    // Format tag 1 is plain PCM, followed by the channel count at offset 2 and the
                    // bits per sample at offset 14. A data chunk is accepted only once this holds,
                    // so one that comes before its format is passed over.
                    bFormat = GetLe(format, 0, 2) == 1 && GetLe(format, 2, 2) == 2 && GetLe(format, 14, 2) == 16;
                }
                else if (chunk.compare(0, 4, "data") == 0 && bFormat)
                {
                    *pAt = at + 8;
                    *pBytes = cb;
                    return true;
                }
                // RIFF pads chunks to an even length without counting the pad byte in the size: a
                // chunk of 5 bytes moves on by 8 + 5 + 1 = 14.
                at += 8 + cb + (cb & 1);
            }
            return false;
        }
    }

    bool ReadStereo16(const std::string& path, std::vector<int16_t>* pSamples)
    {
        std::ifstream in(path, std::ios::binary);
        size_t at = 0;
        size_t bytes = 0;
        if (!FindStereo16Data(in, &at, &bytes))
            return false;
        std::string data(bytes, '\0');
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(data.data(), static_cast<std::streamsize>(bytes)))
            return false;
        // Reached only after the whole read succeeded, so a failure leaves the caller's vector as
        // it was. An odd last byte is dropped, and an empty data chunk gives an empty vector and
        // true.
        pSamples->resize(bytes / 2);
        for (size_t i = 0; i < pSamples->size(); ++i)
            (*pSamples)[i] = static_cast<int16_t>(GetLe(data, 2 * i, 2));
        return true;
    }

    long long Stereo16Frames(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        size_t at = 0;
        size_t bytes = 0;
        // A frame is two samples of two bytes: 352800 bytes are 88200 frames, one bar.
        return FindStereo16Data(in, &at, &bytes) ? static_cast<long long>(bytes / 4) : -1;
    }

    float FaderPositionOf(double gain)
    {
        // The taper never decreases: halve the interval of positions around the gain.
        double lo = 0.0;
        // Forty halvings shrink the interval to 2^-40, finer than a float near 1 can show. A gain
        // above the taper's top keeps raising lo and ends at position 1.
        double hi = 1.0;
        for (int i = 0; i < 40; ++i)
        {
            const double mid = (lo + hi) / 2;
            (FaderTaper(mid) < gain ? lo : hi) = mid;
        }
        return static_cast<float>((lo + hi) / 2);
    }

    double BalanceOf(double leftGain, double rightGain)
    {
        // Negative means the left is louder: 0.5 and 0.25 give -0.5, while 0.25 and 1.0 give 0.75.
        // Two zero gains count as centred instead of dividing by zero, and in the last line
        // rightGain exceeds a non-negative leftGain, so it cannot be zero.
        if (leftGain >= rightGain)
            return leftGain > 0 ? rightGain / leftGain - 1.0 : 0.0;
        return 1.0 - leftGain / rightGain;
    }

    HRESULT Build(CMidiDoc* pDoc, const std::vector<TrackRow>& rows, const BuildOptions& options, std::string* pError)
    {
        if (!pDoc || options.nBars <= 0)
            return Fail(pError, "no document or no bars", E_INVALIDARG);
        // One groove pattern per loop file, shared by every track that plays it.
        std::map<std::string, CPattern*> loops;
        // All loop patterns are in the document before any track is made, so the second pass can
        // look them up by content. A failure in either pass leaves what was already added in pDoc;
        // clearing it up is the caller's job.
        for (const TrackRow& row : rows)
        {
            if (!row.bLoop || loops.count(row.content))
                continue;
            std::string path;
            for (const auto& file : options.loopFiles)
            {
                if (file.first == row.content)
                    path = file.second;
            }
            if (path.empty())
                return Fail(pError, "no file for " + row.content, E_INVALIDARG);
            std::vector<CPattern*> patterns;
            HRESULT hr = CPatternImporter::ImportFile(WindowsPathFromHost(path.c_str()).c_str(), &patterns, nullptr, FALSE, FALSE);
            // Exactly one groove pattern is expected. Any other outcome destroys whatever the
            // import returned, since none of it has reached the document yet.
            if (FAILED(hr) || patterns.size() != 1 || patterns[0]->GetType() != PATTERN_GROOVE)
            {
                for (CPattern* p : patterns)
                    CPattern::Destroy(p);
                return Fail(pError, "import of " + path, FAILED(hr) ? hr : E_FAIL);
            }
            hr = pDoc->AddPattern(patterns[0], nullptr);
            if (FAILED(hr))
            {
                CPattern::Destroy(patterns[0]);
                return Fail(pError, "adding the pattern of " + row.content, hr);
            }
            loops[row.content] = patterns[0];
        }
        for (const TrackRow& row : rows)
        {
            const std::string name = std::to_string(row.nTrack) + (row.bLoop ? " " + row.content : std::string(" sine"));
            // Widens character by character, which is right for ASCII names only.
            std::u16string wide(name.begin(), name.end());
            // A loop track's instrument is the plain one that passes the track's own audio (its
            // groove patterns' clips) on to its output.
            CTrack* pTrack = nullptr;
            HRESULT hr = CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(),
                                                      row.bLoop ? &CLSID_NullSynth : options.pSynthClass,
                                                      wide.c_str(), &pTrack);
            if (FAILED(hr) || !pTrack)
                return Fail(pError, "track " + name, hr);
            hr = pDoc->AddTrack(pTrack, nullptr);
            if (FAILED(hr))
                return Fail(pError, "adding track " + name, hr);
            CPattern* pPattern = nullptr;
            if (row.bLoop)
                pPattern = loops[row.content];
            else
            {
                // Each synth row gets its own pattern, unlike the shared loop ones. Until
                // AddPattern succeeds it belongs to this function, so the failure branch below
                // destroys it, or skips that if none was created.
                hr = CPatternImporter::CreatePatternWithFreeId(&pPattern, 0);
                if (SUCCEEDED(hr))
                    hr = pPattern->SetDuration(static_cast<LONG>(kBarTicks));
                for (size_t i = 0; SUCCEEDED(hr) && i < row.keys.size(); ++i)
                {
                    CNivoEvent note(NIVO_NOTE);
                    // Note i starts at i * 240 and lasts 240 ticks, so each note ends where the
                    // next begins and the last one, from 3600, ends at the bar line.
                    note.SetTime(static_cast<LONG>(i * kSixteenthTicks));
                    note.note.bKey = static_cast<BYTE>(row.keys[i]);
                    note.note.bVelocity = 127;
                    note.note.dwDuration = static_cast<DWORD>(kSixteenthTicks);
                    hr = pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr);
                }
                if (SUCCEEDED(hr))
                {
                    pPattern->SetName(wide.c_str());
                    hr = pDoc->AddPattern(pPattern, nullptr);
                }
                if (FAILED(hr))
                {
                    if (pPattern)
                        CPattern::Destroy(pPattern);
                    return Fail(pError, "the notes of " + name, hr);
                }
            }
            hr = PlaceEveryBar(pTrack, pPattern, options.nBars);
            if (FAILED(hr))
                return Fail(pError, "the instances of " + name, hr);
            hr = SetGains(pTrack, row);
            if (FAILED(hr))
                return Fail(pError, "the gains of " + name, hr);
            // The sends through the track's switches, which the project keeps (the branch's own
            // state follows them).
            DWORD dwFirst = 0;
            hr = pTrack->GetOutputBlock(&dwFirst);
            // Every switch is written, off as well as on, so no default setting survives. The bus
            // counts from 1 and the switches from 0: bus 3 turns on s = 2. Without bBuses all of
            // them go off.
            for (int s = 0; SUCCEEDED(hr) && s < OUTPUT_BRANCH_SEND_COUNT; ++s)
                hr = pTrack->SetParamValue(dwFirst + TRACK_PARAM_ENABLE_AUX + static_cast<DWORD>(s),
                                           options.bBuses && s == row.nBus - 1 ? 1.0f : 0.0f);
            if (FAILED(hr))
                return Fail(pError, "the sends of " + name, hr);
        }
        return S_OK;
    }

    HRESULT BuildAndSave(const std::vector<TrackRow>& rows, const BuildOptions& options,
                         const std::function<HRESULT(CMidiDoc*)>& pfnFinish, CNivoHostSite* pSite,
                         const std::string& path, std::string* pError)
    {
        CMidiDoc* pDoc = nullptr;
        HRESULT hr = CMidiDoc::CreateMidiDoc(&pDoc);
        if (FAILED(hr))
            return Fail(pError, "a new document", hr);
        CMidiDoc::SetOpenDocument(pDoc);
        pSite->SetDocument(pDoc);
        hr = Build(pDoc, rows, options, pError);
        // An error from pfnFinish is returned as it is; no text is added to *pError for it.
        if (SUCCEEDED(hr) && pfnFinish)
            hr = pfnFinish(pDoc);
        if (SUCCEEDED(hr))
        {
            // The binding and the file both refer to pDoc, so this block ends their lives before
            // the document is released below.
            CProjectFileBinding binding(pDoc, &pDoc->GetSongTempoMap(), &pDoc->GetMeterKeySigMap());
            CMvFile file(pDoc, WindowsPathFromHost(path.c_str()).c_str());
            file.InitHeaderStrings();
            hr = file.SaveToFile(nullptr);
            if (FAILED(hr))
                Fail(pError, "saving " + path, hr);
        }
        // Runs after success and failure alike: the site and the open-document slot let go of the
        // document before it is released, so neither keeps a pointer to it.
        pSite->SetDocument(nullptr);
        CMidiDoc::SetOpenDocument(nullptr);
        CMidiDoc::ReleaseMidiDoc(&pDoc);
        return hr;
    }

    HRESULT OpenProject(CMidiDoc* pDoc, CNivoHostSite* pSite, const std::string& path, std::string* pError)
    {
        CMidiDoc::SetOpenDocument(pDoc);
        HRESULT hr = GetAudioTransport()->SetDocument(pDoc);
        // Nothing is undone on this or a later failure: the document stays the open one, and
        // detaching it is left to the caller.
        if (FAILED(hr))
            return Fail(pError, "attaching the document", hr);
        pSite->SetDocument(pDoc);
        CProjectFileBinding binding(pDoc, &pDoc->GetSongTempoMap(), &pDoc->GetMeterKeySigMap());
        CMvFile file(pDoc, WindowsPathFromHost(path.c_str()).c_str());
        file.InitHeaderStrings();
        hr = file.LoadFromFile(nullptr);
        return FAILED(hr) ? Fail(pError, "opening " + path, hr) : hr;
    }

    HRESULT ExportWave(const std::string& path, int nBars, int nFirstBar)
    {
        CAudioExporter exporter;
        exporter.SetFileType(0);
        exporter.SetSampleRate(kRate);
        exporter.SetBitDepth(16);
        exporter.SetChannelCount(2);
        exporter.SetTailMs(0);
        // The end is exclusive: two bars from bar 4 cover ticks 15360 to 23040.
        exporter.SetRange(static_cast<LONG>(nFirstBar * kBarTicks), static_cast<LONG>((nFirstBar + nBars) * kBarTicks));
        exporter.SetFilePath(WindowsPathFromHost(path.c_str()).c_str());
        return exporter.Begin();
    }
}
