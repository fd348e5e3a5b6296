#pragma once

#include "CString.h"
#include "Win32.h"

#include <vector>

// CAudioDeviceErrors: the error list of a WDM or DirectSound device: entries of an error code
// and its argument (the device name, or the names, for the messages that hold "%s"; the failing
// result for those that hold "[%08lx]"). At most 11 entries: while fewer than 10 are held an
// entry is appended; the append that finds exactly 10 appends code 25 ("Too many errors.")
// instead; further appends are dropped.
// Ownership: a member of its device. Threads: the device's operations, [ui] or [engine].
class CAudioDeviceErrors
{
public:
    static constexpr int kTooManyErrors = 25;

    void Add(int nCode, LPCWSTR pszArgument = nullptr);
    // An entry whose argument is a result code, as "%08lx" text.
    void AddResult(int nCode, HRESULT hr);
    // Copies the codes and arguments out (as two parallel lists) and empties the list.
    HRESULT Take(std::vector<int>* pCodes, std::vector<CString>* pTexts);
    BOOL IsEmpty() const { return m_codes.empty(); }

private:
    std::vector<int> m_codes;
    std::vector<CString> m_texts;
};
