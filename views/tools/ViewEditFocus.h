#pragma once

// The views' edit-focus calls: the document's edit context reached through the installed view
// host, whether a view is its active target, and a view taking the focus. Each view that can
// hold the edit focus calls these rather than asking the host itself. Without a host, or when
// the document has no context, there is no focus: the answer is null or FALSE and taking the
// focus does nothing.
// Threads: [ui]. No locks.

#include "Win32.h"

class CDocument;
class CEditContext;
class CEditContextTarget;
class CWnd;

// [ui] The document's edit context (borrowed); null without a host or a context.
CEditContext* GetViewEditContext(CDocument* pDoc);
// [ui] TRUE when pTarget is the active target of the document's edit context.
BOOL IsViewEditTarget(CDocument* pDoc, const CEditContextTarget* pTarget);
// [ui] Makes pTarget the active target of the document's edit context; nothing without one.
void TakeViewEditFocus(CDocument* pDoc, CEditContextTarget* pTarget);
// [ui] Clears the document's edit focus when pTarget holds it (a view closing or going away);
// nothing when another target holds it or there is no context.
void DropViewEditFocus(CDocument* pDoc, const CEditContextTarget* pTarget);
// [ui] A view that became the active target inside a floating panel brings the panel's floating
// frame to the front; nothing for a docked view.
void BringViewsFloatingFrameToTop(CWnd* pView);
