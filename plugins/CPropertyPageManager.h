#pragma once

// CPropertyPageManager: the program's registry of plug-in property windows, one per wrapper at
// most. Asked to show a wrapper's interface it brings the wrapper's window forward or makes one
// (CPropertyPagesView); a ReWire device's interface is its own panel application, started and
// quit through the device instead. It is the engine's window host (IPlugInPageHost) from its
// creation to its destruction.
// Ownership: one per program (GetPropertyPageManager / DestroyPropertyPageManager); the windows
//   delete themselves when destroyed; the wrappers are borrowed.
// Threads: [ui] only; no lock.

#include "PlugInPageHost.h"

#include <map>

class CFilterWrap;
class CPropertyPagesView;

class CPropertyPageManager final : public IPlugInPageHost
{
public:
    CPropertyPageManager() = default;
    virtual ~CPropertyPageManager();

    // Shows the wrapper's interface under the caption: S_OK; S_FALSE when the window could not
    // be made or initialised; the hosted check's failure.
    HRESULT ShowPropertyPage(LPCWSTR pszTitle, CFilterWrap* pWrap, BOOL bSkipHostedCheck, BOOL bRestoreIfMinimized) override;
    // Closes the wrapper's window, or quits its ReWire panel application. S_OK.
    HRESULT ClosePropertyPage(CFilterWrap* pWrap) override;
    // Closes every window and quits every started panel application. S_OK.
    HRESULT CloseAll();
    // The wrapper's window; null for none and for a ReWire entry.
    CPropertyPagesView* FindPageWindow(CFilterWrap* pWrap) const;
    // Called by the window while it is destroyed: the wrapper's entry goes.
    void OnWindowDestroyed(CFilterWrap* pWrap);
    // E_POINTER for null; E_NOTIMPL for a soft synth outside the non-hosted list; else S_OK.
    HRESULT CheckHosted(CFilterWrap* pWrap);

    size_t GetEntryCount() const { return m_windows.size(); }

private:
    // Quits the device's panel application when the device is open and it runs.
    static void QuitPanelApp(CFilterWrap* pWrap);

    std::map<CFilterWrap*, CPropertyPagesView*> m_windows;
};

// [ui] The manager, made (and installed as the engine's window host) on first call; null when it
// cannot be made.
CPropertyPageManager* GetPropertyPageManager();
// [ui] The manager when it was made, else null (nothing is made).
CPropertyPageManager* PeekPropertyPageManager();
// [ui] Deletes the manager (its windows closed first) and forgets it.
void DestroyPropertyPageManager();
