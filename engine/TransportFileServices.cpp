/*
 * Collects the engine's error texts in one program-wide list and forwards the disk settings from
 * the application configuration. A reported code is turned into a message template, its
 * placeholders are filled, and the result is appended under the list's lock. Readers get a copy of
 * the list, which grows until it is cleared. Showing an error goes straight to the message box and
 * adds nothing to the list.
 */
#include "TransportFileServices.h"

#include "CAppConfig.h"
#include "CoreUiHooks.h"

#include <mutex>

namespace
{
    // The messages of the codes the audio-file layer reports; any other code is "unexpected".
    struct SMessage
    {
        DWORD dwCode;
        const char16_t* pszText;
    };
    constexpr SMessage kMessages[] = {
        {0xC0000102, u"RIFF File Open failed:\n%1"},
        {0xC0000103, u"RIFF File Create failed:\n%1"},
        {0xC0000105, u"File is corrupt: \n%1\nError performing seek on file."},
        {0xC0000106, u"File read failed:\n%1"},
        {0xC0000107, u"File write failed:\n%1"},
        {0xC0000108, u"Audio file is corrupt:\n%1\nExpected chunk missing."},
        {0xC000010A, u"File is corrupt:\n%1\nInvalid audio format."},
        {0xC000010C, u"Memory allocation failed: %1"},
        {0xC000010D, u"Folder creation failed:\n%1"},
        {0xC0000114, u"Disk overrun error while recording.\nPlease close other applications, and/or defragment your "
                     u"hard drive."},
    };
    constexpr const char16_t* kUnexpected = u"Unexpected Error Code.\n%1";

    // Both exits write the flag, so pbUnexpected must not be null. The text returned is a literal,
    // which the caller may keep but not free.
    const char16_t* MessageOf(DWORD dwCode, bool* pbUnexpected)
    {
        for (const SMessage& m : kMessages)
        {
            if (m.dwCode == dwCode)
            {
                *pbUnexpected = false;
                return m.pszText;
            }
        }
        *pbUnexpected = true;
        return kUnexpected;
    }

    // The error texts the engine collects, until the engine object keeps them itself.
    class CErrorTexts : public IAudErrorUI
    {
    public:
        HRESULT AddError(DWORD dwCode, LPCWSTR pszInsert1, LPCWSTR pszInsert2) override
        {
            bool bUnexpected = false;
            CString strText = MessageOf(dwCode, &bUnexpected);
            // The code is added before the inserts are filled, and in decimal: 0x80004005 with the
            // insert "a.wav" gives "Unexpected Error Code.", "a.wav" and "HRESULT: 2147500037" on
            // three lines.
            if (bUnexpected)
            {
                CString strCode;
                strCode.Format(u"\nHRESULT: %lu", static_cast<unsigned long>(dwCode));
                strText += strCode;
            }
            CString strFilled = Fill(strText, pszInsert1, pszInsert2);
            // The text is complete by now, so the lock covers just the append.
            std::lock_guard<std::mutex> lock(m_lock);
            m_texts.push_back(strFilled);
            return S_OK;
        }

        // Takes no lock, so other threads can go on adding errors while the box is open.
        HRESULT ShowError(DWORD dwCode) override
        {
            bool bUnexpected = false;
            GetCoreUiHooks().pfnMessageBox(nullptr, MessageOf(dwCode, &bUnexpected), u"Morvane", kMbOk);
            return S_OK;
        }

        HRESULT AddText(LPCWSTR pszText)
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // A null text still adds an entry, an empty one.
            m_texts.push_back(CString(pszText != nullptr ? pszText : u""));
            return S_OK;
        }

        HRESULT GetList(std::vector<CString>* pList)
        {
            if (!pList)
                return E_POINTER;
            // The copy is made under the lock because a concurrent append could move the vector's
            // storage. It replaces whatever the caller's list held.
            std::lock_guard<std::mutex> lock(m_lock);
            *pList = m_texts;
            return S_OK;
        }

        void Clear()
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_texts.clear();
        }

    private:
        // %1 and %2 replaced by the inserts in one pass (an insert's own "%2" stays as it is).
        static CString Fill(const CString& strText, LPCWSTR pszInsert1, LPCWSTR pszInsert2)
        {
            CString strOut;
            LPCWSTR p = strText;
            for (; *p; ++p)
            {
                // Reading p[1] is within bounds even at the last character, where it is the
                // terminator. A lone "%" or a "%3" is therefore copied unchanged.
                if (p[0] == u'%' && (p[1] == u'1' || p[1] == u'2'))
                {
                    LPCWSTR pszInsert = p[1] == u'1' ? pszInsert1 : pszInsert2;
                    // A null insert removes its placeholder: "File read failed:\n%1" then ends
                    // after the line break.
                    strOut += pszInsert ? pszInsert : u"";
                    // This skips the "%" and the loop's own step skips the digit. Inserted text
                    // goes to strOut and is not scanned again.
                    ++p;
                    continue;
                }
                strOut += CString(p, 1);
            }
            return strOut;
        }

        std::mutex m_lock;
        std::vector<CString> m_texts;  // guarded by m_lock
    };

    CErrorTexts& TheErrorTexts()
    {
        // Built on first use, which the language makes thread-safe, so an error can be reported
        // even during static initialisation.
        static CErrorTexts s_texts;
        return s_texts;
    }
}

IAudErrorUI* GetAudErrorUI()
{
    return &TheErrorTexts();
}

HRESULT GetErrorList(std::vector<CString>* pList)
{
    return TheErrorTexts().GetList(pList);
}

HRESULT AddErrorText(LPCWSTR pszText)
{
    return TheErrorTexts().AddText(pszText);
}

void ClearErrorList()
{
    TheErrorTexts().Clear();
}

LONG GetDitherMode()
{
    return 2;
}

LONG GetDiskBufKBytes()
{
    // The configuration is asked again at each call, here and in the forwards below, so no value
    // is cached; it must exist before the first call.
    return GetAppConfig()->GetDiskBufKBytes();
}

LONG GetDiskRecBufKBytes()
{
    return GetAppConfig()->GetDiskRecBufKBytes();
}

LONG GetExtraDiskBuffers()
{
    return GetAppConfig()->GetExtraDiskBuffers();
}

LONG GetFlushWriteBeforeRead()
{
    return GetAppConfig()->GetFlushWriteBeforeRead();
}

LONG GetEnableReadCache()
{
    return GetAppConfig()->GetEnableReadCache();
}

LONG GetEnableWriteCache()
{
    return GetAppConfig()->GetEnableWriteCache();
}

LONG GetFlushMultiple()
{
    return GetAppConfig()->GetFlushMultiple();
}

LPCWSTR GetDefaultFolder()
{
    // Static storage keeps the returned pointer valid after the call; the caller must not free it.
    static const WCHAR s_szDefaultFolder[MAX_PATH] = {};
    return s_szDefaultFolder;
}
