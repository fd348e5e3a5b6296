#pragma once

// What the plug-in hosting tests share: registering the test plug-ins through regsvr, the
// program's strings, a log that keeps its lines, and a menu written out as text.

#include "CDebugLog.h"
#include "ChildProcess.h"
#include "AfxWin.h"
#include "MenuApi.h"
#include "TestPlugInIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plugintest
{
// Registers (or with bUnregister removes) the test plug-in library lib<name>.so through regsvr.
// Answers regsvr's exit code.
int RegSvr(const std::string& name, bool bUnregister = false);
// Makes the program's resource library the resource handle (its strings and dialogs).
void UseProgramResources();
// Registers every test plug-in library once per process, and the file that is no library as a
// MIDI effect; makes the resource library the resource handle.
void RegisterTestPlugIns();
// Removes every key the test plug-ins' registrations and the tests write.
void ClearPlugInKeys();
// The path of the test plug-in library lib<name>.so.
std::string PlugInPath(const std::string& name);

// A log attached to the program's log client for a scope: keeps every line written.
class CLogCapture
{
public:
    CLogCapture();
    ~CLogCapture();
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;
    const std::vector<std::u16string>& Lines() const;
    // Whether some line holds the text.
    bool Has(const std::u16string& text) const;

private:
    class CLineLog* m_pLog;
};

// The menu as text: items "text=id", separators "-", popups "text{...}", separated by ", ".
std::u16string MenuText(HMENU hMenu);

// The texts of a list box's rows, in order.
std::vector<std::u16string> ListRows(CListBox* pList);

// The class id in registry form.
std::u16string ClassText(REFCLSID clsid);

// Writes an empty key root\path.
void MakeKey(HKEY root, const std::u16string& path);
bool KeyExists(HKEY root, const std::u16string& path);
} // namespace plugintest
