#pragma once

#include "CMidiDocPersist.h"

// CProjectFileBinding: makes one document savable and loadable as a project file. While it
// lives, the project file's root finds the document's chunk (with the song tempo map and the
// meter/key map given here) through the project-file hooks, which InstallProjectFileHooks
// points at the model. The transport's chunk is the installed transport's.
// Ownership: made and destroyed by the owner of the document and its maps, around their
// lifetime; borrows all three.
// Threads: [ui] only (the registry of bindings has no lock).
class CProjectFileBinding
{
public:
    CProjectFileBinding(CMidiDoc* pDocument, CTempoMap* pSongTempoMap, CMeterKeySigMap* pMeterMap);
    ~CProjectFileBinding();
    CProjectFileBinding(const CProjectFileBinding&) = delete;
    CProjectFileBinding& operator=(const CProjectFileBinding&) = delete;

    CMidiDocPersist& GetPersist() { return m_persist; }

    // [ui] never blocks. The binding of the document, or null.
    static CProjectFileBinding* Find(CMidiDoc* pDocument);

    // [ui] never blocks. Points the project-file hooks at the model's operations.
    static void InstallProjectFileHooks();

private:
    CMidiDoc* m_pDocument;   // borrowed
    CMidiDocPersist m_persist;
};
