/*
 * Reads, writes, lists and edits groove files in two formats: a short one of fixed-size records
 * without a header, and an extended one with a signature, a version and variable records.
 * GrvIsExtendedFile decides the format and leaves the file at the first record; the record readers
 * are then called in a loop until one returns null. GrvError, shared by all of them, tells a
 * failure from a plain end, so it is cleared before an operation and looked at after the loop.
 * Saving and deleting copy the records into a temporary file that then replaces the original.
 */
#include "GrooveFiles.h"

#include "AfxCtrls.h"
#include "AfxMessageBox.h"
#include "CAppConfig.h"
#include "CGrvFile.h"
#include "CUserFolder.h"
#include "CWaitCursor.h"
#include "FileApi.h"
#include "MathApi.h"
#include "TextApi.h"
#include "WinUser.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
    const BYTE kSignature[kGrvSignatureBytes] = {'Q', 'u', 'i', 'l', 'l', 'a', 'n', 'e', ' ',
                                                 'G', 'r', 'o', 'o', 'v', 'e', 0x1A};
    const LONG kMaxTime = 0x7FFFFFFF;

    using GroovePtr = std::unique_ptr<CGrooveTemplate, GrooveDeleter>;

    // A short read returns FALSE and leaves *pValue as it was.
    BOOL ReadU8(CGrvFile* pFile, LONG* pValue)
    {
        BYTE b = 0;
        if (pFile->Read(&b, 1) != 1)
            return FALSE;
        *pValue = b;
        return TRUE;
    }

    // Low byte first, so the bytes 0x2C 0x01 give 300. As in ReadU8, a short read leaves *pValue
    // alone.
    BOOL ReadU16(CGrvFile* pFile, LONG* pValue)
    {
        BYTE b[2] = {};
        if (pFile->Read(b, 2) != 2)
            return FALSE;
        *pValue = b[0] | (b[1] << 8);
        return TRUE;
    }

    // Text of the system code page into an owned wide string; null without memory.
    std::unique_ptr<WCHAR[]> FromCodePage(const BYTE* pBytes, int cb)
    {
        // The first call only measures. With no bytes n stays 0 and the result is an empty string
        // rather than null, which callers take as lack of memory.
        const int n = cb > 0 ? ::MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(pBytes), cb, nullptr, 0) : 0;
        std::unique_ptr<WCHAR[]> text(new (std::nothrow) WCHAR[static_cast<size_t>(n) + 1]);
        if (!text)
            return text;
        if (n > 0)
            ::MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(pBytes), cb, text.get(), n);
        // Given an explicit byte count, the conversion adds no terminator of its own.
        text[static_cast<size_t>(n)] = 0;
        return text;
    }

    // A wide text in the system code page, cut to nMaxBytes.
    std::string ToCodePage(LPCWSTR pszText, int nMaxBytes)
    {
        std::string bytes;
        if (!pszText || !*pszText)
            return bytes;
        const int cb = ::WideCharToMultiByte(CP_ACP, 0, pszText, -1, nullptr, 0, nullptr, nullptr);
        // The count includes the terminator because the input length is -1, so 1 means an empty
        // text and 0 a failure.
        if (cb <= 1)
            return bytes;
        bytes.resize(static_cast<size_t>(cb));
        ::WideCharToMultiByte(CP_ACP, 0, pszText, -1, bytes.data(), cb, nullptr, nullptr);
        // Drops the terminator: the file stores a length in front of the text instead.
        bytes.resize(static_cast<size_t>(cb - 1));
        if (bytes.size() > static_cast<size_t>(nMaxBytes))
            bytes.resize(static_cast<size_t>(nMaxBytes));
        return bytes;
    }

    // Exact comparison, case included. A null name equals nothing, not even another null.
    bool SameName(LPCWSTR a, LPCWSTR b)
    {
        if (!a || !b)
            return false;
        while (*a && *a == *b)
        {
            ++a;
            ++b;
        }
        return *a == *b;
    }

    // The distance of one grid step for grid-relative gaps (unsigned, as stored); 0 without a
    // beat value.
    unsigned long long GridStep(const CGrooveTemplate* pGroove)
    {
        if (pGroove->BeatValue == 0)
            return 0;
        // A whole note divided by the beat value: 480 ticks per quarter and a beat value of 8 give
        // 480 * 4 / 8 = 240.
        return (static_cast<unsigned long long>(static_cast<ULONG>(pGroove->TicksPerQuarter)) * 4u) /
               static_cast<ULONG>(pGroove->BeatValue);
    }

    // The gaps of a groove at 192 ticks per quarter as the short format stores them; false when
    // one needs more than a byte or the groove cannot be stored in that format.
    bool ShortGaps(const CGrooveTemplate* pGroove, BYTE* pGaps)
    {
        // Entries past the last point must be zero, because the reader adds up the whole table and
        // takes zeros at its end as unused.
        std::memset(pGaps, 0, kGrvShortMaxEntries);
        if (pGroove->LengthBeats < 1 || pGroove->LengthBeats > 255 || pGroove->BeatValue < 1 ||
            pGroove->BeatValue > 255 || pGroove->PointCount < 0 || pGroove->PointCount > kGrvShortMaxEntries ||
            pGroove->TicksPerQuarter <= 0)
            return false;
        long long sum = 0;
        long long written = 0;
        for (LONG i = 0; i < pGroove->PointCount; ++i)
        {
            if (pGroove->Points[i].Gap < 0)
                return false;
            // The sum is kept in units of 1/TicksPerQuarter of a short tick, so the fraction cut
            // off one gap is carried into the next instead of being lost. At 480 ticks per quarter
            // a gap of 240 adds 240 * 192 = 46080, and 46080 / 480 gives 96.
            sum += static_cast<long long>(pGroove->Points[i].Gap) * kGrvShortTicksPerQuarter;
            const long long gap = (sum - written) / pGroove->TicksPerQuarter;
            if (gap < 0 || gap > 255)
                return false;
            pGaps[i] = static_cast<BYTE>(gap);
            written += gap * pGroove->TicksPerQuarter;
        }
        // A record whose gaps do not add up to its length is not valid: every reader would end
        // the file there and lose the records after it.
        long long total = 0;
        for (LONG i = 0; i < pGroove->PointCount; ++i)
            total += pGaps[i];
        // The same test as in GrvReadShortRecord, with the same integer division; the two must
        // stay alike. Four beats of value 4 need 4 * 768 / 4 = 768 ticks.
        return total == pGroove->LengthBeats * 768 / pGroove->BeatValue;
    }

    // The gaps rescaled from nFrom to nTo ticks per quarter with a carried remainder.
    void RescaleGaps(CGrooveTemplate* pGroove, LONG nFrom, LONG nTo)
    {
        long long sum = 0;
        long long made = 0;
        for (LONG i = 0; i < pGroove->PointCount; ++i)
        {
            // Rounding each gap alone would let the groove drift. Five gaps of 1 taken from 480 to
            // 192 become 0, 0, 1, 0, 1: together 2, which is 5 * 192 / 480.
            sum += static_cast<long long>(pGroove->Points[i].Gap) * nTo;
            const long long gap = (sum - made) / nFrom;
            pGroove->Points[i].Gap = static_cast<LONG>(std::clamp<long long>(gap, 0, kMaxTime));
            made += gap * nFrom;
        }
    }

    // The width flags and values of the extended writer: with grid-relative gaps or plain ones.
    bool ChooseWidths(const CGrooveTemplate* pGroove, bool bGrid, LONG* pFlags)
    {
        // The width bits are cleared first and set again only as the points need them, so bits
        // from an earlier load do not make the record wider than necessary.
        LONG flags = (pGroove->Flags | 0xC008) &
                     ~(CGrooveTemplate::kGap16Bit | CGrooveTemplate::kDuration8Bit | CGrooveTemplate::kDuration16Bit |
                       CGrooveTemplate::kVelocities);
        if (!bGrid)
            flags &= ~CGrooveTemplate::kGridRelative;
        const unsigned long long step = GridStep(pGroove);
        if (bGrid && step == 0)
            return false;
        for (LONG i = 0; i < pGroove->PointCount; ++i)
        {
            const CGroovePoint& point = pGroove->Points[i];
            if (bGrid)
            {
                // Only the distance from the point's grid position is stored: with a step of 240,
                // a gap of 490 at index 2 becomes 490 - 480 = 10. The limits are those of signed
                // fields, as the reader extends the sign; a gap below its grid position rules this
                // form out.
                const long long value = static_cast<long long>(point.Gap) - static_cast<long long>(step * i);
                if (value < 0 || value > 32767)
                    return false;
                if (value > 127)
                    flags |= CGrooveTemplate::kGap16Bit;
            }
            else
            {
                // Plain gaps are read back unsigned, so a byte reaches 255 here, not 127.
                if (point.Gap < 0 || point.Gap > 65535)
                    return false;
                if (point.Gap > 255)
                    flags |= CGrooveTemplate::kGap16Bit;
            }
            if (point.Duration < 0 || point.Duration > 65535)
                return false;
            // A duration of 300 sets both the 8-bit and the 16-bit flag, so whoever reads the
            // flags must test the 16-bit one first.
            if (point.Duration != 0)
                flags |= CGrooveTemplate::kDuration8Bit;
            if (point.Duration > 255)
                flags |= CGrooveTemplate::kDuration16Bit;
            if (point.Velocity != 0)
                flags |= CGrooveTemplate::kVelocities;
        }
        *pFlags = flags;
        // *pFlags is written only on success, so a failed first attempt leaves nothing behind for
        // the second.
        return true;
    }

    // Whether a value fits the unsigned 16-bit fields of the extended record.
    bool FitsU16(LONG n) { return n >= 0 && n <= 0xFFFF; }

    // The folder of a path with its trailing separator ("" for a bare name).
    CString FolderOf(LPCWSTR pszPath)
    {
        CString path(pszPath);
        const int n = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
        return n >= 0 ? path.Left(n + 1) : CString();
    }

    // A new empty temporary file beside the target; empty when none can be made.
    CString TempBeside(LPCWSTR pszPath)
    {
        CString folder = FolderOf(pszPath);
        // A bare file name means the current folder, which GetTempFileName needs spelled out.
        if (folder.IsEmpty())
            folder = u".";
        WCHAR temp[MAX_PATH] = {};
        // With 0 as the number, the call picks an unused name and creates the file, so every later
        // failure has to delete it. Being in the target's folder, it can be renamed into place
        // without crossing volumes.
        if (::GetTempFileName(folder, u"GRV", 0, temp) == 0)
            return CString();
        return CString(temp);
    }

    void CannotModify(LPCWSTR pszPath)
    {
        CString text;
        text.Format(u"Cannot modify file '%s' (might be read-only)", pszPath);
        ::AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }

    // Asks before an extended file of a later version is rewritten in this one; FALSE on Cancel.
    BOOL AllowOlderFormat(LPCWSTR pszPath, BOOL bExtended, LONG nVersion)
    {
        // Version 1 is what GrvWriteExtendedHeader writes, so nothing is lost up to there; a short
        // file has no version.
        if (!bExtended || nVersion <= 1)
            return TRUE;
        CString text;
        text.Format(u"The file '%s' was created by a newer version of a Quillane product.  Overwrite file in older "
                    u"format?",
                    pszPath);
        return ::AfxMessageBox(text, MB_OKCANCEL | MB_ICONWARNING) == IDOK;
    }

    // Reads the next record in the file's format; the caller owns the result. Null ends the loop,
    // and GrvError then tells whether a failure was recorded.
    CGrooveTemplate* ReadRecord(CGrvFile* pFile, BOOL bExtended, LONG nTicksPerQuarter)
    {
        return bExtended ? GrvReadExtendedRecord(pFile, nTicksPerQuarter)
                         : GrvReadShortRecord(pFile, nTicksPerQuarter);
    }

    int WriteRecord(CGrvFile* pFile, BOOL bExtended, CGrooveTemplate* pGroove)
    {
        return bExtended ? GrvWriteExtendedRecord(pFile, pGroove) : GrvWriteShortRecord(pFile, pGroove);
    }

    // Puts the temporary file in the target's place with one rename; the message and FALSE
    // when it cannot (the temporary file is deleted, the target stays).
    BOOL ReplaceWith(LPCWSTR pszTemp, LPCWSTR pszPath)
    {
        // The target is replaced only once the new file is complete, so a failure before this
        // point leaves the old grooves as they were.
        if (::MoveFileEx(pszTemp, pszPath, MOVEFILE_REPLACE_EXISTING))
            return TRUE;
        ::DeleteFile(pszTemp);
        CannotModify(pszPath);
        return FALSE;
    }

    // Selects the item equal to the text, ignoring case. Otherwise the first item is selected, or
    // none in an empty list.
    void SelectText(CComboBox* pCombo, const CString& text)
    {
        int nSelect = pCombo->GetCount() > 0 ? 0 : -1;
        for (int i = 0; i < pCombo->GetCount() && !text.IsEmpty(); ++i)
        {
            CString item;
            pCombo->GetLBText(i, item);
            if (item.CompareNoCase(text) == 0)
            {
                nSelect = i;
                break;
            }
        }
        pCombo->SetCurSel(nSelect);
    }

    CString RememberedText(CComboBox* pCombo)
    {
        CString text;
        // Text in a combo box without items is not treated as a choice to restore.
        if (pCombo->GetCount() > 0)
            pCombo->GetWindowText(text);
        return text;
    }

    void FillCombo(CComboBox* pCombo, const std::vector<CString>& items)
    {
        // Taken before ResetContent, which removes the selection it reads.
        const CString text = RememberedText(pCombo);
        pCombo->ResetContent();
        for (const CString& item : items)
            pCombo->AddString(item);
        SelectText(pCombo, text);
    }

    // The GrvScanFolder callback of GrvListFiles: pContext must point to a vector of CString.
    void AddFound(LPCWSTR pszRelativePath, void* pContext)
    {
        static_cast<std::vector<CString>*>(pContext)->push_back(CString(pszRelativePath));
    }
}

