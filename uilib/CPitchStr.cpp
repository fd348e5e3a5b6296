/*
 * Turns note numbers into names and back through spelling tables built at compile time. Formatting
 * picks a row by key or by explicit choice, takes the packed letter and accidental of the note's
 * pitch class, and works out the octave of the letter. Parsing starts from the letter's natural
 * pitch instead, and consults the rows only to report which choice reproduces the typed
 * accidental. Both directions must use the same octave base for a name to read back as the same
 * note.
 */
#include "CPitchStr.h"

#include <array>
#include <climits>
#include <cstdio>

CPitchStr g_pitchStr(0);

namespace
{
// A spelling: the letter index (0 = C ... 6 = B) in the low four bits, the accidental index
// (0 double flat, 1 flat, 2 natural, 3 sharp, 4 double sharp) in the high four bits.
constexpr const char kLetters[] = "CDEFGAB";
constexpr const char kAccidentals[] = "\"b #x";
constexpr int kNatural[7] = {0, 2, 4, 5, 7, 9, 11};

// Packs a table name into one byte: "F#" has letter index 3 and accidental index 3, giving 0x33.
// The letter must be A to G; any other would run the search off kLetters, which a constexpr table
// refuses to compile.
constexpr BYTE Spell(const char* name)
{
    int letter = 0;
    while (kLetters[letter] != name[0])
        ++letter;
    int accidental = 2;
    if (name[1] == 'b')
        accidental = name[2] == 'b' ? 0 : 1;
    else if (name[1] == '#')
        accidental = 3;
    else if (name[1] == 'x')
        accidental = 4;
    return static_cast<BYTE>(letter | (accidental << 4));
}

using Row = std::array<BYTE, 12>;

constexpr Row MakeRow(const char* const (&names)[12])
{
    Row row{};
    for (int i = 0; i < 12; ++i)
        row[static_cast<size_t>(i)] = Spell(names[i]);
    return row;
}

// The twelve pitch classes C, C#/Db, D, ..., B spelled for each key signature, -7 to 7.
constexpr Row kKeyRows[15] = {
    MakeRow({"Dbb", "Db", "Ebb", "Eb", "Fb", "F", "Gb", "G", "Ab", "Bbb", "Bb", "Cb"}),
    MakeRow({"C", "Db", "D", "Eb", "Fb", "F", "Gb", "Abb", "Ab", "Bbb", "Bb", "Cb"}),
    MakeRow({"C", "Db", "Ebb", "Eb", "Fb", "F", "Gb", "G", "Ab", "A", "Bb", "Cb"}),
    MakeRow({"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "Bbb", "Bb", "Cb"}),
    MakeRow({"C", "Db", "D", "Eb", "Fb", "F", "Gb", "G", "Ab", "A", "Bb", "B"}),
    MakeRow({"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "Cb"}),
    MakeRow({"C", "C#", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"}),
    MakeRow({"C", "Db", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"}),
    MakeRow({"C", "C#", "D", "D#", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"}),
    MakeRow({"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "A#", "B"}),
    MakeRow({"C", "C#", "D", "D#", "E", "E#", "F#", "G", "G#", "A", "Bb", "B"}),
    MakeRow({"B#", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}),
    MakeRow({"C", "C#", "D", "D#", "E", "E#", "F#", "Fx", "G#", "A", "A#", "B"}),
    MakeRow({"B#", "C#", "Cx", "D#", "E", "E#", "F#", "G", "G#", "A", "A#", "B"}),
    MakeRow({"B#", "C#", "D", "D#", "E", "E#", "F#", "Fx", "G#", "Gx", "A#", "B"}),
};

// The explicit spelling choices 1 (sharp side), 2 (common) and 3 (flat side).
constexpr Row kSpellingRows[3] = {
    MakeRow({"B#", "Bx", "Cx", "D#", "Dx", "E#", "Ex", "Fx", "G#", "Gx", "A#", "Ax"}),
    MakeRow({"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"}),
    MakeRow({"Dbb", "Db", "Ebb", "Fbb", "Fb", "Gbb", "Gb", "Abb", "Ab", "Bbb", "Cbb", "Cb"}),
};

bool ValidKey(int nKey)
{
    return nKey >= -7 && nKey <= 7;
}

int AccidentalOf(BYTE entry)
{
    return entry >> 4;
}

void Write(WCHAR* pszOut, const char* text)
{
    while ((*pszOut++ = static_cast<WCHAR>(static_cast<unsigned char>(*text++))) != 0)
    {
    }
}
}  // namespace

int CPitchStr::FormatNoteName(int nNote, int nKey, WCHAR* pszOut, int nSpelling) const
{
    if (pszOut == nullptr)
        return 0;
    if (nNote < 0 || nNote > 139 || !ValidKey(nKey) || nSpelling < 0 || nSpelling > 3)
    {
        Write(pszOut, "???");
        return 0;
    }
    // Dropping the 0x80 bit maps 128 to 139 onto 0 to 11 and leaves ordinary notes unchanged.
    int pc = (nNote & 0x7F) % 12;
    BYTE entry = nSpelling != 0 ? kSpellingRows[nSpelling - 1][static_cast<size_t>(pc)] : kKeyRows[nKey + 7][static_cast<size_t>(pc)];
    int accidental = AccidentalOf(entry);
    char text[24];
    if (nNote & 0x80)
        std::snprintf(text, sizeof text, "%c%c?", kLetters[entry & 0x0F], kAccidentals[accidental]);
    else
    {
        // Subtracting the accidental index, with 2 for a natural, moves the note back to its
        // letter's natural pitch. For 60 as C, (60 - 2 + 14) / 12 - 1 is 5; as B#, (60 - 3 + 14) /
        // 12 - 1 is 4. The 14 also keeps the dividend positive for note 0, so the division never
        // rounds a negative number.
        long long octave = (nNote - accidental + 14) / 12 + static_cast<long long>(m_nOctaveBase) - 1;
        std::snprintf(text, sizeof text, "%c%c%lld", kLetters[entry & 0x0F], kAccidentals[accidental], octave);
    }
    Write(pszOut, text);
    return 1;
}

int CPitchStr::ParseNoteName(LPCWSTR pszText, BOOL bAllowPitchClass, int nKey, int* pnSpelling) const
{
    if (pszText == nullptr || !ValidKey(nKey))
        return -1;
    // Single-byte text: anything outside it cannot be part of a name.
    auto at = [&](size_t i) -> char { return pszText[i] < 0x80 ? static_cast<char>(pszText[i]) : '\x7F'; };
    size_t i = 0;
    while (pszText[i] != 0 && at(i) == ' ')
        ++i;
    char letter = at(i);
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 32);
    if (letter < 'A' || letter > 'G')
        return -1;
    int letterIndex = 0;
    while (kLetters[letterIndex] != letter)
        ++letterIndex;
    int p = kNatural[letterIndex];
    ++i;
    // Natural unless an accidental follows, so "C5" reads like "C 5".
    int typed = 2;
    char accidental = pszText[i] != 0 ? at(i) : 0;
    if (accidental >= 'A' && accidental <= 'Z')
        accidental = static_cast<char>(accidental + 32);
    switch (accidental)
    {
    case ' ': typed = 2; ++i; break;
    case '"': typed = 0; ++i; break;
    case 'b': typed = 1; ++i; break;
    case '#': typed = 3; ++i; break;
    case 'x': typed = 4; ++i; break;
    default: break;
    }
    p += typed - 2;
    // The class q is wrapped into 0 to 11 for the tables, but p stays unwrapped for the octave
    // sum: Cb has p -1 and q 11, and with base 0 "Cb5" becomes -1 + 60 = 59, just below C.
    int q = p < 0 ? p + 12 : p > 11 ? p - 12 : p;
    if (pnSpelling != nullptr)
    {
        size_t pc = static_cast<size_t>(q);
        // Comparing accidentals is enough, because pitch class and accidental together fix the
        // letter. In key 0, "Gb" misses the key's F# and the sharp side's Ex, then matches the
        // flat side, giving 3. The result is written before the octave is read, so it may be set
        // even when the parse returns -1.
        if (AccidentalOf(kKeyRows[nKey + 7][pc]) == typed)
            *pnSpelling = 0;
        else if (AccidentalOf(kSpellingRows[0][pc]) == typed)
            *pnSpelling = 1;
        else if (AccidentalOf(kSpellingRows[2][pc]) == typed)
            *pnSpelling = 3;
        else
            *pnSpelling = 2;
    }
    while (pszText[i] != 0 && at(i) == ' ')
        ++i;
    if (bAllowPitchClass && pszText[i] != 0 && at(i) == '?')
        return q + 128;
    bool negative = false;
    if (pszText[i] != 0 && at(i) == '-')
    {
        negative = true;
        ++i;
    }
    if (pszText[i] == 0 || at(i) < '0' || at(i) > '9')
        return -1;
    long long octave = 0;
    // Further digits are consumed but no longer added once the value reaches 1000000, so a long
    // digit string cannot overflow.
    for (; pszText[i] != 0 && at(i) >= '0' && at(i) <= '9'; ++i)
        if (octave < 1000000)
            octave = octave * 10 + (at(i) - '0');
    if (negative)
        octave = -octave;
    long long note = p + 12 * (octave - m_nOctaveBase);
    return note >= 0 && note <= 127 ? static_cast<int>(note) : -1;
}
