// The ReWire panel's host, as a program of its own for the tests: it owns the connection the
// panel device opens (the mailslot "\\.\mailslot\mv 2", the mapping "Mv2Mapping", the events
// "Mv2DataReq" and "Mv2DataAck"), sends requests and reads what the device wrote. Driven line
// by line on standard input; answers on standard output (PanelHostProcess.h).
//
//   [start]   --mapping-bytes N makes the mapping N bytes long (default: the whole layout)
//   ready                           printed once everything is created
//   set <offset> <int32>            writes a 32-bit value into the mapping
//   setf <offset> <float>           writes a 32-bit float
//   request <timeout ms>            clears the pair-written words, signals Mv2DataReq and
//                                   waits for Mv2DataAck: "ack" or "timeout"
//   get <offset>                    "value <int32>"
//   pair <k> <frames>               "pair <k> <written 0/1> <left right ...>" (floats)
//   fill <k> <float>                every sample of pair k becomes the value: "ok"
//   differ <k> <first> <frames> <float>
//                                   "differ <n>": the samples of those frames of pair k that
//                                   are not exactly the value
//   messages                        "message <24 bytes in hex>" per message waiting, then "end"
//   quit

#include "Win32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
    constexpr DWORD kLayoutBytes = 16782692;
    constexpr DWORD kPairsOffset = 5216;
    constexpr DWORD kPairBytes = 262144;
    constexpr DWORD kWrittenOffset = 16782432;
}

int main(int argc, char** argv)
{
    DWORD mappingBytes = kLayoutBytes;
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp(argv[i], "--mapping-bytes") == 0)
            mappingBytes = static_cast<DWORD>(std::strtoul(argv[i + 1], nullptr, 10));
    }
    HANDLE request = CreateEvent(nullptr, FALSE, FALSE, u"Mv2DataReq");
    HANDLE ack = CreateEvent(nullptr, FALSE, FALSE, u"Mv2DataAck");
    HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, mappingBytes, u"Mv2Mapping");
    HANDLE mailslot = CreateMailslot(u"\\\\.\\mailslot\\mv 2", 0, 0, nullptr);
    auto* block = mapping ? static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
    if (!request || !ack || !block || mailslot == INVALID_HANDLE_VALUE)
    {
        std::printf("error %u\n", static_cast<unsigned>(GetLastError()));
        return 1;
    }
    auto fits = [&](DWORD offset, DWORD bytes) { return offset <= mappingBytes && bytes <= mappingBytes - offset; };
    std::printf("ready\n");
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line))
    {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "quit")
            break;
        if (command == "set" || command == "setf")
        {
            DWORD offset = 0;
            words >> offset;
            if (!fits(offset, 4))
            {
                std::printf("error outside\n");
            }
            else if (command == "set")
            {
                long long value = 0;
                words >> value;
                const auto word = static_cast<int32_t>(value);
                std::memcpy(block + offset, &word, 4);
                std::printf("ok\n");
            }
            else
            {
                float value = 0;
                words >> value;
                std::memcpy(block + offset, &value, 4);
                std::printf("ok\n");
            }
        }
        else if (command == "get")
        {
            DWORD offset = 0;
            words >> offset;
            int32_t value = 0;
            if (fits(offset, 4))
                std::memcpy(&value, block + offset, 4);
            std::printf("value %d\n", static_cast<int>(value));
        }
        else if (command == "request")
        {
            DWORD timeout = 5000;
            words >> timeout;
            if (fits(kWrittenOffset, 64 * 4))
                std::memset(block + kWrittenOffset, 0, 64 * 4);
            SetEvent(request);
            std::printf("%s\n", WaitForSingleObject(ack, timeout) == WAIT_OBJECT_0 ? "ack" : "timeout");
        }
        else if (command == "pair")
        {
            DWORD pair = 0;
            DWORD frames = 0;
            words >> pair >> frames;
            const DWORD offset = kPairsOffset + pair * kPairBytes;
            int32_t written = 0;
            if (fits(kWrittenOffset + pair * 4, 4))
                std::memcpy(&written, block + kWrittenOffset + pair * 4, 4);
            std::printf("pair %u %d", static_cast<unsigned>(pair), static_cast<int>(written & 1));
            for (DWORD i = 0; i < frames * 2 && fits(offset + i * 4, 4); ++i)
            {
                float sample = 0;
                std::memcpy(&sample, block + offset + i * 4, 4);
                std::printf(" %g", static_cast<double>(sample));
            }
            std::printf("\n");
        }
        else if (command == "fill" || command == "differ")
        {
            DWORD pair = 0;
            DWORD first = 0;
            DWORD frames = kPairBytes / 8;
            float value = 0;
            words >> pair;
            if (command == "differ")
                words >> first >> frames;
            words >> value;
            const DWORD offset = kPairsOffset + pair * kPairBytes;
            if (pair >= 64 || first > kPairBytes / 8 || frames > kPairBytes / 8 - first || !fits(offset, kPairBytes))
            {
                std::printf("error outside\n");
            }
            else
            {
                auto* samples = reinterpret_cast<float*>(block + offset) + first * 2;
                unsigned differ = 0;
                for (DWORD i = 0; i < frames * 2; ++i)
                {
                    if (command == "fill")
                        samples[i] = value;
                    else
                        differ += samples[i] != value;
                }
                if (command == "fill")
                    std::printf("ok\n");
                else
                    std::printf("differ %u\n", differ);
            }
        }
        else if (command == "messages")
        {
            BYTE message[64];
            DWORD read = 0;
            while (ReadFile(mailslot, message, sizeof(message), &read, nullptr))
            {
                std::printf("message");
                for (DWORD i = 0; i < read; ++i)
                    std::printf(" %02x", message[i]);
                std::printf("\n");
            }
            std::printf("end\n");
        }
        else
        {
            std::printf("error %s\n", command.c_str());
        }
        std::fflush(stdout);
    }
    UnmapViewOfFile(block);
    CloseHandle(mapping);
    CloseHandle(mailslot);
    CloseHandle(request);
    CloseHandle(ack);
    return 0;
}
