/*
 * Combines separate output and input records into a list of drivers, each with a name and its
 * channel records. Group first marks, for each direction, which records continue the one before;
 * BuildDriverChannelNames then walks both lists side by side, takes a group from each where they
 * belong together, and names the result. Driver model 1 is grouped by comparing the words and
 * numbers of the keys, the others by equal keys. Only neighbouring records are compared, so the
 * order of the records decides the grouping.
 */
#include "AudioDriverGroups.h"

#include <algorithm>
#include <cwctype>

namespace
{
    constexpr int kMaxTokens = 63;
    constexpr int kMaxWordLength = 255;

    struct Token
    {
        bool isNumber = false;
        int first = 0;
        int second = -1;
        std::u16string word;

        // Says how much a match counts as evidence. A word ending in a digit, such as adat1,
        // counts 2 and can join two records by itself, while the bare word ch takes 1 away. The
        // word is not empty here, because Tokenize starts it with a letter.
        int Weight() const
        {
            if (isNumber)
                return 1;
            if (word == u"ch")
                return -1;
            return IsDigit(word.back()) ? 2 : 1;
        }

        static bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
    };

    bool IsSpace(char16_t c)
    {
        return std::iswspace(static_cast<wint_t>(c)) != 0;
    }

    bool IsLetter(char16_t c)
    {
        return std::iswalpha(static_cast<wint_t>(c)) != 0;
    }

    // Reads the digits at i into *pValue (saturating; a name's numbers are small).
    size_t ReadDigits(const std::u16string& s, size_t i, int* pValue)
    {
        long long value = 0;
        for (; i < s.size() && Token::IsDigit(s[i]); ++i)
            value = std::min<long long>(value * 10 + (s[i] - u'0'), 0x7fffffff);
        *pValue = static_cast<int>(value);
        return i;
    }

    // Words and numbers of a text; a text of more than 63 is cut after the 63rd.
    std::vector<Token> Tokenize(const CString& text)
    {
        const std::u16string& s = text.Str();
        std::vector<Token> tokens;
        size_t i = 0;
        auto skipSpace = [&] {
            while (i < s.size() && IsSpace(s[i]))
                ++i;
        };
        skipSpace();
        while (i < s.size() && static_cast<int>(tokens.size()) < kMaxTokens)
        {
            Token token;
            if (Token::IsDigit(s[i]))
            {
                token.isNumber = true;
                i = ReadDigits(s, i, &token.first);
                // A pair becomes one token: 3/4 gives first 3 and second 4. When no digit follows
                // the separator, second becomes 0, not the -1 of a single number.
                if (i < s.size() && (s[i] == u',' || s[i] == u'/' || s[i] == u':'))
                    i = ReadDigits(s, i + 1, &token.second);
            }
            else if (IsLetter(s[i]))
            {
                // Digits, hyphens and slashes continue a word that a letter has begun, so Out1/2
                // is one word, while Out 1/2 is a word and a number pair.
                while (i < s.size() && token.word.size() < kMaxWordLength &&
                       (IsLetter(s[i]) || Token::IsDigit(s[i]) || s[i] == u'-' || s[i] == u'/'))
                    token.word.push_back(s[i++]);
            }
            else
            {
                ++i;
                continue;
            }
            tokens.push_back(std::move(token));
            skipSpace();
        }
        return tokens;
    }

    // Grouping: b's number follows a's by one or two ("1/2" then "3/4"); words are equal.
    bool GroupingMatch(const Token& a, const Token& b)
    {
        if (a.isNumber != b.isNumber)
            return false;
        if (!a.isNumber)
            return a.word == b.word;
        const long long d = static_cast<long long>(b.first) - a.first;
        if (d != 1 && d != 2)
            return false;
        // The second number must move by the same step: from 1/2 to 3/4 both move by 2, whereas
        // 1/2 and 3/5 do not match.
        return (a.second == -1 && b.second == -1) || static_cast<long long>(b.second) == a.second + d;
    }

