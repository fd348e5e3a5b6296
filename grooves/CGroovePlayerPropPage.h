#pragma once

// CGroovePlayerPropPage: the groove player's property page ("GroovePlayerPropPage"), served by
// the filter's own class table. It shows the player's settings (volume, the metronome, clip
// playing and preview switches, the two beats' tone, pitch and velocity, the tones' length) and
// hands every change straight to the player through IGroovePlayer: nothing waits for Apply, so
// the page exchanges no data. A click into the page puts the focus on the volume slider.
// Ownership: COM-counted through the OLE page's count (the kit identity drops the creation
// reference at the first successful query); holds the first object's IMediaParams and
// IMediaParamsUICallback and the first object's IGroovePlayer.
// Threads: [ui].

#include "CPlugInPropPage.h"
#include "MediaParams.h"

#include <string>

struct IGroovePlayer;

class CGroovePlayerPropPage : public CPlugInPropPage
{
public:
    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    explicit CGroovePlayerPropPage(LPUNKNOWN pUnk);
    ~CGroovePlayerPropPage() override;

    void OnObjectsChanged() override;
    BOOL OnInitDialog() override;
    BOOL OnHelp(LPCTSTR lpszHelpDir) override;

    // The help file in the given folder: a backslash added when missing, then the file's name.
    static std::u16string HelpFilePath(LPCTSTR lpszHelpDir);
    // Shows the player's settings in the controls (nothing without a player or a window).
    void RefreshFromPlayer();

protected:
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnSwitch(UINT nID);
    afx_msg void OnNumberChange(UINT nID);
    afx_msg void OnNumberDone(UINT nID);
    DECLARE_MESSAGE_MAP()

private:
    void ReleaseInterfaces();

    IMediaParams* m_pParams = nullptr;             // counted
    IMediaParamsUICallback* m_pCallback = nullptr; // counted
    IGroovePlayer* m_pPlayer = nullptr;            // counted
    BOOL m_bRefreshing = FALSE;                    // the page itself is writing its controls
};
