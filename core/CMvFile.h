#pragma once

#include "CJovPersistObject.h"
#include "PersistClassIds.h"
#include "CString.h"

#include <functional>

class CFile;

class CMidiDoc;

// CMvFile: the root of a project file (class 0x6000, version 0). Its data, written and read
// directly by PersistData after the file's header chunk: the signature "Quillane Morvav2"
// followed by 0x1A (the older "Quillane Mv File" form is read too), the project-type name and
// the program version as texts, then the chunks of the project metrics, the document and the
// transport. SaveToFile and LoadFromFile run the whole file: header, root, the main window's
// layout chunk and the table of contents; a save goes to a temporary file beside the target
// that replaces the target only when everything was written.
// Ownership: a stack object of one save or load; the document is borrowed.
// Threads: [ui].
class CMvFile : public CJovPersistObject
{
public:
    static constexpr WORD kClassId = PersistClassId::MvFile;
    static constexpr ULONG kSignatureSize = 17;

    // [ui] Keeps the path, makes the document the one the root persists, and switches groove
    // clips to the stream form numbered 1.
    CMvFile(CMidiDoc* pDocument, LPCWSTR pszPath);
    ~CMvFile() override = default;

    // [ui] Project-type name (string 16801) and the program's "FileVersion".
    void InitHeaderStrings();

    // [ui] Tag 0 only (JOV_E_UNKNOWNVERSION otherwise); E_UNEXPECTED without a document; a
    // signature that is neither form: E_FAIL. The first failure is returned.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

    // [ui] may block. Saves the project to the path: header, root, the layout object (when
    // given, TOC-indexed) and the table of contents, into a temporary file in the same folder
    // ("~<name>.<4 hex digits>.tmp", whatever form the path has, a drive or not) that is
    // renamed over the path only when all of it was written. The save holds a lock on its
    // temporary file; files of that pattern that no save holds were left by a save that was
    // killed and are removed first. On any failure the temporary file is removed, the file at
    // the path is left as it was, and the error is returned (STG_E_MEDIUMFULL for a full disk).
    HRESULT SaveToFile(IPersistStreamInit* pLayout);
    // [ui] may block. Loads the project from the path: header and table of contents, root,
    // and the layout object when given. The first failure is returned. The caller holds the
    // transport's lock around the load, so the engine never renders a half-loaded project.
    HRESULT LoadFromFile(IPersistStreamInit* pLayout);

    // [ui] may block. The same over a file the caller opened: the project written into it
    // (header, root, layout, table of contents) or read from it. The root's path stays the one
    // it was made with.
    HRESULT SaveToOpenFile(CFile* pFile, IPersistStreamInit* pLayout);
    HRESULT LoadFromOpenFile(CFile* pFile, IPersistStreamInit* pLayout);
    // [ui] may block. The safe save of SaveToFile for any content: fnWrite writes into the
    // temporary file beside pszPath (whose file path names pszPath), which replaces the file at
    // pszPath only when fnWrite and the flush succeeded. The first failure is returned.
    static HRESULT SaveReplacing(LPCWSTR pszPath, const std::function<HRESULT(CFile*)>& fnWrite);
    // [ui] may block. SaveReplacing for content written to a stream: fnWrite writes into a
    // stream over the temporary file that gathers what it is given and writes it in large
    // pieces, and whose first failed write fails the save (STG_E_MEDIUMFULL for a full disk).
    // *pbCreated (when given) tells whether the temporary file was made, which fnWrite is
    // called only after.
    static HRESULT SaveStreamReplacing(LPCWSTR pszPath, const std::function<HRESULT(IStream*)>& fnWrite,
                                       BOOL* pbCreated = nullptr);

    const CString& GetPath() const { return m_strPath; }
    const CString& GetProjectTypeName() const { return m_strProjectType; }
    const CString& GetProgramVersion() const { return m_strProgramVersion; }

    // [any] The document the last root was made for (stays set after the root is gone).
    static CMidiDoc* GetDocument() { return s_pDocument; }

private:
    CString m_strPath;
    CString m_strProjectType;
    CString m_strProgramVersion;

    static CMidiDoc* s_pDocument;
};
