#pragma once

// What the tests of a device failing under a playing transport share.

#include "CTransport.h"
#include "EngineTestSupport.h"
#include "Waits.h"

#include <gtest/gtest.h>

namespace enginetest
{
    // A device that failed while playing asked for a rebuild (the transport waits for it): the
    // rebuild runs here (the main window's tick) within its bound with the log cleared, cannot
    // open the device again, and leaves the transport stopped. The caller checks the report.
    inline void ExpectTheRebuildCannotReopenAndStops(CTransport* pTransport)
    {
        Ui().Clear();
        BOOL bRanHere = FALSE;
        EXPECT_TRUE(Waits::FinishesWithin([&] { pTransport->RequestRebuild(&bRanHere); }, Waits::kDefaultMs, "the rebuild"));
        EXPECT_TRUE(bRanHere);
        EXPECT_FALSE(pTransport->IsDeviceOpen());
        EXPECT_FALSE(pTransport->IsPlaying());
    }
}