// Returns 1 with the position at the first extended record, or 0 with the position back where it
// was, ready for short records. It has to run before any record is read.
int GrvIsExtendedFile(CGrvFile* pFile, LONG* pnVersion)
{
    if (pnVersion)
        *pnVersion = 0;
    if (!pFile)
        return 0;
    const size_t nStart = pFile->GetPosition();
    BYTE header[kGrvHeaderBytes] = {};
    if (pFile->Read(header, kGrvHeaderBytes) == kGrvHeaderBytes &&
        std::memcmp(header, kSignature, kGrvSignatureBytes) == 0)
    {
        // Bytes 18 and 19 give the length of further header data, which is skipped unread; a
        // length running past the end of the file makes the header invalid.
        const LONG nExtra = header[18] | (header[19] << 8);
        if (pFile->GetRemaining() >= static_cast<size_t>(nExtra))
        {
            pFile->SetPosition(pFile->GetPosition() + static_cast<size_t>(nExtra));
            if (pnVersion)
                *pnVersion = header[16] | (header[17] << 8);
            return 1;
        }
    }
    // A short file has no header, so the bytes just read belong to its first record.
    pFile->SetPosition(nStart);
    return 0;
}

// Reads one fixed-size record and checks that it is consistent. Null without an error means the
// end, either because no bytes are left or because the record is not valid; only a partial record
// sets GrvError.
CGrooveTemplate* GrvReadShortRecord(CGrvFile* pFile, LONG nTicksPerQuarter)
{
    if (!pFile)
        return nullptr;
    BYTE record[kGrvShortRecordBytes] = {};
    const DWORD nRead = pFile->Read(record, kGrvShortRecordBytes);
    if (nRead != kGrvShortRecordBytes)
    {
        if (nRead != 0)
            GrvError = GRV_ERR_READ;
        return nullptr;
    }
    // Layout: length in beats, beat value, eight 16-bit name characters with the low byte first,
    // then the gap table from byte 18.
    const LONG nLength = record[0];
    const LONG nBeat = record[1];
    WCHAR name[9] = {};
    for (int i = 0; i < 8; ++i)
        name[i] = static_cast<WCHAR>(record[2 + 2 * i] | (record[3 + 2 * i] << 8));
    const BYTE* pGaps = record + 18;
    LONG nSum = 0;
    LONG nPoints = 0;
    for (LONG i = 0; i < kGrvShortMaxEntries; ++i)
    {
        // The point count is not stored; it is the index of the last nonzero gap plus one. The
        // gaps 96, 0, 96, 0, 0 give three points, the zero in the middle included.
        nSum += pGaps[i];
        if (pGaps[i] != 0)
            nPoints = i + 1;
    }
    // The beat value is tested before it is used as a divisor. The gaps must fill the stated
    // length exactly: three beats of value 4 need 3 * 768 / 4 = 576 ticks.
    if (nLength == 0 || nBeat == 0 || name[0] == 0 || nSum != nLength * 768 / nBeat)
        return nullptr;
    int nName = 8;
    // Undoes the padding with blanks done by GrvWriteShortRecord.
    while (nName > 0 && (name[nName - 1] == u' ' || name[nName - 1] == 0))
        --nName;
    name[nName] = 0;
    if (nName == 0)
        return nullptr;   // a name of blanks ends the file as an invalid record does
    // A scale of 0 or less asks for the format's own ticks per quarter.
    const LONG nTicks = nTicksPerQuarter > 0 ? nTicksPerQuarter : kGrvShortTicksPerQuarter;
    CGrooveTemplate* pGroove = GrvNewTemplate(nTicks, nLength, nBeat, nPoints, name, nullptr);
    if (!pGroove)
        return nullptr;
    for (LONG i = 0; i < nPoints; ++i)
        pGroove->Points[i].Gap = pGaps[i];
    // The gaps were copied at the format's scale although the template already carries the
    // requested one; this brings the two into line.
    if (nTicks != kGrvShortTicksPerQuarter)
        RescaleGaps(pGroove, kGrvShortTicksPerQuarter, nTicks);
    return pGroove;
}

