/*
 * Gives up a sample's deferred zero fill once per record; a sample without IDeferZeroFill only has
 * its pending flag cleared.
 */
#include "OrbiOutputs.h"

#include "IDeferZeroFill.h"

void ClaimWholeOutput(OrbiBuffer& output)
{
    if (output.zeroFillPending == 0)
        return;
    output.zeroFillPending = 0;
    IDeferZeroFill* pDefer = nullptr;
    if (output.sample != nullptr && SUCCEEDED(output.sample->QueryInterface(IID_IDeferZeroFill, reinterpret_cast<void**>(&pDefer))))
    {
        pDefer->SetNeedsZeroFill(FALSE);
        pDefer->Release();
    }
}
