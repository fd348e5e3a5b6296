/*
 * Serialises version information into the nested, length-prefixed tree of a Windows version
 * resource. The tree is built from the leaves up: finished child nodes are byte vectors that their
 * parent copies in, so a node's length is known once its contents are complete. An empty result
 * means that something did not fit in 16 bits.
 */
#include "RcVersion.h"

namespace
{
    // Low byte first, whatever the host's byte order: 0x1234 goes out as 34 12.
    void PutWord(std::vector<uint8_t>& out, uint16_t value)
    {
        out.push_back(static_cast<uint8_t>(value & 0xFF));
        out.push_back(static_cast<uint8_t>(value >> 8));
    }

    void PutDword(std::vector<uint8_t>& out, uint32_t value)
    {
        PutWord(out, static_cast<uint16_t>(value & 0xFFFF));
        PutWord(out, static_cast<uint16_t>(value >> 16));
    }

    // Alignment is counted from the start of this vector. It still holds in the whole record
    // because Node places each child at a multiple of 4.
    void Pad(std::vector<uint8_t>& out)
    {
        while (out.size() % 4)
            out.push_back(0);
    }

    // One node: length, value length, type, key with NUL, value, children; each part 4-aligned.
    // The length covers everything up to the end of the last child. valueLength is in
    // characters for text values (type 1), else in bytes.
    std::vector<uint8_t> Node(const std::u16string& key, uint16_t type, const std::vector<uint8_t>& value,
                              uint16_t valueLength, const std::vector<std::vector<uint8_t>>& children)
    {
        std::vector<uint8_t> out;
        PutWord(out, 0);
        PutWord(out, valueLength);
        PutWord(out, type);
        for (char16_t c : key)
            PutWord(out, c);
        PutWord(out, 0);
        Pad(out);
        out.insert(out.end(), value.begin(), value.end());
        for (const auto& child : children)
        {
            Pad(out);
            out.insert(out.end(), child.begin(), child.end());
        }
        // Padding between siblings is added by the parent, so it counts in the parent's length and
        // not in this one.
        size_t length = out.size() > 0xFFFF ? 0 : out.size();
        out[0] = static_cast<uint8_t>(length & 0xFF);
        out[1] = static_cast<uint8_t>(length >> 8);
        return out;
    }

    std::vector<uint8_t> Text(const std::u16string& text)
    {
        std::vector<uint8_t> out;
        for (char16_t c : text)
            PutWord(out, c);
        PutWord(out, 0);
        return out;
    }
}

std::vector<uint8_t> BuildVersionRecord(const CRcVersionInfo& info)
{
    // 13 dwords, 52 bytes, in the field order of VS_FIXEDFILEINFO; readers find the fields by
    // offset.
    std::vector<uint8_t> fixed;
    PutDword(fixed, 0xFEEF04BD);
    PutDword(fixed, 0x00010000);
    PutDword(fixed, (uint32_t(info.fileVersion[0]) << 16) | info.fileVersion[1]);
    PutDword(fixed, (uint32_t(info.fileVersion[2]) << 16) | info.fileVersion[3]);
    PutDword(fixed, (uint32_t(info.productVersion[0]) << 16) | info.productVersion[1]);
    PutDword(fixed, (uint32_t(info.productVersion[2]) << 16) | info.productVersion[3]);
    PutDword(fixed, info.fileFlagsMask);
    PutDword(fixed, info.fileFlags);
    PutDword(fixed, info.fileOS);
    PutDword(fixed, info.fileType);
    PutDword(fixed, info.fileSubtype);
    PutDword(fixed, 0);
    PutDword(fixed, 0);

    std::vector<std::vector<uint8_t>> top;
    if (!info.stringBlocks.empty())
    {
        std::vector<std::vector<uint8_t>> tables;
        for (const auto& block : info.stringBlocks)
        {
            std::vector<std::vector<uint8_t>> strings;
            for (const auto& pair : block.second)
            {
                // The count includes the NUL that Text appends: 65535 characters would give 65536,
                // which the cast below would wrap to 0.
                if (pair.second.size() + 1 > 0xFFFF)
                    return {};
                strings.push_back(Node(pair.first, 1, Text(pair.second), static_cast<uint16_t>(pair.second.size() + 1), {}));
            }
            tables.push_back(Node(block.first, 1, {}, 0, strings));
        }
        top.push_back(Node(u"StringFileInfo", 1, {}, 0, tables));
    }
    if (!info.translations.empty())
    {
        std::vector<uint8_t> value;
        for (const auto& pair : info.translations)
        {
            PutWord(value, pair.first);
            PutWord(value, pair.second);
        }
        // Four bytes a pair: 16383 pairs (65532 bytes) pass, 16384 do not.
        if (value.size() > 0xFFFF)
            return {};
        std::vector<std::vector<uint8_t>> vars{Node(u"Translation", 0, value, static_cast<uint16_t>(value.size()), {})};
        top.push_back(Node(u"VarFileInfo", 1, {}, 0, vars));
    }
    // The root contains every child's bytes, so an oversized node makes the root oversized too and
    // testing its size alone is enough.
    std::vector<uint8_t> record = Node(u"VS_VERSION_INFO", 0, fixed, static_cast<uint16_t>(fixed.size()), top);
    // A length of 0 marks a node that outgrew 16 bits, anywhere in the tree.
    if (record.size() > 0xFFFF)
        return {};
    return record;
}
