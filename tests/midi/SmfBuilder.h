/*
 * Builds MIDI files from the inside out and runs the reader on them. Ev and Meta put a delta
 * before an event, Track wraps the joined events in a chunk with its length, and File sets the
 * header in front of the chunks. Write stores the result, ReadInto runs CSMF over it, and Events
 * copies out what the pattern received. The builders do not check their input, so tests can also
 * make damaged files.
 */
#pragma once

#include "CFile.h"
#include "CPattern.h"
#include "CSMF.h"
#include "TestEnvironment.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Standard MIDI Files made byte by byte for the reader's tests, written to the scratch folder
// and read into a pattern of their own.
namespace SmfBuilder
{
    using Bytes = std::vector<uint8_t>;

    // The two vectors must be different objects, as a vector cannot insert a range of its own
    // elements.
    inline void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

    inline Bytes Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

    inline Bytes VarLen(uint32_t v)
    {
        // Seven bits to a byte, highest group first, with the top bit set on all but the last: 960
        // = 7 * 128 + 64 becomes 0x87 0x40. Zero still gives one byte.
        Bytes b{uint8_t(v & 0x7F)};
        while (v >>= 7)
            b.insert(b.begin(), uint8_t((v & 0x7F) | 0x80));
        return b;
    }

    inline Bytes Header(uint16_t format, uint16_t tracks, uint16_t division)
    {
        return {'M', 'T', 'h', 'd', 0, 0, 0, 6, uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8),
                uint8_t(tracks), uint8_t(division >> 8), uint8_t(division)};
    }

    // A track chunk around the events; End of Track is added unless bNoEnd.
    inline Bytes Track(const Bytes& events, bool bNoEnd = false)
    {
        Bytes body = events;
        if (!bNoEnd)
            Append(body, {0x00, 0xFF, 0x2F, 0x00});
        Bytes out{'M', 'T', 'r', 'k'};
        // The length counts the body with its End of Track but not the 8 bytes of chunk header.
        Append(out, Be32(uint32_t(body.size())));
        Append(out, body);
        return out;
    }

    // A delta and the event's bytes.
    inline Bytes Ev(uint32_t delta, const Bytes& bytes)
    {
        // The bytes go in as given, so leaving out the status byte makes an event in running
        // status.
        Bytes out = VarLen(delta);
        Append(out, bytes);
        return out;
    }

    inline Bytes Meta(uint32_t delta, uint8_t type, const Bytes& data)
    {
        Bytes out = VarLen(delta);
        Append(out, {0xFF, type});
        Append(out, VarLen(uint32_t(data.size())));
        Append(out, data);
        return out;
    }

    inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

    inline Bytes File(uint16_t format, uint16_t division, const std::vector<Bytes>& tracks)
    {
        // The header's chunk count comes from the list, so a test that wants a wrong count has to
        // build the header itself.
        Bytes out = Header(format, uint16_t(tracks.size()), division);
        for (const Bytes& t : tracks)
            Append(out, t);
        return out;
    }

    inline CString WidePath(const std::string& s)
    {
        CString w;
        // Each byte becomes one character, which suits ASCII paths; the unsigned cast keeps bytes
        // from 0x80 up from being sign-extended.
        for (char c : s)
            w += static_cast<WCHAR>(static_cast<unsigned char>(c));
        return w;
    }

    inline std::string Write(const Bytes& bytes, const std::string& name = "test.mid")
    {
        const std::string path = TestEnvironment::ScratchDir() + "/" + name;
        // The stream closes when the function returns, so the file is complete before a reader
        // opens it.
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    // Reads the file into the pattern; the reader is handed to fnCheck when given.
    template <typename F>
    HRESULT ReadInto(const std::string& path, CPattern* pPattern, F fnCheck)
    {
        CFile file;
        const CString widePath = WidePath(path);
        if (!file.Open(widePath, CFile::modeRead | CFile::shareDenyWrite))
            return E_FAIL;
        CSMF smf(nullptr, file.m_hFile, widePath);
        smf.SetTargetPattern(pPattern);
        const HRESULT hr = smf.Read();
        // Runs even when Read failed, while the reader still exists; it is skipped only if the
        // file could not be opened.
        fnCheck(smf);
        return hr;
    }

    inline HRESULT ReadInto(const std::string& path, CPattern* pPattern)
    {
        return ReadInto(path, pPattern, [](const CSMF&) {});
    }

    inline std::vector<CNivoEvent> Events(CPattern* pPattern)
    {
        std::vector<CNivoEvent> out;
        for (int i = 0; i < pPattern->GetEventCount(); ++i)
        {
            CNivoEvent e;
            pPattern->CopyEventAt(i, &e);
            out.push_back(e);
        }
        return out;
    }
}
