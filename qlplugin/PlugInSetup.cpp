/*
 * Fills one of two static filter records and returns its address, so a result holds only until the
 * next call of the same function; the two functions do not overwrite each other's record.
 */
#include "PlugInSetup.h"

namespace
{
const REGPINTYPES kAudioAnySubtype = {&MEDIATYPE_Audio, &GUID_NULL};
const AMOVIESETUP_PIN kPins[2] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAudioAnySubtype},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAudioAnySubtype},
};

struct CSharedRecord
{
    CLSID clsid = GUID_NULL;
    AMOVIESETUP_FILTER filter;

    const AMOVIESETUP_FILTER* Fill(REFCLSID rclsid, LPCWSTR pszName)
    {
        clsid = rclsid;
        // Points at the copy just made, so the caller's id may go away; the name is kept by
        // pointer and must outlive the record's use.
        filter.clsID = &clsid;
        filter.strName = pszName;
        return &filter;
    }
};

CSharedRecord g_registration{GUID_NULL, {nullptr, nullptr, MERIT_NORMAL, 2, kPins}};
CSharedRecord g_filterSetup{GUID_NULL, {nullptr, nullptr, MERIT_DO_NOT_USE, 2, kPins}};
} // namespace

namespace PlugInSetup
{
const AMOVIESETUP_FILTER* Registration(REFCLSID clsid, LPCWSTR pszName)
{
    return g_registration.Fill(clsid, pszName);
}

const AMOVIESETUP_FILTER* FilterSetup(REFCLSID clsid, LPCWSTR pszName)
{
    return g_filterSetup.Fill(clsid, pszName);
}
} // namespace PlugInSetup
