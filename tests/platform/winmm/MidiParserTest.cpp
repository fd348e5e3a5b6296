/*
 * Checks how a MIDI byte stream is split into short messages, errors and System Exclusive pieces.
 * Parse feeds chunks to one parser and turns its callbacks into a list of strings, which the table
 * test compares with the expected list for each case. The order of the strings is the order of the
 * events, so a real-time byte inside another message shows up where it was reported. A second test
 * calls the parser directly to check Reset.
 */
#include "CMidiByteParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // One parse result as text: "S:903C40" short, "E:7F" error, "X:F01234" System Exclusive
    // bytes (runs joined), "END", "CUT".
    std::vector<std::string> Parse(const std::vector<std::vector<BYTE>>& chunks)
    {
        // One parser serves all chunks, so a message or running status can carry over from one
        // chunk to the next.
        CMidiByteParser parser;
        std::vector<std::string> out;
        std::string sysex;
        auto flushSysEx = [&] {
            if (!sysex.empty())
                out.push_back("X:" + sysex);
            sysex.clear();
        };
        for (const std::vector<BYTE>& chunk : chunks)
        {
            parser.Feed(chunk.data(), chunk.size(), [&](BYTE kind, DWORD msg, const BYTE* data, UINT cb) {
                char text[16];
                // Exclusive bytes are only collected here. How many of them the parser hands over
                // per call therefore makes no difference to the result.
                if (kind == CMidiByteParser::SysExData)
                {
                    for (UINT i = 0; i < cb; ++i)
                    {
                        std::snprintf(text, sizeof(text), "%02X", data[i]);
                        sysex += text;
                    }
                    return;
                }
                // Pending bytes go out before any other event. For F0 7E FE 01 F7 this gives
                // X:F07E, then the FE, then X:01F7.
                flushSysEx();
                switch (kind)
                {
                case CMidiByteParser::Short:
                    std::snprintf(text, sizeof(text), "S:%06X", static_cast<unsigned>(msg));
                    out.push_back(text);
                    break;
                case CMidiByteParser::Error:
                    std::snprintf(text, sizeof(text), "E:%06X", static_cast<unsigned>(msg));
                    out.push_back(text);
                    break;
                case CMidiByteParser::SysExEnd:
                    out.push_back("END");
                    break;
                case CMidiByteParser::SysExCut:
                    out.push_back("CUT");
                    break;
                }
            });
        }
        // Writes out exclusive bytes still pending when the input ends without an F7 or a cut.
        flushSysEx();
        return out;
    }

    struct Case
    {
        const char* what;
        std::vector<std::vector<BYTE>> chunks;
        std::vector<std::string> expected;
    };
}

TEST(MidiParser, ReadsTheStreamAsADeviceDoes)
{
    // Values show the status in the last two digits, so 90 3C 40 reads 403C90. An error holds what
    // had arrived: 90 3C cut by 80 gives E:003C90.
    const std::vector<Case> cases = {
        {"note on and off", {{0x90, 0x3C, 0x40, 0x80, 0x3C, 0x00}}, {"S:403C90", "S:003C80"}},
        {"running status", {{0x90, 0x3C, 0x40, 0x3E, 0x41, 0x40, 0x00}}, {"S:403C90", "S:413E90", "S:004090"}},
        {"running status across chunks", {{0xB2, 0x4A}, {0x10, 0x4A}, {0x11}}, {"S:104AB2", "S:114AB2"}},
        {"program change takes one data byte", {{0xC1, 0x05, 0x06}}, {"S:0005C1", "S:0006C1"}},
        {"clock inside a note", {{0x90, 0x3C, 0xF8, 0x40}}, {"S:0000F8", "S:403C90"}},
        {"real-time inside System Exclusive", {{0xF0, 0x7E, 0xFE, 0x01, 0xF7}}, {"X:F07E", "S:0000FE", "X:01F7", "END"}},
        {"System Exclusive in pieces", {{0xF0, 0x01}, {0x02}, {0x03, 0xF7}}, {"X:F0010203F7", "END"}},
        {"System Exclusive cut by a note", {{0xF0, 0x01, 0x02, 0x90, 0x3C, 0x40}}, {"X:F00102", "CUT", "S:403C90"}},
        {"stray data byte", {{0x40, 0x90, 0x3C, 0x40}}, {"E:000040", "S:403C90"}},
        {"undefined status bytes", {{0xF4, 0xF5, 0xF9, 0xFD}}, {"E:0000F4", "E:0000F5", "E:0000F9", "E:0000FD"}},
        {"end of exclusive alone", {{0xF7}}, {"E:0000F7"}},
        {"a message cut short by a status", {{0x90, 0x3C, 0x80, 0x3C, 0x00}}, {"E:003C90", "S:003C80"}},
        {"a status without its data", {{0x90, 0xB0, 0x07, 0x64}}, {"E:000090", "S:6407B0"}},
        {"system common ends running status", {{0x90, 0x3C, 0x40, 0xF2, 0x10, 0x20, 0x3C}}, {"S:403C90", "S:2010F2", "E:00003C"}},
        {"song select and tune request", {{0xF3, 0x05, 0xF6}}, {"S:0005F3", "S:0000F6"}},
        {"real-time keeps running status", {{0x90, 0x3C, 0x40, 0xFA, 0x3E, 0x41}}, {"S:403C90", "S:0000FA", "S:413E90"}},
        {"a new System Exclusive cuts the old", {{0xF0, 0x01, 0xF0, 0x02, 0xF7}}, {"X:F001", "CUT", "X:F002F7", "END"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Parse(c.chunks)) << c.what;
}

TEST(MidiParser, ResetForgetsAPartialMessage)
{
    CMidiByteParser parser;
    std::vector<DWORD> shorts;
    auto emit = [&](BYTE kind, DWORD msg, const BYTE*, UINT) {
        if (kind == CMidiByteParser::Short)
            shorts.push_back(msg);
    };
    const BYTE part[] = {0x90, 0x3C};
    parser.Feed(part, sizeof(part), emit);
    parser.Reset();
    // If the 3C had survived the reset, 40 would complete the note as 403C90. The status is
    // forgotten too, so 40 yields no short message and only the note off is left. The emit
    // function ignores errors.
    const BYTE rest[] = {0x40, 0x80, 0x3C, 0x00};
    parser.Feed(rest, sizeof(rest), emit);
    EXPECT_EQ(std::vector<DWORD>({0x003C80u}), shorts);
}
