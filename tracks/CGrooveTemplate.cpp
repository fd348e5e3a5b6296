/*
 * Creates, edits, copies and frees groove templates, each of which owns its point array, name and
 * description on the heap. The setters allocate the replacement before deleting the old buffer, so
 * a failed call leaves the template as it was. Allocation failures set GrvError, while a null
 * template just gives 0 or null. Every template made here goes back through GrvFreeTemplate, which
 * releases the three buffers with it.
 */
#include "CGrooveTemplate.h"

#include <cstring>
#include <new>

// Success doesn't reset this, so it means something only after a call has failed.
LONG GrvError = GRV_ERR_NONE;

namespace
{
    // A new owned copy of the text (an empty text for null); null without memory.
    WCHAR* NewTextCopy(LPCWSTR pszText)
    {
        size_t n = 0;
        if (pszText)
            while (pszText[n])
                ++n;
        WCHAR* pCopy = new (std::nothrow) WCHAR[n + 1];
        if (!pCopy)
            return nullptr;
        if (n)
            std::memcpy(pCopy, pszText, n * sizeof(WCHAR));
        pCopy[n] = 0;
        return pCopy;
    }

    CGroovePoint* NewPoints(LONG nPoints)
    {
        // A negative count gives null, which callers report like a failed allocation.
        if (nPoints < 0)
            return nullptr;
        // Zero points still get a one-element array, so null always means failure.
        return new (std::nothrow) CGroovePoint[nPoints > 0 ? nPoints : 1]();
    }
}

CGrooveTemplate* GrvNewTemplate(LONG nTicksPerQuarter, LONG nLengthBeats, LONG nBeatValue, LONG nPoints,
                                LPCWSTR pszName, LPCWSTR pszDescription)
{
    // The braces null the pointers, so GrvFreeTemplate can take a partly built template.
    CGrooveTemplate* pGroove = new (std::nothrow) CGrooveTemplate{};
    if (pGroove)
    {
        pGroove->TicksPerQuarter = nTicksPerQuarter;
        pGroove->LengthBeats = nLengthBeats;
        pGroove->BeatValue = nBeatValue;
        pGroove->Flags = CGrooveTemplate::kNewFlags;
        // Ticks in one beat: 480 per quarter with beat value 8 gives 480 * 4 / 8 = 240. The
        // product is 64-bit so that it can't overflow, and beat value 0 falls back to a quarter of
        // the quarter note, 120 here.
        pGroove->Resolution = nBeatValue != 0
                                  ? static_cast<LONG>(static_cast<long long>(nTicksPerQuarter) * 4 / nBeatValue)
                                  : nTicksPerQuarter / 4;
        pGroove->Sensitivity = 100;
        pGroove->OutsideWindow = 0;
        pGroove->TimeStrength = 100;
        pGroove->DurationStrength = 100;
        pGroove->VelocityStrength = 100;
        pGroove->PointCount = nPoints;
        pGroove->Points = NewPoints(nPoints);
        pGroove->Name = NewTextCopy(pszName);
        // A null description stays null, whereas a null name becomes an empty text.
        pGroove->Description = pszDescription ? NewTextCopy(pszDescription) : nullptr;
        if (!pGroove->Points || !pGroove->Name || (pszDescription && !pGroove->Description))
        {
            GrvFreeTemplate(pGroove);
            pGroove = nullptr;
        }
    }
    if (!pGroove)
        GrvError = GRV_ERR_OTHER;
    return pGroove;
}

void GrvFreeTemplate(CGrooveTemplate* pGroove)
{
    if (!pGroove)
        return;
    delete[] pGroove->Points;
    delete[] pGroove->Name;
    delete[] pGroove->Description;
    delete pGroove;
}

int GrvSetName(CGrooveTemplate* pGroove, LPCWSTR pszName)
{
    if (!pGroove)
        return 0;
    // Copying before the delete also lets the caller pass the template's own current name.
    WCHAR* pCopy = NewTextCopy(pszName);
    if (!pCopy)
    {
        GrvError = GRV_ERR_OTHER;
        return 0;
    }
    delete[] pGroove->Name;
    pGroove->Name = pCopy;
    return 1;
}

int GrvSetDescription(CGrooveTemplate* pGroove, LPCWSTR pszDescription)
{
    if (!pGroove)
        return 0;
    // Null clears the description and counts as success.
    WCHAR* pCopy = nullptr;
    if (pszDescription)
    {
        pCopy = NewTextCopy(pszDescription);
        if (!pCopy)
        {
            GrvError = GRV_ERR_OTHER;
            return 0;
        }
    }
    delete[] pGroove->Description;
    pGroove->Description = pCopy;
    return 1;
}

int GrvAllocPoints(CGrooveTemplate* pGroove, LONG nPoints)
{
    if (!pGroove)
        return 0;
    CGroovePoint* pPoints = NewPoints(nPoints);
    if (!pPoints)
    {
        GrvError = GRV_ERR_OTHER;
        return 0;
    }
    // The old points are dropped, not carried over; the new ones start value-initialised.
    delete[] pGroove->Points;
    pGroove->Points = pPoints;
    pGroove->PointCount = nPoints;
    return 1;
}

CGrooveTemplate* GrvCopyTemplate(const CGrooveTemplate* pGroove)
{
    if (!pGroove)
        return nullptr;
    CGrooveTemplate* pCopy = GrvNewTemplate(pGroove->TicksPerQuarter, pGroove->LengthBeats, pGroove->BeatValue,
                                            pGroove->PointCount, pGroove->Name, pGroove->Description);
    if (!pCopy)
        return nullptr;
    // The assignment below overwrites these pointers with the source's, so they are kept here and
    // put back after it. Otherwise both templates would own the same buffers and free them twice.
    // The assignment is still needed for members such as Flags and the strengths, which
    // GrvNewTemplate sets to defaults.
    CGroovePoint* pPoints = pCopy->Points;
    WCHAR* pName = pCopy->Name;
    WCHAR* pDescription = pCopy->Description;
    *pCopy = *pGroove;
    pCopy->Points = pPoints;
    pCopy->Name = pName;
    pCopy->Description = pDescription;
    if (pGroove->PointCount > 0)
        std::memcpy(pPoints, pGroove->Points, sizeof(CGroovePoint) * static_cast<size_t>(pGroove->PointCount));
    return pCopy;
}
