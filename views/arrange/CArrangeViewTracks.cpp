#include "CArrangeViewTracks.h"

IMPLEMENT_DYNCREATE(CArrangeViewTracks, CArrangeViewBase)

BOOL CArrangeViewTracks::GetActiveTrackScreenSpan(int*, int*) const
{
    return FALSE;
}
