#pragma once

// The groove files (".grv"): reading, listing, saving, replacing and deleting named grooves in
// the short format (74-byte records at 192 ticks per quarter) and the extended format (a
// "Quillane Groove" header, then variable records). Plain functions over the groove record
// (CGrooveTemplate) with one process-wide error code, GrvError: a function that fails answers
// 0 or null and leaves the reason there; loading, saving and deleting report it once at their
// end (GrvReportError), listing and probing only clear it.
// Saving and deleting write a temporary file beside the target and replace the target with one
// rename, so a failure leaves the old file whole.
// Threads: [ui] may block (disk, message boxes). No locks.

#include "CGrooveTemplate.h"
#include "CString.h"
#include "Win32.h"

#include <vector>

class CComboBox;
class CGrvFile;

// The extended format's signature and header.
constexpr size_t kGrvSignatureBytes = 16;
constexpr size_t kGrvHeaderBytes = 20;
// A short record's size, its gap bytes and their ticks per quarter.
constexpr size_t kGrvShortRecordBytes = 74;
constexpr LONG kGrvShortMaxEntries = 56;
constexpr LONG kGrvShortTicksPerQuarter = 192;
// The longest description the extended format holds, in bytes.
constexpr LONG kGrvMaxDescriptionBytes = 32767;

// 1 and the file at its first record when it starts with the whole extended header (its version
// in *pnVersion); else 0, version 0 and the file where it was.
int GrvIsExtendedFile(CGrvFile* pFile, LONG* pnVersion);
// The next record as a new groove at nTicksPerQuarter (0: the file's own), or null at the end,
// at a record that ends the file, or on an error (GrvError 1 for a record cut short).
CGrooveTemplate* GrvReadShortRecord(CGrvFile* pFile, LONG nTicksPerQuarter);
CGrooveTemplate* GrvReadExtendedRecord(CGrvFile* pFile, LONG nTicksPerQuarter);
// 1, or 0 when the groove does not fit the format (GrvError unchanged) or a write failed
// (GrvError 2). A short record that would not read back (gaps not adding up to the length, a
// name of blanks) does not fit. The extended writer sets the groove's width flags.
int GrvWriteShortRecord(CGrvFile* pFile, const CGrooveTemplate* pGroove);
int GrvWriteExtendedRecord(CGrvFile* pFile, CGrooveTemplate* pGroove);
int GrvWriteExtendedHeader(CGrvFile* pFile);

// Frees a groove these functions made, for the std::unique_ptr that owns it.
struct GrooveDeleter
{
    void operator()(CGrooveTemplate* p) const { GrvFreeTemplate(p); }
};

// The first groove of that name in the file at nTicksPerQuarter, or null; reports errors.
CGrooveTemplate* GrvLoadGroove(LPCWSTR pszPath, LPCWSTR pszName, LONG nTicksPerQuarter);
// Writes the groove into the file in the extended or the short format, in place of the groove
// of the same name or after the others; reports errors (an empty path is a write error). TRUE
// on success.
BOOL GrvSaveGroove(LPCWSTR pszPath, CGrooveTemplate* pGroove, BOOL bExtended);
// Removes the grooves of that name (the last one takes the file with it); reports errors.
// TRUE on success; FALSE, silently, when the file holds no groove of that name.
BOOL GrvDeleteGroove(LPCWSTR pszPath, LPCWSTR pszName);
// Probes a file: whether it exists, is extended, holds a groove of the name (any groove for a
// null name). Clears GrvError.
void GrvFindGroove(LPCWSTR pszPath, LPCWSTR pszName, BOOL* pbFileExists, BOOL* pbExtended, BOOL* pbFound);

// The names of the file's grooves in order (nothing for a file that cannot be read); clears
// GrvError. The count.
int GrvListGrooves(LPCWSTR pszPath, std::vector<CString>* pNames);
// Fills the combo box with the file's groove names, keeping its text's entry selected (else the
// first); the count.
int GrvFillGrooveList(CComboBox* pCombo, LPCWSTR pszPath);
// The groove files under the groove folder and its subfolders, as paths relative to it, in
// order without regard to case.
int GrvListFiles(std::vector<CString>* pFiles);
// Fills the combo box with the groove files, keeping its text's entry selected (else the
// first); the count.
int GrvFillFileList(CComboBox* pCombo);
// Calls pfnFound(relative path, pContext) for every file matching the wildcard in the base
// folder's subfolder (null: the base folder), and with bRecurse in its subfolders (links to
// folders are not followed). The number found.
typedef void (*GRVSCANPROC)(LPCWSTR pszRelativePath, void* pContext);
int GrvScanFolder(LPCWSTR pszBase, LPCWSTR pszSubfolder, LPCWSTR pszWildcard, GRVSCANPROC pfnFound, void* pContext,
                  BOOL bRecurse);
// The groove folder with a trailing "\", then the file name (optional) with its extension
// forced to ".grv", into a buffer of MAX_PATH characters (empty when it does not fit). pszOut.
LPWSTR GrvMakePath(LPWSTR pszOut, LPCWSTR pszFileName);
// The path's last component with the extension ".grv" in place of its own (appended when it
// has none); an empty path stays empty.
CString GrvForceExtension(LPCWSTR pszPath);
// Whether the groove may be written in the short format; asks when its durations and
// velocities would be lost.
BOOL GrvCheckShortFormat(const CGrooveTemplate* pGroove);
// Shows the message of GrvError (nothing for 0) and resets it; GrvClearError only resets it.
void GrvReportError();
void GrvClearError();
