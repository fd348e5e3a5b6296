#include "CWDMAudio.h"

#include "FileApi.h"
#include "FolderPaths.h"
#include "ProfileApi.h"

namespace
{
    constexpr int kSlotProfile = 20;
    constexpr int kSlotCheckOpen = 21;
    constexpr int kErrPause = 16;

    // The endpoints of a direction: the card's outputs or inputs.
    std::vector<VirtualCardEndpoint> Endpoints(CVirtualSoundCard* pCard, int isInput)
    {
        std::vector<VirtualCardEndpoint> list;
        const int nCount = isInput ? pCard->GetInputCount() : pCard->GetOutputCount();
        for (int i = 0; i < nCount; ++i)
        {
            VirtualCardEndpoint e;
            isInput ? pCard->GetInput(i, &e) : pCard->GetOutput(i, &e);
            list.push_back(e);
        }
        return list;
    }
}

CWDMAudio::CWDMAudio(IAudioTransport* pTransport, CAppConfig* pConfig)
    : CVirtualCardDeviceT<IWDMAudioDevice>(kDriverWdm, pTransport, pConfig)
{
}

CString CWDMAudio::GetProfilePath()
{
    CString strFolder = GetProgramFolderPath();
    if (!strFolder.IsEmpty() && strFolder[strFolder.GetLength() - 1] != u'\\')
        strFolder += u"\\";
    return strFolder + u"MvAud.ini";
}

CString CWDMAudio::SectionName(LPCWSTR pszPrefix, const std::u16string& name)
{
    CString strName = name.c_str();
    strName.Replace(u'[', u'(');
    strName.Replace(u']', u')');
    return CString(pszPrefix) + strName;
}

BOOL CWDMAudio::IsProfiled()
{
    CVirtualSoundCard* pCard = m_face.GetCard();
    if (!pCard)
        return FALSE;
    const CString strPath = GetProfilePath();
    for (int isInput = 0; isInput < 2; ++isInput)
    {
        for (const VirtualCardEndpoint& e : Endpoints(pCard, isInput))
        {
            WCHAR szSection[80] = {};
            if (GetPrivateProfileSection(SectionName(isInput ? u"In:" : u"Out:", e.name), szSection, 80, strPath) == 0)
                return FALSE;
        }
    }
    return TRUE;
}

HRESULT CWDMAudio::Profile()
{
    HRESULT hr = m_face.TakeFault(kSlotProfile);
    if (FAILED(hr))
        return hr;
    CVirtualSoundCard* pCard = m_face.GetCard();
    if (!pCard || pCard->GetOutputCount() == 0 || pCard->GetInputCount() == 0)
        return E_UNEXPECTED;
    // A virtual card needs no settling time before it is measured: what each endpoint accepts
    // is what the test gave it.
    const CString strPath = GetProfilePath();
    for (int isInput = 0; isInput < 2; ++isInput)
    {
        for (const VirtualCardEndpoint& e : Endpoints(pCard, isInput))
        {
            const CString strSection = SectionName(isInput ? u"In:" : u"Out:", e.name);
            CString strValue;
            strValue.Format(u"%d", e.hasProfile ? e.profile.InterleaveChoice : 0);
            WritePrivateProfileString(strSection, u"InterleaveChoice", strValue, strPath);
            strValue.Format(u"%d", e.hasProfile && e.profile.MaxChannels >= 2 ? e.profile.MaxChannels : 2);
            WritePrivateProfileString(strSection, u"MaxChannels", strValue, strPath);
            for (int i = 0; i < 24; ++i)
            {
                CString strKey;
                strKey.Format(u"Format %d", i);
                if (e.caps & (1u << i))
                    strValue.Format(u"Min %d Max %d Grain %d", e.profile.Min[i], e.profile.Max[i], e.profile.Grain[i]);
                else
                    strValue = u"Not Allowed";
                WritePrivateProfileString(strSection, strKey, strValue, strPath);
            }
        }
    }
    return S_OK;
}

HRESULT CWDMAudio::CheckOpen()
{
    HRESULT hr = m_face.TakeFault(kSlotCheckOpen);
    if (FAILED(hr))
        return hr;
    CVirtualSoundCard* pCard = m_face.GetCard();
    if (pCard && pCard->IsOpen())
        return S_FALSE;
    m_face.Errors().Add(kErrPause);
    return E_FAIL;
}

HRESULT CWDMAudio::DeleteProfile()
{
    DeleteFile(GetProfilePath());
    return S_OK;
}
