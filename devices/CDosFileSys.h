#pragma once

#include "CString.h"
#include "IFileSys.h"

// CDosFileSys: IFileSys over the platform's file calls. The program has one, made on first use
// (GetFileSys) and destroyed at exit; making it fixes the page size and alignment of all
// unbuffered audio I/O, destroying it frees the disk buffer cache.
// Ownership: IUnknown is delegated to the owner given at construction; without one (the
// program's instance) the object is never reference counted.
// Threads: [ui] [engine] may block; the current folder is changed by the UI thread only.
class CDosFileSys : public IFileSys
{
public:
    explicit CDosFileSys(IUnknown* pOwner = nullptr);
    virtual ~CDosFileSys();
    CDosFileSys(const CDosFileSys&) = delete;
    CDosFileSys& operator=(const CDosFileSys&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetFreeSpace(LPCWSTR pszPath, ULONGLONG* pullTotal, ULONGLONG* pullFree) override;
    HRESULT GetAudioFolder(LPWSTR pszBuffer, int cch) override;
    HRESULT SetFolder(LPCWSTR pszPath) override;
    HRESULT GetFolder(LPWSTR pszBuffer, int cch) override;
    HRESULT EnumFiles(CAudEnumFiles** ppEnum) override;
    HRESULT ReleaseEnum(CAudEnumFiles* pEnum) override;
    int GetMaxPath() override;
    int GetMaxName() override;
    HRESULT Remove(LPCWSTR pszPath) override;
    HRESULT Rename(LPCWSTR pszOld, LPCWSTR pszNew) override;
    HRESULT GetFullPath(LPCWSTR pszName, LPWSTR pszBuffer, int cch) override;
    HRESULT SplitPath(LPCWSTR pszPath, LPWSTR pszFolder, int cchFolder, LPWSTR pszName, int cchName) override;
    BOOL Exists(LPCWSTR pszPath) override;
    HRESULT OpenFile(LPCWSTR pszPath, int nMode, int nFrameBytes, LONG lCount, IFile** ppFile) override;

    // The volume root the free-space query measures for a path: "\\server\share\" for a
    // network path, else its first three characters ("D:\"); the audio folder's for none.
    static CString VolumeRootOf(LPCWSTR pszPath);

private:
    IUnknown* m_pOwner;  // borrowed
    WCHAR m_szFolder[MAX_PATH] = {};
};

// [any] never blocks after the first call. The program's file system.
IFileSys* GetFileSys();

// Plain forwards to the program's file system for callers that want a boolean: 1 when the
// operation succeeds, 0 when it fails; the counts forward the count; FileSysExists forwards
// whether the path exists. [ui] [engine] may block.
BOOL FileSysGetFreeSpace(LPCWSTR pszPath, ULONGLONG* pullTotal, ULONGLONG* pullFree);
BOOL FileSysGetAudioFolder(LPWSTR pszBuffer, int cch);
BOOL FileSysSetFolder(LPCWSTR pszPath);
BOOL FileSysGetFolder(LPWSTR pszBuffer, int cch);
BOOL FileSysEnumFiles(CAudEnumFiles** ppEnum);
BOOL FileSysReleaseEnum(CAudEnumFiles* pEnum);
int FileSysGetMaxPath();
int FileSysGetMaxName();
BOOL FileSysRemove(LPCWSTR pszPath);
BOOL FileSysRename(LPCWSTR pszOld, LPCWSTR pszNew);
BOOL FileSysGetFullPath(LPCWSTR pszName, LPWSTR pszBuffer, int cch);
BOOL FileSysExists(LPCWSTR pszPath);
