// The document's diagnostic dumps: its content, its time maps and its remote-controllable
// parameters as three XML files.

#include "CMidiDoc.h"

#include "CNivoEvent.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTempo.h"
#include "CTrack.h"
#include "IBus.h"
#include "CXmlDoc.h"

#include <algorithm>
#include <ctime>

namespace
{
    // The dumps' time stamp: the local time, "%A, %d %b %Y, %H:%M:%S " (with the trailing blank).
    CString LocalTimeText()
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char sz[96] = {};
        std::strftime(sz, sizeof(sz), "%A, %d %b %Y, %H:%M:%S ", &local);
        CString text;
        for (const char* p = sz; *p; ++p)
            text += static_cast<WCHAR>(static_cast<unsigned char>(*p));
        return text;
    }

    CString Number(long long n)
    {
        CString text;
        text.Format(u"%d", static_cast<int>(n));
        return text;
    }

    // A dump's file: the fixed name, in the folder when one is given (else the current folder).
    CString DumpPath(LPCWSTR pszFolder, LPCWSTR pszName)
    {
        CString path;
        if (pszFolder && *pszFolder)
            path.Format(u"%s\\%s", pszFolder, pszName);
        else
            path = pszName;
        return path;
    }

    // The root element with its time stamp, the cursor back at the root.
    void StartDump(CXmlDoc& xml, bool bAdd)
    {
        xml.NewDocument();
        if (bAdd)
            xml.AddElement(u"LOG_INFO");
        else
            xml.InsertElementFirst(u"LOG_INFO");
        xml.SetAttribute(u"Time", LocalTimeText());
        xml.ReturnToRoot();
    }

    // The PARAMS element of a parameter set: one OBJECT per source, the last first.
    void DumpParamSet(CXmlDoc& xml, CControlParamSet* pSet, LPCWSTR pszParent)
    {
        xml.InsertElementFirst(u"PARAMS");
        std::vector<CControlParamSet::CSourceId> sources;
        std::vector<CString> names;
        if (pSet)
            pSet->ListSources(&sources, &names);
        for (size_t i = 0; i < sources.size(); ++i)
        {
            std::vector<CString> labels;
            std::vector<DWORD> handles;
            DWORD range[2] = {0, 0};
            pSet->ListSourceParams(sources[i].source, sources[i].identity, &labels, &handles, range);
            xml.InsertElementFirst(u"OBJECT");
            xml.SetAttribute(u"Name", i < names.size() ? static_cast<LPCWSTR>(names[i]) : u"");
            xml.SetAttribute(u"ParamStart", Number(range[0]));
            xml.SetAttribute(u"ParamCount", Number(range[1]));
            for (size_t j = 0; j < handles.size() && j < labels.size(); ++j)
            {
                CString attribute;
                attribute.Format(u"P%d", static_cast<int>(handles[j]));
                xml.SetAttribute(attribute, labels[j]);
            }
            xml.MoveUpTo(u"PARAMS");
        }
        xml.MoveUpTo(pszParent);
    }
}

