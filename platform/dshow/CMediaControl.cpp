/*
 * Plain constructors that pass name and owner on to the CAutomationStub base.
 */
#include "CMediaControl.h"

CMediaControl::CMediaControl(LPCTSTR pName, LPUNKNOWN pUnk) : CAutomationStub<IMediaControl>(pName, pUnk)
{
}

CMediaPosition::CMediaPosition(LPCTSTR pName, LPUNKNOWN pUnk) : CAutomationStub<IMediaPosition>(pName, pUnk)
{
}
