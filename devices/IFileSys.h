#pragma once

#include "IFile.h"

class CAudEnumFiles;

// IFileSys: how the audio-file code reaches the file system (free space, the audio and current
// folders, listing, removing, renaming, full paths, opening wave files). Paths are Windows
// style (docs/paths.md). Interface id {5A1C3E40-8B2D-4F6E-9C71-3D2B4A6E8F10} (our own).
// Ownership: the program's one instance is never reference counted.
// Threads: [ui] [engine] may block; the current folder is changed only by the UI thread.
struct IFileSys : public IUnknown
{
    // Slot 3. Total and free bytes of the volume holding the path (its drive root, or the
    // share root of a network path; no path: the audio folder's drive). E_INVALIDARG for a
    // null out pointer, E_FAIL when the system cannot say.
    virtual HRESULT GetFreeSpace(LPCWSTR pszPath, ULONGLONG* pullTotal, ULONGLONG* pullFree) = 0;
    // Slot 4. The engine's audio folder, at most cch characters with the terminator.
    virtual HRESULT GetAudioFolder(LPWSTR pszBuffer, int cch) = 0;
    // Slot 5. A folder becomes the current folder (its case kept); E_FAIL when it is none.
    virtual HRESULT SetFolder(LPCWSTR pszPath) = 0;
    // Slot 6. The current folder with a backslash at its end; E_INVALIDARG when folder,
    // backslash and terminator do not fit cch characters.
    virtual HRESULT GetFolder(LPWSTR pszBuffer, int cch) = 0;
    // Slot 7. A new enumerator over the current folder (the caller hands it to ReleaseEnum).
    virtual HRESULT EnumFiles(CAudEnumFiles** ppEnum) = 0;
    // Slot 8. Deletes an enumerator; E_INVALIDARG for null.
    virtual HRESULT ReleaseEnum(CAudEnumFiles* pEnum) = 0;
    // Slots 9 and 10. 260 and 14 (counts, not results).
    virtual int GetMaxPath() = 0;
    virtual int GetMaxName() = 0;
    // Slots 11 and 12. E_FAIL on failure.
    virtual HRESULT Remove(LPCWSTR pszPath) = 0;
    virtual HRESULT Rename(LPCWSTR pszOld, LPCWSTR pszNew) = 0;
    // Slot 13. The full path of a name; E_FAIL when it cannot be made or needs more than cch
    // characters.
    virtual HRESULT GetFullPath(LPCWSTR pszName, LPWSTR pszBuffer, int cch) = 0;
    // Slot 14. Drive and folder, and name and extension, of a path; E_INVALIDARG when a part
    // and its terminator do not fit.
    virtual HRESULT SplitPath(LPCWSTR pszPath, LPWSTR pszFolder, int cchFolder, LPWSTR pszName, int cchName) = 0;
    // Slot 15. Whether a file or folder of that path exists.
    virtual BOOL Exists(LPCWSTR pszPath) = 0;
    // Slot 16. Opens a wave file (modes 0..15, else E_INVALIDARG); on success *ppFile holds a
    // reference for the caller, else the failure of the file's Open.
    virtual HRESULT OpenFile(LPCWSTR pszPath, int nMode, int nFrameBytes, LONG lCount, IFile** ppFile) = 0;

protected:
    ~IFileSys() = default;
};
MORVANE_DEFINE_IID(IFileSys, 0x5A1C3E40, 0x8B2D, 0x4F6E, 0x9C, 0x71, 0x3D, 0x2B, 0x4A, 0x6E, 0x8F, 0x10);
