/*
 * Loads the text and the caption from the string table for each call and shows them through
 * XMessageBox.
 */
#include "AppMessageBox.h"

namespace
{
constexpr UINT kProductNameId = 264;
}  // namespace

int AppMessageBox(UINT nTextId, UINT nStyle, XMSGBOXPARAMS* pParams)
{
    CString strText, strCaption;
    strText.LoadString(nTextId);
    strCaption.LoadString(kProductNameId);
    return XMessageBox(nullptr, strText, strCaption, nStyle, pParams);
}