// Reads one record of variable size: name, scale and counts, optional settings, points,
// description. The field order and the flag tests must match GrvWriteExtendedRecord. With
// nTicksPerQuarter above 0 the times are converted to that scale, otherwise they stay as stored.
// The caller owns the result.
CGrooveTemplate* GrvReadExtendedRecord(CGrvFile* pFile, LONG nTicksPerQuarter)
{
    if (!pFile)
        return nullptr;
    LONG nNameBytes = 0;
    if (pFile->GetRemaining() == 0)
        return nullptr;   // the clean end of the file
    if (!ReadU16(pFile, &nNameBytes) || pFile->GetRemaining() < static_cast<size_t>(nNameBytes))
    {
        GrvError = GRV_ERR_READ;
        return nullptr;
    }
    // The length was checked against the remaining bytes above, so it does not ask for more than
    // the file holds.
    std::vector<BYTE> nameBytes(static_cast<size_t>(nNameBytes));
    pFile->Read(nameBytes.data(), static_cast<DWORD>(nNameBytes));
    LONG nTicks = 0, nLength = 0, nBeat = 0, nFlags = 0, nCount = 0;
    LONG settings[6] = {};
    // The chain stops at the first short read, so a truncated record cannot shift values into the
    // wrong fields.
    bool bOk = ReadU16(pFile, &nTicks) && ReadU16(pFile, &nLength) && ReadU16(pFile, &nBeat) &&
               ReadU16(pFile, &nFlags) && ReadU16(pFile, &nCount);
    if (bOk && (nFlags & CGrooveTemplate::kSettings))
        for (LONG& value : settings)
            bOk = bOk && ReadU16(pFile, &value);
    // A groove without ticks per quarter, or with grid-relative gaps but no beat value, has no
    // time scale: the record cannot be read.
    if (!bOk || nTicks == 0 || (nBeat == 0 && (nFlags & CGrooveTemplate::kGridRelative)))
    {
        GrvError = GRV_ERR_READ;
        return nullptr;
    }
    // The size of one point follows from the flags: a 16-bit gap, an 8-bit duration and a velocity
    // take 2 + 1 + 1 = 4 bytes. Checking the total here, before allocating, is what lets the point
    // loop ignore the results of its reads.
    const size_t cbPoint = ((nFlags & CGrooveTemplate::kGap16Bit) ? 2 : 1) +
                           ((nFlags & CGrooveTemplate::kDuration16Bit)  ? 2
                            : (nFlags & CGrooveTemplate::kDuration8Bit) ? 1
                                                                        : 0) +
                           ((nFlags & CGrooveTemplate::kVelocities) ? 1 : 0);
    if (pFile->GetRemaining() < cbPoint * static_cast<size_t>(nCount))
        return nullptr;   // points past the end
    std::unique_ptr<WCHAR[]> name = FromCodePage(nameBytes.data(), nNameBytes);
    if (!name)
    {
        GrvError = GRV_ERR_OTHER;
        return nullptr;
    }
    // From here on each early return frees the template through the smart pointer; release() hands
    // it over at the end.
    GroovePtr pGroove(GrvNewTemplate(nTicks, nLength, nBeat, nCount, name.get(), nullptr));
    if (!pGroove)
        return nullptr;
    pGroove->Flags = nFlags;
    if (nFlags & CGrooveTemplate::kSettings)
    {
        pGroove->Resolution = settings[0];
        pGroove->Sensitivity = settings[1];
        pGroove->OutsideWindow = settings[2];
        pGroove->TimeStrength = settings[3];
        pGroove->DurationStrength = settings[4];
        pGroove->VelocityStrength = settings[5];
    }
    // Computed from the scale stored in the file, so it has to come before the conversion below
    // changes TicksPerQuarter.
    const unsigned long long step = GridStep(pGroove.get());
    for (LONG i = 0; i < nCount; ++i)
    {
        CGroovePoint& point = pGroove->Points[i];
        LONG value = 0;
        if (nFlags & CGrooveTemplate::kGap16Bit)
            ReadU16(pFile, &value);
        else
            ReadU8(pFile, &value);
        if (nFlags & CGrooveTemplate::kGridRelative)
        {
            // Grid distances are signed: the byte 0xFF is -1, which with a step of 240 gives 479
            // at index 2.
            const long long stored = (nFlags & CGrooveTemplate::kGap16Bit) ? static_cast<short>(value)
                                                                           : static_cast<signed char>(value);
            const long long gap = stored + static_cast<long long>(step * static_cast<unsigned long long>(i));
            // A distance reaching below zero becomes a gap of 0.
            point.Gap = static_cast<LONG>(std::clamp<long long>(gap, 0, kMaxTime));
        }
        else
        {
            point.Gap = value;
        }
        // The wider flag is tested first because the writer sets both for long durations. With
        // neither flag nothing is read for the duration.
        if (nFlags & CGrooveTemplate::kDuration16Bit)
            ReadU16(pFile, &point.Duration);
        else if (nFlags & CGrooveTemplate::kDuration8Bit)
            ReadU8(pFile, &point.Duration);
        if (nFlags & CGrooveTemplate::kVelocities)
        {
            LONG velocity = 0;
            ReadU8(pFile, &velocity);
            point.Velocity = static_cast<BYTE>(velocity);
        }
    }
    if (nTicksPerQuarter > 0 && nTicksPerQuarter != nTicks)
    {
        // Gaps and durations change scale; the beat value is a note value and stays.
        RescaleGaps(pGroove.get(), nTicks, nTicksPerQuarter);
        for (LONG i = 0; i < nCount; ++i)
            pGroove->Points[i].Duration = ::MulDiv(pGroove->Points[i].Duration, nTicksPerQuarter, nTicks);
        // The resolution is a time as well and follows the scale; the other settings keep their
        // values.
        pGroove->Resolution = ::MulDiv(pGroove->Resolution, nTicksPerQuarter, nTicks);
        pGroove->TicksPerQuarter = nTicksPerQuarter;
    }
    LONG nDescription = 0;
    if (!ReadU16(pFile, &nDescription) || nDescription > kGrvMaxDescriptionBytes ||
        pFile->GetRemaining() < static_cast<size_t>(nDescription))
        return nullptr;
    if (nDescription > 0)
    {
        std::vector<BYTE> bytes(static_cast<size_t>(nDescription));
        pFile->Read(bytes.data(), static_cast<DWORD>(nDescription));
        std::unique_ptr<WCHAR[]> text = FromCodePage(bytes.data(), nDescription);
        if (!text || !GrvSetDescription(pGroove.get(), text.get()))
        {
            GrvError = GRV_ERR_OTHER;
            return nullptr;
        }
    }
    return pGroove.release();
}

