/*
 * Writes log text from named channels to a file or to the debugger. Open chooses the destination,
 * Start lets text through, and Stop writes the closing lines and closes the file, so Open must
 * come before Start. OutputText asks IsChannelActive, takes m_cs and reaches WriteText, which
 * narrows the text and sends it straight out or collects it in a page that is written whole. That
 * page, its fill count and the file pointer belong together and change under m_cs. Options and
 * channel levels are kept in a registry key named after the log file.
 */
#include "JovLog.h"

#include "Com.h"
#include "WinReg.h"

#include <cstring>
#include <new>

namespace
{
    // The two marks the file handle takes besides an open file.
    HANDLE const kNotOpen = INVALID_HANDLE_VALUE;
    // Stands for the debugger output. IsOpenLocked counts it as open, so code that closes or
    // writes a handle must test for it first.
    HANDLE const kDebugger = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

    const WCHAR kLoggingKey[] = u"Software\\Quillane Music Software\\Logging";
    const int kMaxChannelKeyName = 63;
    const int kMaxHeaderText = 387;

    const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

    // A null text gives an empty string, so a null result means that memory ran out. GetFileName
    // and GetChannelName pass the copy to their callers, who free it with CoTaskMemFree.
    LPWSTR CopyString(const WCHAR* pszText)
    {
        size_t cch = pszText ? wcslen(pszText) : 0;
        auto* pszCopy = static_cast<LPWSTR>(CoTaskMemAlloc((cch + 1) * sizeof(WCHAR)));
        if (!pszCopy)
            return nullptr;
        if (cch)
            std::memcpy(pszCopy, pszText, cch * sizeof(WCHAR));
        pszCopy[cch] = 0;
        return pszCopy;
    }

    // Names compare equal when their letters A to Z match in either case and every other
    // character matches exactly.
    bool SameName(const WCHAR* a, const WCHAR* b)
    {
        auto fold = [](WCHAR c) { return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - u'a' + u'A') : c; };
        for (;; ++a, ++b)
        {
            if (fold(*a) != fold(*b))
                return false;
            if (!*a)
                return true;
        }
    }

    // "%A, %d %b %Y, %H:%M:%S " in English, as the C runtime's default locale writes it.
    void FormatDate(const SYSTEMTIME& st, WCHAR* pszDate, int cchDate)
    {
        // The fields index the name tables; a value outside them gives an empty date instead of a
        // read beyond the arrays.
        if (st.wDayOfWeek > 6 || st.wMonth < 1 || st.wMonth > 12)
        {
            pszDate[0] = 0;
            return;
        }
        _snwprintf(pszDate, cchDate, u"%hs, %02d %hs %d, %02d:%02d:%02d ", kDayNames[st.wDayOfWeek], st.wDay,
                   kMonthNames[st.wMonth - 1], st.wYear, st.wHour, st.wMinute, st.wSecond);
        pszDate[cchDate - 1] = 0;
    }
}

// The new object's first reference keeps it alive through Init and QueryInterface. Releasing it at
// the end leaves the caller's reference on success and destroys the object on failure, so no
// separate cleanup is needed. Under aggregation only IUnknown may be asked for, because the outer
// object controls the lifetime through it.
HRESULT JovLog::Create(IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown))
        return CLASS_E_NOAGGREGATION;
    JovLog* pLog = new (std::nothrow) JovLog(pUnkOuter);
    if (!pLog)
        return E_OUTOFMEMORY;
    HRESULT hr = pLog->Init();
    if (SUCCEEDED(hr))
        hr = pLog->m_inner.QueryInterface(riid, ppv);
    pLog->m_inner.Release();  // the creation reference; *ppv holds the caller's
    return hr;
}

JovLog::JovLog(IUnknown* pUnkOuter)
    : m_cRef(1),
      m_pUnkOuter(pUnkOuter ? pUnkOuter : &m_inner),
      m_inner(this),
      m_pMarshaler(nullptr),
      m_nFreeHead(1),
      m_nState(stateStopped),
      m_nOptions(0),
      m_dwFileFlags(0),
      m_dwOpenMode(0),
      m_hFile(kNotOpen),
      m_pszFileName(nullptr),
      m_pPage(nullptr),
      m_cbPage(0),
      m_pConversion(nullptr),
      m_cbFileAtOpen(0),
      m_cbPageUsed(0),
      m_bPageReopened(false)
{
    InitializeCriticalSection(&m_cs);
    // Channel 0 is set apart for the name "*" and stays out of the free list. The others are
    // chained in rising order from m_nFreeHead = 1 to the last slot, whose -1 marks the end.
    for (int i = 0; i < kChannelCount; ++i)
    {
        m_channels[i].pszName = nullptr;
        m_channels[i].nLevel = 0;
        m_channels[i].bActive = 0;
        m_channels[i].nNextFree = (i >= 1 && i < kChannelCount - 1) ? i + 1 : -1;
    }
    for (auto& counter : m_counters)
        counter = 0;
}

