/*
 * Keeps all live targets in one static vector and steps through it in either direction by
 * searching for the given target each time.
 */
#include "CEditContextTarget.h"

#include "CEditContext.h"

#include <algorithm>
#include <vector>

namespace
{
// The ring in construction order; the last element wraps round to the first.
std::vector<CEditContextTarget*>& Ring()
{
    static std::vector<CEditContextTarget*> s_ring;
    return s_ring;
}
}  // namespace

CEditContextTarget::CEditContextTarget()
{
    Ring().push_back(this);
}

CEditContextTarget::~CEditContextTarget()
{
    CEditContext::ForgetTarget(this);
    auto& ring = Ring();
    auto it = std::find(ring.begin(), ring.end(), this);
    if (it != ring.end())
        ring.erase(it);
}

CEditContextTarget* CEditContextTarget::NextTarget(CEditContextTarget* pTarget)
{
    auto& ring = Ring();
    if (ring.empty())
        return nullptr;
    auto it = std::find(ring.begin(), ring.end(), pTarget);
    // The end test must come before the increment, because the end iterator may not be advanced.
    // In a ring A, B, C, target B gives C, C wraps to A, and a target that is not in the ring
    // gives A.
    if (it == ring.end() || ++it == ring.end())
        return ring.front();
    return *it;
}

CEditContextTarget* CEditContextTarget::PrevTarget(CEditContextTarget* pTarget)
{
    auto& ring = Ring();
    if (ring.empty())
        return nullptr;
    auto it = std::find(ring.begin(), ring.end(), pTarget);
    if (it == ring.end() || it == ring.begin())
        return ring.back();
    return *(it - 1);
}