// Writes one fixed-size record, or returns 0 when the groove does not fit the format. GrvError is
// set only when the write itself fails.
int GrvWriteShortRecord(CGrvFile* pFile, const CGrooveTemplate* pGroove)
{
    if (!pFile || !pGroove)
        return 0;
    BYTE record[kGrvShortRecordBytes] = {};
    // A name of blanks would end the file as well.
    bool bNamed = false;
    // Only the first eight characters are looked at, since no more are stored: a name that starts
    // with eight blanks counts as blank.
    for (int i = 0; pGroove->Name && pGroove->Name[i] && i < 8; ++i)
        bNamed = bNamed || (pGroove->Name[i] != u' ');
    // Also proves that length and beat value lie between 1 and 255, which the byte casts below
    // rely on.
    if (!bNamed || !ShortGaps(pGroove, record + 18))
        return 0;
    record[0] = static_cast<BYTE>(pGroove->LengthBeats);
    record[1] = static_cast<BYTE>(pGroove->BeatValue);
    // Once the name has ended it is not indexed again; the remaining places are filled with
    // blanks.
    bool bEnded = !pGroove->Name;
    for (int i = 0; i < 8; ++i)
    {
        WCHAR c = u' ';
        if (!bEnded && pGroove->Name[i])
            c = pGroove->Name[i];
        else
            bEnded = true;
        record[2 + 2 * i] = static_cast<BYTE>(c & 0xFF);
        record[3 + 2 * i] = static_cast<BYTE>(c >> 8);
    }
    if (!pFile->Write(record, kGrvShortRecordBytes))
    {
        GrvError = GRV_ERR_WRITE;
        return 0;
    }
    return 1;
}