// Holds the parts of construction that can fail. The marshaler gets the controlling unknown as its
// outer, so that it shares the object's identity.
HRESULT JovLog::Init()
{
    m_pConversion = new (std::nothrow) char[kConversionBufferSize];
    if (!m_pConversion)
        return E_OUTOFMEMORY;
    return CoCreateFreeThreadedMarshaler(m_pUnkOuter, &m_pMarshaler);
}

// Stop comes first because it may still write the summary, which needs the page, the conversion
// buffer and the lock. Close then covers a file that was opened but never started.
JovLog::~JovLog()
{
    Stop();
    Close();
    RemoveAllChannels();
    CoTaskMemFree(m_pszFileName);
    if (m_pPage)
        VirtualFree(m_pPage, 0, MEM_RELEASE);
    delete[] m_pConversion;
    if (m_pMarshaler)
        m_pMarshaler->Release();
    DeleteCriticalSection(&m_cs);
}

// An outer object holds this identity, whose count is the log's own, while the IJovLog pointer
// forwards to the controlling unknown. Without an outer object that unknown is m_inner, and both
// routes end here.
HRESULT JovLog::InnerUnknown::QueryInterface(REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    if (IsEqualIID(riid, IID_IUnknown))
        *ppvObject = static_cast<IUnknown*>(this);
    else if (IsEqualIID(riid, IID_IJovLog))
        *ppvObject = static_cast<IJovLog*>(m_pOwner);
    else if (IsEqualIID(riid, IID_IMarshal) && m_pOwner->m_pMarshaler)
        return m_pOwner->m_pMarshaler->QueryInterface(riid, ppvObject);
    else
        return E_NOINTERFACE;
    static_cast<IUnknown*>(*ppvObject)->AddRef();
    return S_OK;
}

ULONG JovLog::InnerUnknown::AddRef()
{
    return ++m_pOwner->m_cRef;
}

ULONG JovLog::InnerUnknown::Release()
{
    ULONG cRef = --m_pOwner->m_cRef;
    if (cRef == 0)
    {
        m_pOwner->m_cRef = 1;  // guard against re-entry while tearing down
        delete m_pOwner;
    }
    return cRef;
}

HRESULT JovLog::QueryInterface(REFIID riid, void** ppvObject)
{
    return m_pUnkOuter->QueryInterface(riid, ppvObject);
}

ULONG JovLog::AddRef()
{
    return m_pUnkOuter->AddRef();
}

ULONG JovLog::Release()
{
    return m_pUnkOuter->Release();
}

bool JovLog::IsOpenLocked() const
{
    return m_hFile != kNotOpen;
}

HRESULT JovLog::GetFileName(LPWSTR* ppwszName)
{
    if (!ppwszName)
        return E_POINTER;
    EnterCriticalSection(&m_cs);
    *ppwszName = CopyString(m_pszFileName);
    LeaveCriticalSection(&m_cs);
    return *ppwszName ? S_OK : E_OUTOFMEMORY;
}

HRESULT JovLog::IsOpen()
{
    EnterCriticalSection(&m_cs);
    bool bOpen = IsOpenLocked();
    LeaveCriticalSection(&m_cs);
    return bOpen ? S_OK : S_FALSE;
}