    // Name merging: equal words, equal numbers.
    bool MergingMatch(const Token& a, const Token& b)
    {
        if (a.isNumber != b.isNumber)
            return false;
        return a.isNumber ? a.first == b.first && a.second == b.second : a.word == b.word;
    }

    using Match = bool (*)(const Token&, const Token&);

    // The scores of two token lists aligned at their fronts and at their backs: the weights of
    // b's tokens where the pair matches.
    void Scores(const std::vector<Token>& a, const std::vector<Token>& b, Match match, int* pForward, int* pBackward)
    {
        const size_t n = std::min(a.size(), b.size());
        *pForward = 0;
        *pBackward = 0;
        for (size_t k = 0; k < n; ++k)
        {
            if (match(a[k], b[k]))
                *pForward += b[k].Weight();
            if (match(a[a.size() - 1 - k], b[b.size() - 1 - k]))
                *pBackward += b[b.size() - 1 - k].Weight();
        }
    }

    // The grouping key: the driver text, an MLAN bus's input and output streams made equal.
    CString MakeKey(const CString& driverText)
    {
        CString key = driverText;
        CString upper = key;
        upper.MakeUpper();
        if (upper.Left(8) != CString(u"MLAN_BUS"))
            return key;
        const int nIn = upper.Find(u"INSTREAM");
        if (nIn >= 0)
        {
            // The position found in the upper-case copy is used on key, which keeps its own case.
            // InStream loses 2 characters here and OutStream 3 below, so both become Stream and
            // compare equal.
            key.Delete(nIn, 2);
            return key;
        }
        const int nOut = upper.Find(u"OUTSTREAM");
        if (nOut >= 0)
            key.Delete(nOut, 3);
        return key;
    }

    struct Entry
    {
        // Points into the caller's vector, which must stay unchanged while the entries are in use.
        const AudioDeviceRecord* pRecord;
        CString key;
        bool continues;
    };

    std::vector<Entry> Group(int driverModel, const std::vector<AudioDeviceRecord>& records)
    {
        std::vector<Entry> entries;
        entries.reserve(records.size());
        std::vector<Token> previous;
        for (size_t i = 0; i < records.size(); ++i)
        {
            Entry entry{&records[i], MakeKey(records[i].driverText), false};
            if (driverModel == 1)
            {
                std::vector<Token> tokens = Tokenize(entry.key);
                if (i > 0)
                {
                    int nForward = 0, nBackward = 0;
                    Scores(previous, tokens, GroupingMatch, &nForward, &nBackward);
                    entry.continues = std::max(nForward, nBackward) > 1;
                }
                previous = std::move(tokens);
            }
            else
            {
                entry.continues = i > 0 && entry.key == entries.back().key;
            }
            entries.push_back(entry);
        }
        return entries;
    }

    void AppendToken(CString& name, const Token& token)
    {
        // A merged name does not begin with a number, so numbers before the first shared word are
        // dropped.
        if (token.isNumber && name.IsEmpty())
            return;
        if (!name.IsEmpty())
            name.AppendChar(u' ');
        if (!token.isNumber)
            name.Append(token.word.c_str());
        else if (token.second == -1)
            name.AppendFormat(u"%d", token.first);
        else
            name.AppendFormat(u"%d/%d", token.first, token.second);
    }