// Builds the whole record in memory and writes it with one call. A groove that fits neither gap
// form, or has a value beyond 16 bits, returns 0 without an error. The groove's Flags are changed
// to those written, so the argument is not left as it was.
int GrvWriteExtendedRecord(CGrvFile* pFile, CGrooveTemplate* pGroove)
{
    if (!pFile || !pGroove || pGroove->PointCount < 0)
        return 0;
    LONG nFlags = 0;
    // Grid-relative gaps are tried first and plain ones only when they do not fit.
    if (!ChooseWidths(pGroove, true, &nFlags) && !ChooseWidths(pGroove, false, &nFlags))
        return 0;
    if (!FitsU16(pGroove->TicksPerQuarter) || !FitsU16(pGroove->LengthBeats) || !FitsU16(pGroove->BeatValue) ||
        !FitsU16(pGroove->PointCount))
        return 0;
    pGroove->Flags = nFlags;
    const std::string name = ToCodePage(pGroove->Name, 0xFFFF);
    // Cut to the limit that GrvReadExtendedRecord enforces, as a longer description would make the
    // record unreadable.
    const std::string description = ToCodePage(pGroove->Description, kGrvMaxDescriptionBytes);
    std::vector<BYTE> out;
    auto put16 = [&](LONG v) {
        out.push_back(static_cast<BYTE>(v & 0xFF));
        out.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
    };
    // Lengths are counted in code-page bytes, not characters, and no terminator is stored.
    put16(static_cast<LONG>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    put16(pGroove->TicksPerQuarter);
    put16(pGroove->LengthBeats);
    put16(pGroove->BeatValue);
    put16(nFlags & 0xFFFF);
    put16(pGroove->PointCount);
    // The settings saved with the groove (each kept within the field).
    for (LONG value : {pGroove->Resolution, pGroove->Sensitivity, pGroove->OutsideWindow, pGroove->TimeStrength,
                       pGroove->DurationStrength, pGroove->VelocityStrength})
        put16(std::clamp<LONG>(value, 0, 0xFFFF));
    // Must be the step that ChooseWidths tested with and the reader will add again; all three take
    // it from GridStep.
    const unsigned long long step = GridStep(pGroove);
    for (LONG i = 0; i < pGroove->PointCount; ++i)
    {
        const CGroovePoint& point = pGroove->Points[i];
        // ChooseWidths has checked this same value against the chosen width, so the casts below
        // lose nothing.
        const long long value = (nFlags & CGrooveTemplate::kGridRelative)
                                    ? static_cast<long long>(point.Gap) - static_cast<long long>(step * i)
                                    : point.Gap;
        if (nFlags & CGrooveTemplate::kGap16Bit)
            put16(static_cast<LONG>(value));
        else
            out.push_back(static_cast<BYTE>(value));
        if (nFlags & CGrooveTemplate::kDuration16Bit)
            put16(point.Duration);
        else if (nFlags & CGrooveTemplate::kDuration8Bit)
            out.push_back(static_cast<BYTE>(point.Duration));
        if (nFlags & CGrooveTemplate::kVelocities)
            out.push_back(point.Velocity);
    }
    put16(static_cast<LONG>(description.size()));
    out.insert(out.end(), description.begin(), description.end());
    if (!pFile->Write(out.data(), static_cast<DWORD>(out.size())))
    {
        GrvError = GRV_ERR_WRITE;
        return 0;
    }
    return 1;
}

int GrvWriteExtendedHeader(CGrvFile* pFile)
{
    BYTE header[kGrvHeaderBytes] = {};
    std::memcpy(header, kSignature, kGrvSignatureBytes);
    // Version 1. The bytes after it stay zero, so no further header data is announced and the
    // records follow directly.
    header[16] = 1;
    if (!pFile || !pFile->Write(header, kGrvHeaderBytes))
    {
        GrvError = GRV_ERR_WRITE;
        return 0;
    }
    return 1;
}

// Returns the first groove of that name, which the caller then owns, or null. Not finding it in a
// readable file shows no message; a read failure does. The times are converted to nTicksPerQuarter
// as the records are read.
CGrooveTemplate* GrvLoadGroove(LPCWSTR pszPath, LPCWSTR pszName, LONG nTicksPerQuarter)
{
    GrvClearError();
    CGrooveTemplate* pFound = nullptr;
    CGrvFile file;
    if (!pszPath || !file.OpenRead(pszPath))
    {
        GrvError = GRV_ERR_READ;
    }
    else
    {
        const BOOL bExtended = GrvIsExtendedFile(&file, nullptr);
        while (CGrooveTemplate* pGroove = ReadRecord(&file, bExtended, nTicksPerQuarter))
        {
            if (SameName(pGroove->Name, pszName))
            {
                pFound = pGroove;
                break;
            }
            // Records that do not match are freed one by one, so at most one groove is held at a
            // time.
            GrvFreeTemplate(pGroove);
        }
    }
    GrvReportError();
    return pFound;
}

// Replaces the first groove of the same name or adds the new one at the end, and writes the whole
// file in the chosen format, converting the grooves already there if it was in the other one. The
// original is not touched until the new file is complete.
BOOL GrvSaveGroove(LPCWSTR pszPath, CGrooveTemplate* pGroove, BOOL bExtended)
{
    if (!pGroove)
        return FALSE;
    GrvClearError();
    if (!pszPath || !*pszPath)
    {
        GrvError = GRV_ERR_WRITE;
        GrvReportError();
        return FALSE;
    }
    CGrvFile existing;
    BOOL bExists = FALSE;
    BOOL bOldExtended = FALSE;
    // A missing file is a normal start with no grooves; one that exists but cannot be opened is an
    // error, as its grooves could not be carried over.
    if (::GetFileAttributes(pszPath) != INVALID_FILE_ATTRIBUTES)
    {
        if (!existing.OpenRead(pszPath))
        {
            GrvError = GRV_ERR_READ;
            GrvReportError();
            return FALSE;
        }
        bExists = TRUE;
        LONG nVersion = 0;
        bOldExtended = GrvIsExtendedFile(&existing, &nVersion);
        if (!AllowOlderFormat(pszPath, bOldExtended, nVersion))
            return FALSE;
    }
    const CString temp = TempBeside(pszPath);
    CGrvFile out;
    if (temp.IsEmpty() || !out.OpenWrite(temp))
    {
        if (!temp.IsEmpty())
            ::DeleteFile(temp);
        GrvError = GRV_ERR_WRITE;
        GrvReportError();
        return FALSE;
    }
    // Short files have no header; their records begin at once.
    BOOL bOk = !bExtended || GrvWriteExtendedHeader(&out);
    BOOL bWritten = FALSE;
    while (bOk && bExists)
    {
        // A scale of 0 keeps each old groove at its own ticks per quarter, so the copy does not
        // round its times.
        GroovePtr pOld(ReadRecord(&existing, bOldExtended, 0));
        if (!pOld)
            break;
        // The new groove takes the place of the old one, which keeps the order of the file. Later
        // records with the same name are copied unchanged.
        if (!bWritten && SameName(pOld->Name, pGroove->Name))
        {
            bOk = WriteRecord(&out, bExtended, pGroove);
            bWritten = TRUE;
        }
        else
        {
            bOk = WriteRecord(&out, bExtended, pOld.get());
        }
    }
    // A record that could not be read would be lost by the copy: the file is left alone.
    if (GrvError != GRV_ERR_NONE)
        bOk = FALSE;
    // Reached for a new file too, where the loop above does not run.
    if (bOk && !bWritten)
        bOk = WriteRecord(&out, bExtended, pGroove);
    // Close stands first in the condition so that it runs after a failure as well: the temporary
    // file has to be closed before it is deleted or renamed. An error recorded earlier is not
    // replaced.
    if (!out.Close() && bOk)
    {
        GrvError = GRV_ERR_WRITE;
        bOk = FALSE;
    }
    if (!bOk)
        ::DeleteFile(temp);
    else
        bOk = ReplaceWith(temp, pszPath);
    GrvReportError();
    return bOk;
}

// Copies every record except those of the given name, so duplicates go together, unlike in
// GrvSaveGroove. Returns FALSE and leaves the file alone when no groove has the name. The format
// stays the same.
BOOL GrvDeleteGroove(LPCWSTR pszPath, LPCWSTR pszName)
{
    GrvClearError();
    CGrvFile existing;
    if (!pszPath || !existing.OpenRead(pszPath))
    {
        GrvError = GRV_ERR_WRITE;
        GrvReportError();
        return FALSE;
    }
    LONG nVersion = 0;
    const BOOL bExtended = GrvIsExtendedFile(&existing, &nVersion);
    if (!AllowOlderFormat(pszPath, bExtended, nVersion))
        return FALSE;
    const CString temp = TempBeside(pszPath);
    CGrvFile out;
    if (temp.IsEmpty() || !out.OpenWrite(temp))
    {
        if (!temp.IsEmpty())
            ::DeleteFile(temp);
        GrvError = GRV_ERR_WRITE;
        GrvReportError();
        return FALSE;
    }
    BOOL bOk = !bExtended || GrvWriteExtendedHeader(&out);
    int nCopied = 0;
    int nDeleted = 0;
    while (bOk)
    {
        GroovePtr pOld(ReadRecord(&existing, bExtended, 0));
        if (!pOld)
            break;
        if (SameName(pOld->Name, pszName))
        {
            ++nDeleted;
            continue;
        }
        bOk = WriteRecord(&out, bExtended, pOld.get());
        ++nCopied;
    }
    // A null record also ends the loop on a read failure; the error tells it from the normal end,
    // and the copy is then given up.
    if (GrvError != GRV_ERR_NONE)
        bOk = FALSE;
    if (!out.Close() && bOk)
    {
        GrvError = GRV_ERR_WRITE;
        bOk = FALSE;
    }
    if (!bOk || nDeleted == 0)
    {
        ::DeleteFile(temp);
        GrvReportError();
        return FALSE;
    }
    // With at least one groove left, the copy replaces the original.
    if (nCopied > 0)
    {
        bOk = ReplaceWith(temp, pszPath);
    }
    else
    {
        // Deleting the last groove deletes the file.
        ::DeleteFile(temp);
        if (!::DeleteFile(pszPath))
        {
            CannotModify(pszPath);
            bOk = FALSE;
        }
    }
    GrvReportError();
    return bOk;
}

// Answers up to three questions about a file without showing a message; each result pointer may be
// null. Reading stops at the first match.
void GrvFindGroove(LPCWSTR pszPath, LPCWSTR pszName, BOOL* pbFileExists, BOOL* pbExtended, BOOL* pbFound)
{
    BOOL bExists = FALSE, bExtended = FALSE, bFound = FALSE;
    CGrvFile file;
    if (pszPath && file.OpenRead(pszPath))
    {
        bExists = TRUE;
        bExtended = GrvIsExtendedFile(&file, nullptr);
        while (!bFound)
        {
            GroovePtr pGroove(ReadRecord(&file, bExtended, 0));
            if (!pGroove)
                break;
            // Without a name, any readable groove counts, so this tells whether the file holds one
            // at all.
            bFound = !pszName || SameName(pGroove->Name, pszName);
        }
    }
    // A missing or unreadable file is an answer here, not an error to report later.
    GrvClearError();
    if (pbFileExists)
        *pbFileExists = bExists;
    if (pbExtended)
        *pbExtended = bExtended;
    if (pbFound)
        *pbFound = bFound;
}

// Returns the number of grooves and appends their names in file order; pNames may be null and is
// not emptied first. Errors are dropped, so a damaged file yields the grooves before the damage.
int GrvListGrooves(LPCWSTR pszPath, std::vector<CString>* pNames)
{
    int nCount = 0;
    CGrvFile file;
    if (pszPath && file.OpenRead(pszPath))
    {
        const BOOL bExtended = GrvIsExtendedFile(&file, nullptr);
        while (GroovePtr pGroove{ReadRecord(&file, bExtended, 0)})
        {
            if (pNames)
                pNames->push_back(CString(pGroove->Name));
            ++nCount;
        }
    }
    GrvClearError();
    return nCount;
}

// Keeps the previous choice if the new file has a groove of that name, otherwise selects the
// first. The count is returned even without a combo box.
int GrvFillGrooveList(CComboBox* pCombo, LPCWSTR pszPath)
{
    std::vector<CString> names;
    GrvListGrooves(pszPath, &names);
    if (pCombo)
        FillCombo(pCombo, names);
    return static_cast<int>(names.size());
}

int GrvListFiles(std::vector<CString>* pFiles)
{
    WCHAR folder[MAX_PATH] = {};
    // Without a file name this gives the groove folder itself, ending in a separator.
    GrvMakePath(folder, nullptr);
    std::vector<CString> files;
    GrvScanFolder(folder, nullptr, u"*.grv", AddFound, &files, TRUE);
    // The scan delivers names folder by folder; sorting ignores case, and names that differ only
    // in case stay in the order found.
    std::stable_sort(files.begin(), files.end(),
                     [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
    // Taken before the move, after which the size of the vector is unspecified.
    const int nCount = static_cast<int>(files.size());
    if (pFiles)
        *pFiles = std::move(files);
    return nCount;
}

int GrvFillFileList(CComboBox* pCombo)
{
    CWaitCursor wait;
    std::vector<CString> files;
    GrvListFiles(&files);
    if (pCombo)
        FillCombo(pCombo, files);
    return static_cast<int>(files.size());
}

// Reports the files matching the wildcard by their path relative to pszBase and returns how many
// there were. For a subfolder "Rock" the callback gets "Rock\a.grv". The files of a folder are
// reported before those of its subfolders.
int GrvScanFolder(LPCWSTR pszBase, LPCWSTR pszSubfolder, LPCWSTR pszWildcard, GRVSCANPROC pfnFound, void* pContext,
                  BOOL bRecurse)
{
    CString folder(pszBase ? pszBase : u"");
    if (!folder.IsEmpty() && folder.Right(1) != u"\\" && folder.Right(1) != u"/")
        folder += u"\\";
    CString prefix;
    if (pszSubfolder && *pszSubfolder)
    {
        prefix = CString(pszSubfolder) + u"\\";
        folder += prefix;
    }
    int nFound = 0;
    WIN32_FIND_DATA data{};
    HANDLE hFind = ::FindFirstFile(folder + (pszWildcard ? pszWildcard : u"*.*"), &data);
    if (hFind != INVALID_HANDLE_VALUE)
    {
        do
        {
            // In a do loop, continue still evaluates the condition, so the search moves on to the
            // next entry.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            ++nFound;
            if (pfnFound)
                pfnFound(prefix + data.cFileName, pContext);
        } while (::FindNextFile(hFind, &data));
        ::FindClose(hFind);
    }
    if (!bRecurse)
        return nFound;
    // A second search is needed because the wildcard would filter folder names too: "*.grv" does
    // not match a folder named "Rock".
    hFind = ::FindFirstFile(folder + u"*.*", &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return nFound;
    // Collected first and visited after the search is closed, so no search handle stays open while
    // the recursion goes deeper.
    std::vector<CString> subfolders;
    do
    {
        const CString name(data.cFileName);
        // A link to a folder is not followed: it could lead back up the tree or out of it.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
            name != u"." && name != u"..")
            subfolders.push_back(prefix + name);
    } while (::FindNextFile(hFind, &data));
    ::FindClose(hFind);
    // The base is passed on unchanged and the subfolder grows, which keeps the reported paths
    // relative to the first folder.
    for (const CString& sub : subfolders)
        nFound += GrvScanFolder(pszBase, sub, pszWildcard, pfnFound, pContext, TRUE);
    return nFound;
}

// Joins the configured groove folder and the file name, with the extension set to .grv. pszOut
// must hold MAX_PATH characters. Without a configured folder the result is the file name alone,
// and an overlong path gives an empty string.
LPWSTR GrvMakePath(LPWSTR pszOut, LPCWSTR pszFileName)
{
    if (!pszOut)
        return pszOut;
    CString path;
    CUserFolder* pFolder = GetAppConfig() ? GetAppConfig()->GetGrvFilesFolder() : nullptr;
    if (pFolder)
        path = pFolder->GetPath();
    if (!path.IsEmpty() && path.Right(1) != u"\\" && path.Right(1) != u"/")
        path += u"\\";
    if (pszFileName)
        path += GrvForceExtension(pszFileName);
    // A path too long for the buffer is no path (cut, it could name another file).
    const int n = path.GetLength() < MAX_PATH ? path.GetLength() : 0;
    std::memcpy(pszOut, static_cast<LPCWSTR>(path), sizeof(WCHAR) * static_cast<size_t>(n));
    pszOut[n] = 0;
    return pszOut;
}

CString GrvForceExtension(LPCWSTR pszPath)
{
    CString path(pszPath ? pszPath : u"");
    if (path.IsEmpty())
        return path;
    const int nLast = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
    const int nDot = path.ReverseFind(u'.');
    // A dot counts only after the last separator: "beat.mid" becomes "beat.grv", while "a.b\beat"
    // keeps its folder and becomes "a.b\beat.grv". With neither dot nor separator both positions
    // are -1 and nothing is cut.
    if (nDot > nLast)
        path = path.Left(nDot);
    return path + u".grv";
}

// Meant to be asked before a save in the short format. It uses the ShortGaps test of the writer,
// so both agree on which timing fits, and it lets the user decide about durations and velocities,
// which that format has no place for.
BOOL GrvCheckShortFormat(const CGrooveTemplate* pGroove)
{
    if (!pGroove)
        return FALSE;
    BYTE gaps[kGrvShortMaxEntries] = {};
    if (!ShortGaps(pGroove, gaps))
    {
        ::AfxMessageBox(u"This groove is too large to be stored in the groove file format you have chosen.  Please "
                        u"choose the Quillane format instead.",
                        MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // One point with a duration or velocity is enough to ask; without any the groove passes
    // silently.
    bool bExtra = false;
    for (LONG i = 0; i < pGroove->PointCount; ++i)
        bExtra = bExtra || pGroove->Points[i].Duration != 0 || pGroove->Points[i].Velocity != 0;
    if (bExtra && ::AfxMessageBox(u"Duration and velocity cannot be stored in the selected file format.  Choose the "
                                  u"Quillane format to save this information.",
                                  MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return FALSE;
    return TRUE;
}

// Shows the message for the recorded error, or nothing when there is none, so operations can call
// it at their end whatever the outcome.
void GrvReportError()
{
    const LONG nError = GrvError;
    // Reset before the message appears, so that one error is reported once.
    GrvError = GRV_ERR_NONE;
    LPCWSTR pszText = nullptr;
    switch (nError)
    {
    case GRV_ERR_READ:
        pszText = u"Error raading .GRV file";
        break;
    case GRV_ERR_WRITE:
        pszText = u"Error writing .GRV file";
        break;
    case GRV_ERR_OTHER:
        pszText = u"Unknown error in .GRV file";
        break;
    default:
        return;
    }
    ::AfxMessageBox(pszText, MB_OK);
}

void GrvClearError()
{
    GrvError = GRV_ERR_NONE;
}
