#pragma once

// How an undo step destroys an object it owns (one that is out of its container). By
// default it is deleted; a type with a release operation of its own specialises this
// template beside its declaration (a pattern is destroyed through CPattern::Destroy).
template <typename T>
struct CUndoObjectRelease
{
    static void Release(T* pObject) { delete pObject; }
};