    // The name an output and an input share: the input's words and numbers where the two names
    // agree, aligned at the front or, where that agrees more, at the back.
    CString MergedName(const CString& output, const CString& input)
    {
        const std::vector<Token> o = Tokenize(output);
        const std::vector<Token> in = Tokenize(input);
        int nForward = 0, nBackward = 0;
        Scores(o, in, MergingMatch, &nForward, &nBackward);
        const size_t n = std::min(o.size(), in.size());
        CString name;
        // A tie goes to the front: Studio Out 1/2 and Studio In 1/2 score 2 both ways and give
        // Studio 1/2.
        if (nForward >= nBackward)
        {
            for (size_t k = 0; k < n; ++k)
                if (MergingMatch(o[k], in[k]))
                    AppendToken(name, in[k]);
        }
        else
        {
            for (size_t k = n; k-- > 0;)
                if (MergingMatch(o[o.size() - 1 - k], in[in.size() - 1 - k]))
                    AppendToken(name, in[in.size() - 1 - k]);
        }
        return name;
    }

    // Copies the group starting at *pCursor and moves the cursor past it.
    void TakeGroup(const std::vector<Entry>& entries, size_t* pCursor, std::vector<AudioDeviceRecord>& into)
    {
        // The first record is taken whatever its flag says, so the cursor must be inside entries
        // and moves by at least one.
        size_t i = *pCursor;
        do
            into.push_back(*entries[i++].pRecord);
        while (i < entries.size() && entries[i].continues);
        *pCursor = i;
    }
}

HRESULT BuildDriverChannelNames(int driverModel, const std::vector<AudioDeviceRecord>& outputs,
                                const std::vector<AudioDeviceRecord>& inputs, std::vector<AudioDriverEntry>& result)
{
    result.clear();
    const std::vector<Entry> outs = Group(driverModel, outputs);
    const std::vector<Entry> ins = Group(driverModel, inputs);
    size_t nOut = 0;
    size_t nIn = 0;
    // Each pass takes at least one group, so the loop ends. Groups left over when kMaxAudioDrivers
    // is reached are dropped, and the answer is still S_OK.
    while ((nOut < outs.size() || nIn < ins.size()) && static_cast<int>(result.size()) < kMaxAudioDrivers)
    {
        bool useOut = nOut < outs.size();
        bool useIn = nIn < ins.size();
        // Where the keys differ, the output goes alone and the input waits: outputs A and B with
        // input B give A alone, then B paired. An input that matches no output holds back those
        // behind it until the outputs run out. Model 1 pairs groups by position instead.
        if (useOut && useIn && driverModel != 1 && outs[nOut].key != ins[nIn].key)
            useIn = false;

        CString name;
        if (useOut && useIn)
        {
            const CString& o = outs[nOut].pRecord->name;
            const CString& i = ins[nIn].pRecord->name;
            name = o == i ? o : MergedName(o, i);
            // Names that share nothing still name the driver: by its output, as WDM and ASIO do.
            if (name.IsEmpty())
                name = o;
        }
        else
        {
            name = useOut ? outs[nOut].pRecord->name : ins[nIn].pRecord->name;
        }
        name.Replace(u'[', u'(');
        name.Replace(u']', u')');

        AudioDriverEntry driver;
        if (useOut)
            TakeGroup(outs, &nOut, driver.outputs);
        if (useIn)
            TakeGroup(ins, &nIn, driver.inputs);
        driver.text.Format(u"%s (%d in, %d out)", name.GetString(), static_cast<int>(driver.inputs.size()),
                           static_cast<int>(driver.outputs.size()));
        result.push_back(std::move(driver));
    }
    return S_OK;
}

AudioDeviceRecord MakeAudioDeviceRecord(int driverModel, const GUID* pId, LPCWSTR pszName, unsigned uCaps,
                                        LPCWSTR pszDriverText, const DeviceProfile* pProfile)
{
    AudioDeviceRecord record;
    // A null id or profile leaves that member at its default, and hasProfile is set only when a
    // profile is given; null texts become empty.
    if (pId)
        record.id = *pId;
    record.name = pszName ? pszName : u"";
    record.driverText = pszDriverText ? pszDriverText : u"";
    record.caps = uCaps;
    record.driverModel = driverModel;
    if (pProfile)
    {
        record.hasProfile = TRUE;
        record.profile = *pProfile;
    }
    return record;
}
