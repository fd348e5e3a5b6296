#pragma once

#include "CMidiMsg.h"
#include "CMidiMsgListener.h"

// CRCTarget: one remote-control binding: the MIDI message pattern it owns and the listener that
// maps the pattern's value to what it controls, a parameter of a parameter set (CMvRCParam) or
// a transport command (CMvRCCommand). Bound while it listens to its pattern (the pattern then
// takes part in the router's dispatch).
// Ownership: its map (or an undo step, or the learn dialog's copy). Its pattern belongs to the
// router host installed when the target was made (GetRemoteControlHost).
// Threads: the receivers [midi]; the rest [ui]. A target leaves its pattern before it is gone,
// and leaving waits for a dispatch that may still call it, so a deleted target is never called.
class CRCTarget : public CMidiMsgListener
{
public:
    enum TargetKind : int
    {
        kParamTarget = 0,
        kCommandTarget = 1,
    };

    CRCTarget();
    ~CRCTarget() override;
    // Copies the pattern and the listener state (not the binding).
    CRCTarget(const CRCTarget& other);
    CRCTarget& operator=(const CRCTarget& other);

    // The receivers report nothing here (S_FALSE); the targets take the one they use.
    HRESULT OnIntValue(CMidiMsg* pPattern, DWORD dwValue) override;
    HRESULT OnBoolValue(CMidiMsg* pPattern, BOOL bOn) override;
    HRESULT OnNormalizedValue(CMidiMsg* pPattern, float fValue) override;
    int GetValueKind() override { return 0; }
    DWORD GetMinValue() override { return 0; }
    DWORD GetMaxValue() override { return 127; }

    // 0 a parameter, 1 a command.
    virtual int GetTargetKind() = 0;
    // The parameter's handle or the command's WM_COMMAND id.
    virtual DWORD GetTargetId() = 0;

    // [ui] may block (waits for a dispatch). Listens to the pattern afresh (the pattern joins the
    // router with its first listener) and has the router rebuild its index. S_OK.
    HRESULT Bind();
    // [ui] may block. Stops listening (the pattern leaves the router with its last listener)
    // and has the router rebuild its index. S_OK, S_FALSE when it was not bound.
    HRESULT Unbind();
    BOOL IsBound();

    CMidiMsg& GetPattern() { return m_pattern; }
    const CMidiMsg& GetPattern() const { return m_pattern; }
    // A new binding listens to the pitch wheel's whole range on any channel of any port.
    void SetNewBindingPattern();

protected:
    // The start of a target's data, version 0 (another version: 0x8CA20007): the listener
    // block, then the pattern as a nested object.
    HRESULT PersistTarget(DWORD dwTag, CPersistArchive* pArchive);

private:
    void RebuildRouterIndex();

    CMidiMsg m_pattern;
};
