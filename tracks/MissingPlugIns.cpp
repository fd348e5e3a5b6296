/*
 * Keeps a pointer to the installed table or to an empty one, so the getter can dereference it
 * unchecked.
 */
#include "MissingPlugIns.h"

namespace
{
    void NoClear() {}
    BOOL NoneMissing() { return FALSE; }

    const MissingPlugIns kEmpty = {NoClear, NoneMissing};
    const MissingPlugIns* g_pList = &kEmpty;
}

void SetMissingPlugIns(const MissingPlugIns* pList)
{
    // The table is not copied, so it must outlive its installation.
    g_pList = pList ? pList : &kEmpty;
}

const MissingPlugIns& GetMissingPlugIns()
{
    return *g_pList;
}