// Returns S_FALSE for a file that was already there; the attributes are read first because after
// CreateFile the file exists in either case. The share mode lets others only read, so a second
// OpenFile fails until the first handle is closed. Open, ReopenFile and CloseLocked therefore
// close before they open.
HRESULT JovLog::OpenFile(DWORD dwFlags, HANDLE* phFile)
{
    DWORD dwExisted = GetFileAttributes(m_pszFileName);
    HANDLE hFile = CreateFile(m_pszFileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | dwFlags, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return E_FAIL;
    *phFile = hFile;
    return dwExisted != INVALID_FILE_ATTRIBUTES ? S_FALSE : S_OK;
}

// Gives the last write in local time, so that Open renames app.log to app-MMDDYYYY-HHMMSS.log.
void JovLog::FormatBackupStamp(const FILETIME& lastWrite, WCHAR* pszStamp, int cchStamp)
{
    FILETIME local{};
    SYSTEMTIME st{};
    FileTimeToLocalFileTime(&lastWrite, &local);
    FileTimeToSystemTime(&local, &st);
    _snwprintf(pszStamp, cchStamp, u"%02d%02d%d-%02d%02d%02d", st.wMonth, st.wDay, st.wYear, st.wHour, st.wMinute,
               st.wSecond);
    pszStamp[cchStamp - 1] = 0;
}

// Returns S_OK for a new file, and S_FALSE when an old one is continued or a log is already open.
// A null name selects the debugger output and touches neither file nor registry. The old file is
// deleted or renamed before its existence and length are taken, so that both describe the file
// that will really be continued.
HRESULT JovLog::Open(LPWSTR pwszName, int nOptions)
{
    if (IsOpen() == S_OK)
        return S_FALSE;
    EnterCriticalSection(&m_cs);
    CoTaskMemFree(m_pszFileName);
    m_pszFileName = nullptr;

    if (!pwszName)
    {
        m_hFile = kDebugger;
        LeaveCriticalSection(&m_cs);
        return S_OK;
    }

    m_pszFileName = CopyString(pwszName);
    if (!m_pszFileName)
    {
        LeaveCriticalSection(&m_cs);
        return E_OUTOFMEMORY;
    }

    HKEY hKey = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kLoggingKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr) ==
        ERROR_SUCCESS)
    {
        DWORD dwMode = 0;
        DWORD cb = sizeof(dwMode);
        if (RegQueryValueEx(hKey, u"LogFileOpenMode", nullptr, nullptr, reinterpret_cast<BYTE*>(&dwMode), &cb) ==
                ERROR_SUCCESS &&
            cb == sizeof(dwMode))
            m_dwOpenMode = dwMode;
    }

    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    bool bExists = GetFileAttributesEx(m_pszFileName, GetFileExInfoStandard, &attributes) != FALSE;
    // Mode 1 deletes the old log, mode 2 sets it aside under its last write time, and any other
    // value continues it. If the deletion or move fails, the old file is still there and is
    // continued too.
    if (m_dwOpenMode == 1)
    {
        DeleteFile(m_pszFileName);
    }
    else if (m_dwOpenMode == 2 && bExists)
    {
        WCHAR szDrive[_MAX_DRIVE], szDir[_MAX_DIR], szName[_MAX_FNAME], szExt[_MAX_EXT], szStamp[32];
        _wsplitpath(m_pszFileName, szDrive, szDir, szName, szExt);
        FormatBackupStamp(attributes.ftLastWriteTime, szStamp, 32);
        WCHAR szBackup[MAX_PATH * 2];
        _snwprintf(szBackup, MAX_PATH * 2, u"%s%s%s-%s%s", szDrive, szDir, szName, szStamp, szExt);
        szBackup[MAX_PATH * 2 - 1] = 0;
        if (GetFileAttributes(szBackup) == INVALID_FILE_ATTRIBUTES)  // never replace an older backup
            MoveFile(m_pszFileName, szBackup);
    }

    m_nOptions = nOptions;
    if (!(nOptions & JOVLOG_OPTION_DIRECT))
    {
        // Unbuffered files take only transfers whose size, file offset and memory address are
        // multiples of the sector size. A page from VirtualAlloc, written whole at page offsets,
        // meets all three.
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        m_dwFileFlags = FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING;
        if (!m_pPage || m_cbPage != info.dwPageSize)
        {
            if (m_pPage)
                VirtualFree(m_pPage, 0, MEM_RELEASE);
            m_cbPage = info.dwPageSize;
            m_pPage = static_cast<BYTE*>(VirtualAlloc(nullptr, m_cbPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        }
        if (!m_pPage)
        {
            m_cbPage = 0;
            if (hKey)
                RegCloseKey(hKey);
            LeaveCriticalSection(&m_cs);
            return E_OUTOFMEMORY;
        }
        std::memset(m_pPage, 0, m_cbPage);
    }
    else
    {
        // m_cbPage doubles as the mode flag: 0 means direct writes, and WriteText and CloseLocked
        // choose their path by it.
        m_dwFileFlags = 0;
        if (m_pPage)
            VirtualFree(m_pPage, 0, MEM_RELEASE);
        m_pPage = nullptr;
        m_cbPage = 0;
    }
    m_cbPageUsed = 0;
    m_bPageReopened = false;

    // Whether the file is new is decided before the length probe, which creates it.
    bool bExistedBefore = GetFileAttributes(m_pszFileName) != INVALID_FILE_ATTRIBUTES;
    HANDLE hProbe = nullptr;
    m_cbFileAtOpen = 0;
    if (SUCCEEDED(OpenFile(0, &hProbe)))
    {
        DWORD dwEnd = SetFilePointer(hProbe, 0, nullptr, FILE_END);
        m_cbFileAtOpen = dwEnd == INVALID_SET_FILE_POINTER ? 0 : dwEnd;
        CloseHandle(hProbe);
    }

    HANDLE hFile = nullptr;
    HRESULT hr = OpenFile(m_dwFileFlags, &hFile);
    if (SUCCEEDED(hr))
    {
        // LoadLastPage reads through m_hFile, so the handle is stored first and taken back if the
        // page cannot be loaded.
        m_hFile = hFile;
        hr = bExistedBefore ? S_FALSE : S_OK;
        if (hr == S_FALSE)
        {
            if (m_cbPage)
            {
                if (FAILED(LoadLastPage()))
                {
                    CloseHandle(m_hFile);
                    m_hFile = kNotOpen;
                    hr = E_FAIL;
                }
            }
            else
            {
                // Direct mode continues after the old text instead of overwriting it.
                SetFilePointer(m_hFile, 0, nullptr, FILE_END);
            }
        }
    }
    if (hKey)
        RegCloseKey(hKey);
    LeaveCriticalSection(&m_cs);
    return hr;
}

// Brings the last page back into memory so that new text continues it. With pages of 4096, a file
// of 5000 bytes gives offset 4096 and 904 bytes to read, and the pointer returns to 4096 so that
// the grown page overwrites the old one. A file of 8192 bytes also gives 4096, as its last page
// may have a zero tail to fill; if that page is full of text, writing goes on at 8192 with an
// empty page.
HRESULT JovLog::LoadLastPage()
{
    std::memset(m_pPage, 0, m_cbPage);
    m_cbPageUsed = 0;
    DWORD dwLength = m_cbFileAtOpen;
    DWORD dwOffset = (dwLength / m_cbPage) * m_cbPage;
    if (dwLength != 0 && dwLength % m_cbPage == 0)
        dwOffset -= m_cbPage;
    if (SetFilePointer(m_hFile, static_cast<LONG>(dwOffset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return E_FAIL;
    DWORD cbRead = 0;
    if (!ReadFile(m_hFile, m_pPage, m_cbPage, &cbRead, nullptr))
        return E_FAIL;
    if (cbRead < m_cbPage)
        m_cbPageUsed = static_cast<DWORD>(strnlen(reinterpret_cast<const char*>(m_pPage), cbRead));
    else
        m_cbPageUsed = m_pPage[m_cbPage - 1] == 0 ? m_cbPage - 1 : m_cbPage;
    // A zero byte inside the page ends the text: what follows it is the old zero tail.
    m_cbPageUsed = static_cast<DWORD>(strnlen(reinterpret_cast<const char*>(m_pPage), m_cbPageUsed));
    if (m_cbPageUsed == m_cbPage)
    {
        std::memset(m_pPage, 0, m_cbPage);
        m_cbPageUsed = 0;
        SetFilePointer(m_hFile, static_cast<LONG>(dwOffset + m_cbPage), nullptr, FILE_BEGIN);
    }
    else
    {
        SetFilePointer(m_hFile, static_cast<LONG>(dwOffset), nullptr, FILE_BEGIN);
    }
    return S_OK;
}

// The new handle's pointer is at the start of the file, so a caller must seek before it writes
// again. If the file cannot be opened again, the log counts as closed and IsChannelActive refuses
// later text.
HRESULT JovLog::ReopenFile()
{
    // m_hFile never shows the not-open mark in between: writers on other threads test it
    // without the lock and would drop their text.
    CloseHandle(m_hFile);
    HANDLE hFile = nullptr;
    if (FAILED(OpenFile(m_dwFileFlags, &hFile)))
    {
        m_hFile = kNotOpen;
        return E_FAIL;
    }
    m_hFile = hFile;
    return S_OK;
}

// Copies text into the page and writes the page whenever it is full. With 96 bytes free, 200 bytes
// are split: 96 complete the page, and 104 start the next one and wait for WritePartialPage.
HRESULT JovLog::WriteBuffered(const BYTE* pBytes, DWORD cb)
{
    while (cb > 0)
    {
        DWORD cbCopy = m_cbPage - m_cbPageUsed;
        if (cbCopy > cb)
            cbCopy = cb;
        std::memcpy(m_pPage + m_cbPageUsed, pBytes, cbCopy);
        m_cbPageUsed += cbCopy;
        pBytes += cbCopy;
        cb -= cbCopy;
        if (m_cbPageUsed < m_cbPage)
            break;

        DWORD cbWritten = 0;
        if (!WriteFile(m_hFile, m_pPage, m_cbPage, &cbWritten, nullptr) || cbWritten != m_cbPage)
            return E_FAIL;
        // If WritePartialPage has already reopened the file for this page, the pointer stands
        // right after the page just written. Otherwise the file is reopened here, which resets the
        // pointer, and it has to go to the end for the next page.
        if (!m_bPageReopened)
        {
            if (FAILED(ReopenFile()))
                return E_FAIL;
            if (SetFilePointer(m_hFile, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER)
                return E_FAIL;
        }
        std::memset(m_pPage, 0, m_cbPage);
        m_cbPageUsed = 0;
        m_bPageReopened = false;
    }
    return S_OK;
}

// Writes the unfinished page with its zero tail and puts the pointer back to the page's start, so
// that the next write of the same page replaces it. Text thus reaches the file with each WriteText
// call instead of waiting for a full page, and CloseLocked later cuts the tail.
HRESULT JovLog::WritePartialPage()
{
    if (m_cbPageUsed == 0 || m_cbPageUsed >= m_cbPage)
        return S_OK;
    LONG lHigh = 0;
    DWORD dwPosition = SetFilePointer(m_hFile, 0, &lHigh, FILE_CURRENT);
    if (dwPosition == INVALID_SET_FILE_POINTER)
        return E_FAIL;
    DWORD cbWritten = 0;
    if (!WriteFile(m_hFile, m_pPage, m_cbPage, &cbWritten, nullptr) || cbWritten != m_cbPage)
    {
        // The pointer must stand at the page's start even after a failed write, or the next
        // attempt would put the page at the wrong offset.
        SetFilePointer(m_hFile, static_cast<LONG>(dwPosition), &lHigh, FILE_BEGIN);
        return E_FAIL;
    }
    if (!m_bPageReopened)
    {
        if (FAILED(ReopenFile()))
            return E_FAIL;
        // Further writes of this page skip the reopening; WriteBuffered clears the flag when it
        // begins a new page.
        m_bPageReopened = true;
    }
    if (SetFilePointer(m_hFile, static_cast<LONG>(dwPosition), &lHigh, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return E_FAIL;
    return S_OK;
}

// Sends the text to the debugger, the page or the file. Text beyond kConversionBufferSize - 1
// characters is cut. The conversion buffer is shared by all calls, so the caller must hold m_cs.
HRESULT JovLog::WriteText(const WCHAR* pszText)
{
    if (!m_pConversion)
        return E_OUTOFMEMORY;
    // One byte per character; characters the 8-bit form cannot hold are written as '?'.
    DWORD cb = 0;
    for (; pszText[cb] && cb < kConversionBufferSize - 1; ++cb)
        m_pConversion[cb] = pszText[cb] <= 0xFF ? static_cast<char>(pszText[cb]) : '?';
    m_pConversion[cb] = 0;

    if (m_hFile == kDebugger)
    {
        OutputDebugStringA(m_pConversion);
        return S_OK;
    }
    if (m_cbPage)
    {
        HRESULT hr = WriteBuffered(reinterpret_cast<const BYTE*>(m_pConversion), cb);
        if (FAILED(hr))
            return hr;
        return WritePartialPage();
    }
    DWORD cbWritten = 0;
    if (!WriteFile(m_hFile, m_pConversion, cb, &cbWritten, nullptr) || cbWritten != cb)
        return E_FAIL;
    return S_OK;
}

// The handle is closed before the cut, which needs a second handle with write access and without
// the unbuffered flags, since the text need not end at a multiple of the sector size. The debugger
// mark is no handle and must not reach CloseHandle.
void JovLog::CloseLocked()
{
    if (m_hFile == kNotOpen || m_hFile == kDebugger)
        return;
    CloseHandle(m_hFile);
    m_hFile = kNotOpen;
    if (m_cbPage)
    {
        // Cut the zero tail of the last page: the file ends right after the last text.
        HANDLE hFile = nullptr;
        if (SUCCEEDED(OpenFile(0, &hFile)))
        {
            LARGE_INTEGER size{};
            if (GetFileSizeEx(hFile, &size))
            {
                LONGLONG llEnd = size.QuadPart;
                // The text ends m_cbPageUsed bytes into the last page. With pages of 4096, a size
                // of 8192 and 100 bytes used, (8191 / 4096) * 4096 + 100 gives 4196. Without the -
                // 1, the size 8192 would count as the start of a third page.
                if (m_cbPageUsed > 0)
                    llEnd = ((llEnd - 1) / m_cbPage) * m_cbPage + m_cbPageUsed;
                LARGE_INTEGER position{};
                position.QuadPart = llEnd;
                if (llEnd < size.QuadPart && SetFilePointerEx(hFile, position, nullptr, FILE_BEGIN))
                    SetEndOfFile(hFile);
            }
            CloseHandle(hFile);
        }
        std::memset(m_pPage, 0, m_cbPage);
        m_cbPageUsed = 0;
        m_bPageReopened = false;
    }
}

HRESULT JovLog::Close()
{
    EnterCriticalSection(&m_cs);
    CloseLocked();
    LeaveCriticalSection(&m_cs);
    return S_OK;
}

// A name that is already active gives its old handle and keeps its level. A null name and "*" both
// mean channel 0; other names take the head of the free list, and -1 there means that it is used
// up. FindChannel enters m_cs again, which a critical section allows its owner.
HRESULT JovLog::AddChannel(LPWSTR pwszChanName, int* phChan)
{
    if (!phChan)
        return E_POINTER;
    EnterCriticalSection(&m_cs);
    HRESULT hr = S_OK;
    int hFound = -1;
    if (FindChannel(pwszChanName, &hFound) == S_OK)
    {
        *phChan = hFound;
        LeaveCriticalSection(&m_cs);
        return S_OK;
    }

    bool bDefault = !pwszChanName || (pwszChanName[0] == u'*' && pwszChanName[1] == 0);
    int hChan = bDefault ? 0 : m_nFreeHead;
    if (hChan < 0)
    {
        hr = E_OUTOFMEMORY;
    }
    else
    {
        LPWSTR pszName = CopyString(bDefault ? u"*" : pwszChanName);
        if (!pszName)
        {
            hr = E_OUTOFMEMORY;
        }
        else
        {
            Channel& channel = m_channels[hChan];
            // The slot leaves the free list only after its name was copied, so a failed copy loses
            // no slot.
            if (!bDefault)
                m_nFreeHead = channel.nNextFree;
            CoTaskMemFree(channel.pszName);
            channel.pszName = pszName;
            // IsChannelActive reads these fields without the lock, so the level of the slot's
            // former user is cleared before the channel is marked active.
            channel.nLevel = 0;
            channel.bActive = 1;
            *phChan = hChan;
        }
    }
    LeaveCriticalSection(&m_cs);
    return hr;
}

// Called with m_cs held and only for an active channel: freeing a slot twice would link it to
// itself. The slot goes to the front of the free list, so the next new channel gets the number
// freed last.
void JovLog::FreeChannel(int hChan)
{
    Channel& channel = m_channels[hChan];
    channel.bActive = 0;
    CoTaskMemFree(channel.pszName);
    channel.pszName = nullptr;
    if (hChan != 0)
    {
        channel.nNextFree = m_nFreeHead;
        m_nFreeHead = hChan;
    }
}

HRESULT JovLog::RemoveChannel(int hChan)
{
    if (hChan < 0 || hChan >= kChannelCount)
        return E_INVALIDARG;
    EnterCriticalSection(&m_cs);
    HRESULT hr = S_FALSE;
    if (m_channels[hChan].bActive)
    {
        FreeChannel(hChan);
        hr = S_OK;
    }
    LeaveCriticalSection(&m_cs);
    return hr;
}

HRESULT JovLog::RemoveAllChannels()
{
    EnterCriticalSection(&m_cs);
    for (int hChan = 0; hChan < kChannelCount; ++hChan)
    {
        if (m_channels[hChan].bActive)
            FreeChannel(hChan);
    }
    LeaveCriticalSection(&m_cs);
    return S_OK;
}

// Decides without the lock whether text passes. Channel 0 passes at any level, which lets the
// header and summary through. For the others, an active channel 0 overrides their own settings:
// with channel 0 at level 1 and channel 3 at level 2, text of level 2 on channel 3 is refused and
// text of level 1 passes, even if channel 3 is inactive.
HRESULT JovLog::IsChannelActive(int hChan, int nLevel)
{
    if (m_nState.load() != stateRunning || m_hFile == kNotOpen)
        return S_FALSE;
    if (hChan == 0)
        return S_OK;
    if (hChan < 0 || hChan >= kChannelCount)
        return E_INVALIDARG;
    if (m_channels[0].bActive)
        return (m_channels[0].nLevel & nLevel) ? S_OK : S_FALSE;
    if (!m_channels[hChan].bActive)
        return S_FALSE;
    return (m_channels[hChan].nLevel & nLevel) ? S_OK : S_FALSE;
}

HRESULT JovLog::SetLoggingLevel(int hChan, int nLevel)
{
    if (hChan < 0 || hChan >= kChannelCount)
        return E_INVALIDARG;
    if (!m_channels[hChan].bActive)
        return E_FAIL;
    m_channels[hChan].nLevel = nLevel;
    return S_OK;
}

HRESULT JovLog::GetLoggingLevel(int hChan, int* pnLevel)
{
    if (!pnLevel)
        return E_POINTER;
    if (hChan < 0 || hChan >= kChannelCount)
        return E_INVALIDARG;
    if (!m_channels[hChan].bActive)
        return E_FAIL;
    *pnLevel = m_channels[hChan].nLevel;
    return S_OK;
}

HRESULT JovLog::GetChannelName(int hChan, LPWSTR* ppwszName)
{
    if (!ppwszName)
        return E_POINTER;
    *ppwszName = nullptr;
    if (hChan < 0 || hChan >= kChannelCount)
        return E_INVALIDARG;
    // The name is copied under the lock because FreeChannel may release it on another thread.
    EnterCriticalSection(&m_cs);
    HRESULT hr = E_FAIL;
    if (m_channels[hChan].bActive)
    {
        *ppwszName = CopyString(m_channels[hChan].pszName);
        hr = *ppwszName ? S_OK : E_OUTOFMEMORY;
    }
    LeaveCriticalSection(&m_cs);
    return hr;
}

// Runs with the state already set to running, or IsChannelActive would refuse the text. A file
// gets a rule of 73 dashes and its name; the debugger output gets the date alone.
void JovLog::WriteHeader()
{
    WCHAR szDate[96];
    SYSTEMTIME st{};
    GetLocalTime(&st);
    FormatDate(st, szDate, 96);

    WCHAR szText[kMaxHeaderText + 1];
    if (m_pszFileName)
    {
        WCHAR szSeparator[76];
        for (int i = 0; i < 73; ++i)
            szSeparator[i] = u'-';
        szSeparator[73] = u'\r';
        szSeparator[74] = u'\n';
        szSeparator[75] = 0;
        _snwprintf(szText, kMaxHeaderText + 1, u"%sLogFile: %s %s\r\n", szSeparator, m_pszFileName, szDate);
    }
    else
    {
        _snwprintf(szText, kMaxHeaderText + 1, u"%s\r\n", szDate);
    }
    szText[kMaxHeaderText] = 0;
    OutputTextLocked(0, JOVLOG_LEVEL_HEADER, szText);
}

// Must run before Stop closes the file and leaves the running state, since its lines pass the same
// check as other text.
void JovLog::WriteSummary()
{
    OutputTextLocked(0, JOVLOG_LEVEL_HEADER, const_cast<LPWSTR>(u"Closing log file\r\n"));
    WCHAR szText[128];
    SYSTEMTIME st{};
    GetLocalTime(&st);
    WCHAR szDate[96];
    FormatDate(st, szDate, 96);
    _snwprintf(szText, 128, u"%s\r\n", szDate);
    OutputTextLocked(0, JOVLOG_LEVEL_HEADER, szText);

    static const WCHAR* const kFormats[] = {u"%d errors logged\r\n", u"%d warnings logged\r\n",
                                            u"%d traces logged\r\n", u"%d FIXME's logged\r\n"};
    for (int i = 0; i < 4; ++i)
    {
        LONG nCount = m_counters[i];
        if (nCount)
        {
            _snwprintf(szText, 128, kFormats[i], nCount);
            OutputTextLocked(0, JOVLOG_LEVEL_HEADER, szText);
        }
    }
}

// Resuming from a pause keeps the counters and writes no second header. The state is set before
// WriteHeader, which needs it to be running.
HRESULT JovLog::Start()
{
    EnterCriticalSection(&m_cs);
    LONG nState = m_nState;
    if (nState != stateRunning)
    {
        m_nState = stateRunning;
        if (nState == stateStopped)
        {
            for (auto& counter : m_counters)
                counter = 0;
            if (m_nOptions & JOVLOG_OPTION_HEADER)
                WriteHeader();
        }
    }
    LeaveCriticalSection(&m_cs);
    return S_OK;
}

// From the paused state the file is closed without a summary. The counters stay readable until the
// next start resets them.
HRESULT JovLog::Stop()
{
    EnterCriticalSection(&m_cs);
    LONG nState = m_nState;
    if (nState != stateStopped)
    {
        if (nState == stateRunning && (m_nOptions & JOVLOG_OPTION_SUMMARY))
            WriteSummary();
        CloseLocked();
        m_nState = stateStopped;
    }
    LeaveCriticalSection(&m_cs);
    return S_OK;
}

HRESULT JovLog::Pause()
{
    EnterCriticalSection(&m_cs);
    m_nState = statePaused;
    LeaveCriticalSection(&m_cs);
    return S_OK;
}

// Adds the item to each counter whose bit its level has, so level 3 counts as an error and a
// warning. Header and summary lines are not counted; other text counts even if its write fails.
HRESULT JovLog::OutputTextLocked(int hChan, int nLogLevel, const WCHAR* pszText)
{
    if (IsChannelActive(hChan, nLogLevel) != S_OK || !pszText)
        return S_FALSE;
    HRESULT hr = WriteText(pszText);
    if (nLogLevel != JOVLOG_LEVEL_HEADER)
    {
        for (int i = 0; i < 4; ++i)
        {
            if (nLogLevel & (1 << i))
                ++m_counters[i];
        }
    }
    return hr;
}

// The first check spares refused text the wait for the lock. OutputTextLocked checks again,
// because the log may be stopped before the lock is taken.
HRESULT JovLog::OutputText(int hChan, int nLogLevel, LPWSTR pwszText)
{
    if (IsChannelActive(hChan, nLogLevel) != S_OK || !pwszText)
        return S_FALSE;
    EnterCriticalSection(&m_cs);
    HRESULT hr = OutputTextLocked(hChan, nLogLevel, pwszText);
    LeaveCriticalSection(&m_cs);
    return hr;
}

// Holds the lock across the dump so that no other thread's text falls between its bytes; the inner
// OutputText calls enter it again. With 20 bytes and 16 per line, the prefix comes before bytes 0
// and 16 and a line break follows bytes 15 and 19. With 0 or less per line, the whole dump is one
// line.
HRESULT JovLog::OutputHexDump(int hChan, int nLogLevel, BYTE* pBuffer, UINT size, int nCharsPerLine,
                              LPWSTR pcszLinePrefix)
{
    if (IsChannelActive(hChan, nLogLevel) != S_OK || !pBuffer)
        return S_FALSE;
    if (nCharsPerLine > 127)
        nCharsPerLine = 127;
    WCHAR szLineEnd[] = u"\r\n";
    EnterCriticalSection(&m_cs);
    bool bLineOpen = false;
    for (UINT i = 0; i < size; ++i)
    {
        bool bLineStart = nCharsPerLine > 0 ? (i % static_cast<UINT>(nCharsPerLine)) == 0 : i == 0;
        if (pcszLinePrefix && bLineStart)
            OutputText(hChan, nLogLevel, pcszLinePrefix);
        WCHAR szByte[4];
        _snwprintf(szByte, 4, u"%.2X ", pBuffer[i]);
        OutputText(hChan, nLogLevel, szByte);
        bLineOpen = true;
        if (nCharsPerLine > 0 && (i + 1) % static_cast<UINT>(nCharsPerLine) == 0)
        {
            OutputText(hChan, nLogLevel, szLineEnd);
            bLineOpen = false;
        }
    }
    if (bLineOpen)
        OutputText(hChan, nLogLevel, szLineEnd);
    LeaveCriticalSection(&m_cs);
    return S_OK;
}

// Leaves *phChan alone when it returns S_FALSE. A null name means channel 0, and "*" finds it by
// its stored name.
HRESULT JovLog::FindChannel(LPWSTR pwszChanName, int* phChan)
{
    if (!phChan)
        return E_POINTER;
    EnterCriticalSection(&m_cs);
    HRESULT hr = S_FALSE;
    if (!pwszChanName)
    {
        if (m_channels[0].bActive)
        {
            *phChan = 0;
            hr = S_OK;
        }
    }
    else
    {
        for (int hChan = 0; hChan < kChannelCount; ++hChan)
        {
            const Channel& channel = m_channels[hChan];
            if (channel.bActive && channel.pszName && SameName(channel.pszName, pwszChanName))
            {
                *phChan = hChan;
                hr = S_OK;
                break;
            }
        }
    }
    LeaveCriticalSection(&m_cs);
    return hr;
}

// The key is named after the file without folder and extension, so app.log in two folders shares
// one set of settings. Missing keys are created, so a first load finds an empty key. The caller
// holds m_cs and closes the key.
HRESULT JovLog::OpenSettingsKey(HKEY* phKey)
{
    *phKey = nullptr;
    if (!m_pszFileName)
        return E_FAIL;  // the debugger output has no settings
    WCHAR szName[_MAX_FNAME];
    _wsplitpath(m_pszFileName, nullptr, nullptr, szName, nullptr);
    HKEY hLogging = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kLoggingKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hLogging, nullptr) !=
        ERROR_SUCCESS)
        return E_FAIL;
    LSTATUS status = RegCreateKeyEx(hLogging, szName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, phKey, nullptr);
    RegCloseKey(hLogging);
    return status == ERROR_SUCCESS ? S_OK : E_FAIL;
}

// A value that is missing or has another size leaves the present option or level as it is.
// Channels are merged by name: AddChannel returns an existing one, whose level is then replaced. A
// failure part way keeps what was loaded up to then.
HRESULT JovLog::LoadSettings()
{
    EnterCriticalSection(&m_cs);
    HKEY hKey = nullptr;
    HRESULT hr = OpenSettingsKey(&hKey);
    if (SUCCEEDED(hr))
    {
        DWORD dwOptions = 0;
        DWORD cb = sizeof(dwOptions);
        if (RegQueryValueEx(hKey, u"LoggingOptionsFlags", nullptr, nullptr, reinterpret_cast<BYTE*>(&dwOptions),
                            &cb) == ERROR_SUCCESS &&
            cb == sizeof(dwOptions))
            m_nOptions = static_cast<int>(dwOptions);

        for (DWORD dwIndex = 0;; ++dwIndex)
        {
            WCHAR szName[64 + 1];
            DWORD cchName = 64;
            if (RegEnumKeyEx(hKey, dwIndex, szName, &cchName, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            szName[kMaxChannelKeyName] = 0;
            HKEY hChannelKey = nullptr;
            if (RegOpenKeyEx(hKey, szName, 0, KEY_ALL_ACCESS, &hChannelKey) != ERROR_SUCCESS)
            {
                hr = E_FAIL;
                break;
            }
            int hChan = -1;
            if (FAILED(AddChannel(szName, &hChan)))
            {
                RegCloseKey(hChannelKey);
                hr = E_FAIL;
                break;
            }
            DWORD dwLevel = 0;
            cb = sizeof(dwLevel);
            if (RegQueryValueEx(hChannelKey, u"LoggingLevelFlags", nullptr, nullptr,
                                reinterpret_cast<BYTE*>(&dwLevel), &cb) == ERROR_SUCCESS &&
                cb == sizeof(dwLevel))
                SetLoggingLevel(hChan, static_cast<int>(dwLevel));
            RegCloseKey(hChannelKey);
        }
        RegCloseKey(hKey);
    }
    LeaveCriticalSection(&m_cs);
    return hr;
}

// The result tells only whether the log's own key was opened; a channel whose key cannot be
// created is skipped.
HRESULT JovLog::SaveSettings()
{
    EnterCriticalSection(&m_cs);
    HKEY hKey = nullptr;
    HRESULT hr = OpenSettingsKey(&hKey);
    if (SUCCEEDED(hr))
    {
        DWORD dwOptions = static_cast<DWORD>(m_nOptions);
        RegSetValueEx(hKey, u"LoggingOptionsFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwOptions),
                      sizeof(dwOptions));
        for (int hChan = 0; hChan < kChannelCount; ++hChan)
        {
            const Channel& channel = m_channels[hChan];
            if (!channel.bActive || !channel.pszName)
                continue;
            WCHAR szName[kMaxChannelKeyName + 1];
            // wcsncpy adds no terminator when the name has 63 characters or more, so it is set by
            // hand. The cut matches the length that LoadSettings keeps.
            wcsncpy(szName, channel.pszName, kMaxChannelKeyName);
            szName[kMaxChannelKeyName] = 0;
            HKEY hChannelKey = nullptr;
            if (RegCreateKeyEx(hKey, szName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hChannelKey, nullptr) !=
                ERROR_SUCCESS)
                continue;
            DWORD dwLevel = static_cast<DWORD>(channel.nLevel.load());
            RegSetValueEx(hChannelKey, u"LoggingLevelFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwLevel),
                          sizeof(dwLevel));
            RegCloseKey(hChannelKey);
        }
        RegCloseKey(hKey);
    }
    LeaveCriticalSection(&m_cs);
    return hr;
}

// Level 3 gives errors plus warnings, so an item logged with both bits counts twice. Bits above
// the fourth add nothing.
HRESULT JovLog::GetLoggedItemCount(int nLogLevel, int* pnCount)
{
    if (!pnCount)
        return E_POINTER;
    int nCount = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (nLogLevel & (1 << i))
            nCount += m_counters[i];
    }
    *pnCount = nCount;
    return S_OK;
}
