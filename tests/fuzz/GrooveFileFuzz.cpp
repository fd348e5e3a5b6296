/*
 * Feeds one byte image to the groove reader twice, first with a tick argument of 0 and then with
 * 960, and puts each template read through both writers. GrvError is shared between the calls, so
 * it is cleared around each pass. Only the first pass decides the result kept for the seeds test.
 */
#include "GrooveFileFuzz.h"

#include "CGrvFile.h"
#include "GrooveFiles.h"

namespace
{
    long g_lastResult = S_FALSE;

    // Every groove of the image, each written both ways; the number read.
    int ReadAll(const uint8_t* pData, size_t cb, LONG nTicks)
    {
        CGrvFile file;
        file.OpenMemory(pData, cb);
        const BOOL bExtended = GrvIsExtendedFile(&file, nullptr);
        int nRead = 0;
        // A null ends the loop both at the end and on an error; GrvError tells them apart.
        while (CGrooveTemplate* pGroove = bExtended ? GrvReadExtendedRecord(&file, nTicks)
                                                    : GrvReadShortRecord(&file, nTicks))
        {
            ++nRead;
            CGrvFile out;
            out.OpenMemoryWrite();
            GrvWriteShortRecord(&out, pGroove);
            out.Close();
            out.OpenMemoryWrite();
            if (GrvWriteExtendedRecord(&out, pGroove))
            {
                CGrvFile again;
                again.OpenMemory(out.GetWrittenBytes().data(), out.GetWrittenBytes().size());
                GrvFreeTemplate(GrvReadExtendedRecord(&again, 0));
            }
            out.Close();
            GrvFreeTemplate(pGroove);
        }
        return nRead;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    GrvClearError();
    const int nRead = ReadAll(pData, cb, 0);
    // Saved now, as the 960 pass clears it.
    const LONG nError = GrvError;
    GrvClearError();
    ReadAll(pData, cb, 960);
    GrvClearError();
    g_lastResult = nError != GRV_ERR_NONE ? E_FAIL : nRead > 0 ? S_OK : S_FALSE;
    return 0;
}

long GrooveFileFuzzLastResult()
{
    return g_lastResult;
}
