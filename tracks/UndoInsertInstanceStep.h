#pragma once

#include "CMidiDoc.h"
#include "CUndoStep.h"
#include "CUndoVector.h"

// CUndoInsertInstanceStepT: the insert of a copy of an instance into an instance list (a
// timeline or a groove pane) at an index, keeping the document's active instance in step:
// undoing the insert of the active instance leaves the document without one, redoing it makes
// the instance active again. The two named steps derive from it.
// Ownership: holds the copy; the list and the document are borrowed (the document may be gone
// when the step is finally deleted: it is only reached while live).
// Threads: [ui].
template <typename TInstance>
class CUndoInsertInstanceStepT : public CUndoStep
{
public:
    CUndoInsertInstanceStepT(CMidiDoc* pDocument, CUndoVector<TInstance>* pList, int nIndex, const TInstance& instance)
        : m_pDocument(pDocument), m_pList(pList), m_nIndex(nIndex), m_instance(instance)
    {
    }

    HRESULT Do() override { return m_pList->Insert(m_nIndex, m_instance); }

    HRESULT Undo() override
    {
        m_lSavedActiveId = Document() ? Document()->GetActivePatternInstanceId() : -1;
        HRESULT hr = m_pList->Remove(m_nIndex);
        if (FAILED(hr))
            return hr;
        if (Document() && static_cast<LONG>(m_instance.GetInstanceId()) == m_lSavedActiveId)
            return Document()->SetActivePatternInstanceNoUndo(-1);
        return hr;
    }

    HRESULT Redo() override
    {
        HRESULT hr = m_pList->Insert(m_nIndex, m_instance);
        if (FAILED(hr))
            return hr;
        if (Document())
        {
            HRESULT hrActive = Document()->SetActivePatternInstanceNoUndo(m_lSavedActiveId);
            if (FAILED(hrActive))
                return hrActive;
        }
        return hr;
    }

    const TInstance& GetInstance() const { return m_instance; }

private:
    CMidiDoc* Document() const { return CMidiDoc::IsLiveDocument(m_pDocument) ? m_pDocument : nullptr; }

    CMidiDoc* m_pDocument;            // borrowed
    CUndoVector<TInstance>* m_pList;  // borrowed
    int m_nIndex;
    TInstance m_instance;
    LONG m_lSavedActiveId = -1;
};
