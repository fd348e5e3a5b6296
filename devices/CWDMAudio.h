#pragma once

#include "CVirtualCardDevice.h"

// CWDMAudio: the WDM kernel-streaming device. Until its kernel-streaming layer exists here it
// is the face of the virtual card installed for WDM (one selectable device per stereo pair of
// a multichannel endpoint, named "%s: %d ch.(%d/%d)"), with its further slots and its profile
// file "MvAud.ini" in the program folder ("Out:%s" and "In:%s" sections). Waits for the WDM
// device and the kernel-streaming layer (issue 20).
// Ownership: made by the engine through the device creator; deleted by the engine.
// Threads: as IAudioDevice.
class CWDMAudio : public CVirtualCardDeviceT<IWDMAudioDevice>
{
public:
    CWDMAudio(IAudioTransport* pTransport, CAppConfig* pConfig);

    // 19. TRUE when the profile file has a section for every output and input.
    BOOL IsProfiled() override;
    // 20. E_UNEXPECTED without outputs or inputs; writes every device's section; S_OK, or
    // E_FAIL with error 23 naming the devices that could not be opened.
    HRESULT Profile() override;
    // 21. S_FALSE when the output is open; else error 16 and E_FAIL.
    HRESULT CheckOpen() override;
    HRESULT DeleteProfile() override;

    // The profile file's path.
    static CString GetProfilePath();

private:
    static CString SectionName(LPCWSTR pszPrefix, const std::u16string& name);
};
