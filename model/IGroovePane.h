#pragma once

#include "Win32.h"

class CControlParamSet;
class CMidiDoc;
class CTrack;
struct IPersistStreamInit;

// IGroovePane: the groove matrix as the model sees it. The clipboard asks for the groove
// (column) that has the focus and the number of grooves; the project model binds the matrix to
// itself when it is set up and unbinds it when it closes, and stores the matrix's settings as
// its own (the matrix's chunk); a track that gains an active cell has the matrix switch it to
// the matrix and refresh the views. The groove matrix's model implements it and installs it
// (CClipboard::SetGroovePane, SetGrooveMatrix).
// Threads: [ui].
struct IGroovePane
{
    // The groove column that has the focus.
    virtual int GetCurrentGroove() = 0;
    // The number of grooves; with bWithDefault 64 when no groove has a name yet.
    virtual int GetGrooveCount(BOOL bWithDefault) = 0;

    // The project model's binding: AttachDocument when a document is set up (S_OK, else a
    // failure), DetachDocument when it closes (S_OK); GetDocument the bound one (borrowed, may
    // be null).
    virtual HRESULT AttachDocument(CMidiDoc* pDoc) = 0;
    virtual HRESULT DetachDocument() = 0;
    virtual CMidiDoc* GetDocument() = 0;
    // The matrix's persisted settings, one nested object (borrowed).
    virtual IPersistStreamInit* GetPersist() = 0;

    // The matrix's remote-control parameter sets the document lists with its own: index 0 the
    // grooves', 1 the cells'; null past them or while no document is bound (borrowed).
    virtual CControlParamSet* GetRemoteControlSet(int nIndex) = 0;

    // The track's play source becomes 2 (bKeepArrangement) or 1, marking the document modified
    // when it changes; with bRefresh the views are refreshed (an update posted to the main
    // window). Nothing for a null track.
    virtual void SetTrackMode(CTrack* pTrack, BOOL bKeepArrangement, BOOL bRefresh) = 0;

protected:
    ~IGroovePane() = default;
};

// [ui] never blocks. Installs the program's groove matrix for the project model (borrowed; null
// removes it). Without one a document keeps the matrix's chunk as its bytes.
void SetGrooveMatrix(IGroovePane* pPane);
// [any] never blocks. The installed groove matrix, or null.
IGroovePane* GetGrooveMatrix();