HRESULT CMidiDoc::DumpContentXml(LPCWSTR pszFolder)
{
    CXmlDoc xml;
    StartDump(xml, true);
    xml.InsertElementFirst(u"MvPATS");
    for (short nId : m_patternIds)
    {
        CPattern* pPattern = nullptr;
        if (FAILED(GetPattern(nId, &pPattern)) || !pPattern)
            continue;
        xml.AddElement(u"PAT");
        CString name = pPattern->GetRawName();
        if (name.IsEmpty())
            name.Format(u"Pat %d", static_cast<int>(nId));
        xml.SetAttribute(u"Name", name);
        xml.SetAttribute(u"ID", Number(nId));
        xml.SetAttribute(u"Dur", Number(pPattern->GetDuration()));
        xml.MoveUpTo(u"PAT");
        xml.AddElement(u"EVENTS");
        for (int i = 0; i < pPattern->GetEventCount(); ++i)
        {
            CNivoEvent e;
            if (pPattern->CopyEventAt(i, &e) != S_OK)
                continue;
            xml.AddElement(u"EVENT");
            xml.SetAttribute(u"Data", e.Dump());
            xml.MoveUpTo(u"EVENTS");
        }
        xml.MoveUpTo(u"MvPATS");
    }
    xml.ReturnToRoot();
    xml.InsertElementFirst(u"MvTRACKS");
    for (short nId : m_trackIds)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(GetTrack(nId, &pTrack)) || !pTrack)
            continue;
        xml.AddElement(u"TRACK");
        xml.SetAttribute(u"Name", pTrack->CControlParamSet::GetName());
        xml.SetAttribute(u"ID", Number(nId));
        xml.MoveUpTo(u"TRACK");
        xml.AddElement(u"PATINSTS");
        std::vector<CPatternInstance*> selected;
        pTrack->GetSelectedInstances(&selected);
        for (CPatternInstance* pInstance : selected)
        {
            xml.AddElement(u"PATINST");
            xml.SetAttribute(u"INSTID", Number(static_cast<LONG>(pInstance->GetInstanceId())));
            xml.SetAttribute(u"PATID", Number(pInstance->GetPatternId()));
            for (const auto& [pszName, lTick] : {std::pair<LPCWSTR, LONG>{u"START", pInstance->GetStart()},
                                                 std::pair<LPCWSTR, LONG>{u"END", pInstance->GetEnd()}})
            {
                WCHAR buffer[64] = {};
                FormatMbt(std::clamp<LONG>(lTick, 0, 0x7FFFFFFF), buffer, TRUE);
                buffer[63] = 0;
                xml.SetAttribute(pszName, buffer);
            }
            xml.MoveUpTo(u"PATINSTS");
        }
        xml.MoveUpTo(u"MvTRACKS");
    }
    xml.Save(DumpPath(pszFolder, u"MvCONTENT_MSXML.xml"));
    return S_OK;
}

HRESULT CMidiDoc::DumpMapsXml(LPCWSTR pszFolder)
{
    CXmlDoc xml;
    StartDump(xml, false);
    xml.InsertElementFirst(u"TEMPOS");
    // Count and entries from the one song tempo map.
    for (const CTempo& tempo : m_songTempo)
    {
        CString data;
        data.Format(u"t=%d, bpm=%d", tempo.m_nTick, tempo.m_nTempo);
        xml.AddElement(u"TEMPO");
        xml.SetAttribute(u"Data", data);
        xml.MoveUpTo(u"TEMPOS");
    }
    xml.InsertElementFirst(u"METERKEYS");
    for (const CMeterKey& change : m_meterKeys)
    {
        CString data;
        data.Format(u"t=%d, top=%d, bot=%d, key=%d", change.m_nStart, change.m_nBeats, change.m_nBeatValue, change.m_nKey);
        xml.AddElement(u"METERKEY");
        xml.SetAttribute(u"Data", data);
        xml.MoveUpTo(u"METERKEYS");
    }
    xml.Save(DumpPath(pszFolder, u"MvMAPS_MSXML.xml"));
    return S_OK;
}

HRESULT CMidiDoc::DumpParamsXml(LPCWSTR pszFolder)
{
    CXmlDoc xml;
    StartDump(xml, false);
    xml.InsertElementFirst(u"MvCHANS");
    for (short nId : m_trackIds)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(GetTrack(nId, &pTrack)) || !pTrack)
            continue;
        xml.InsertElementFirst(u"CHAN");
        xml.SetAttribute(u"Name", pTrack->CControlParamSet::GetName());
        xml.SetAttribute(u"ID", Number(nId));
        xml.MoveUpTo(u"CHAN");
        DumpParamSet(xml, pTrack, u"MvCHANS");
    }
    xml.ReturnToRoot();
    xml.InsertElementFirst(u"MvAUX");
    for (short nId : m_auxBusIds)
    {
        xml.InsertElementFirst(u"AUX");
        xml.SetAttribute(u"ID", Number(nId));
        xml.MoveUpTo(u"AUX");
        IBus* pBus = nullptr;
        DumpParamSet(xml, SUCCEEDED(GetAuxBus(nId, &pBus)) && pBus ? pBus->GetParamSet() : nullptr, u"MvAUX");
    }
    xml.Save(DumpPath(pszFolder, u"MvPARAMS_MSXML.xml"));
    return S_OK;
}
