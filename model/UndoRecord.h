#pragma once

#include "CCommand.h"
#include "CUndoMultiStep.h"

#include <exception>
#include <new>

// Recording one undo step (the owner of a container offers small operations built on this):
// the step is done at once; with a command (or multi-step) it is added to it, without one
// it is deleted and the change stays made without an undo record.
// A failure throws the HRESULT as long (after cancelling the command or multi-step, which
// undoes and drops the steps already recorded); the operation that opened the command
// catches it at its boundary.
// Threads: [ui].
namespace UndoRecord
{
    inline HRESULT Add(CCommand* pCommand, CUndoStep* pStep) { return pCommand->AddSubCommand(pStep); }
    inline HRESULT Add(CUndoMultiStep* pMultiStep, CUndoStep* pStep) { return pMultiStep->AddStep(pStep); }

    template <typename TCommand>
    void Record(TCommand* pCommand, CUndoStep* pStep)
    {
        if (!pStep)
            throw static_cast<long>(E_OUTOFMEMORY);
        HRESULT hr;
        try
        {
            hr = pStep->Do();
        }
        catch (long)
        {
            delete pStep;
            if (pCommand)
                pCommand->Cancel();
            throw;
        }
        catch (...)
        {
            delete pStep;
            if (pCommand)
                pCommand->Cancel();
            throw static_cast<long>(E_FAIL);
        }
        if (FAILED(hr))
        {
            delete pStep;
            if (pCommand)
                pCommand->Cancel();
            throw static_cast<long>(hr);
        }
        if (!pCommand)
        {
            delete pStep;
            return;
        }
        hr = Add(pCommand, pStep);
        if (FAILED(hr))
        {
            // The step was done but is not part of the command: take it back first.
            pStep->Undo();
            delete pStep;
            pCommand->Cancel();
            throw static_cast<long>(hr);
        }
    }


    // Runs recording code that throws its failure as a long (the recording convention) and
    // returns that failure (E_OUTOFMEMORY for a failed allocation, E_UNEXPECTED for anything
    // else thrown), or the code's own result.
    template <typename F>
    HRESULT Catch(F fn)
    {
        try
        {
            return fn();
        }
        catch (long hr)
        {
            return static_cast<HRESULT>(hr);
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
        catch (...)
        {
            return E_UNEXPECTED;
        }
    }
}
