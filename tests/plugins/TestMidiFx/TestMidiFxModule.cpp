// The test MIDI effects: a transposer (by a stored amount, in the render and live passes; it asks
// for input pulses while connected) and a step sequencer with row names. Both register under
// HKEY_LOCAL_MACHINE "MIDI Filters" and "QuillanePlugIns".

#include "INivoDataQueue.h"
#include "INivoEventFilter.h"
#include "INivoEventQueue.h"
#include "INivoInputPulse.h"
#include "IStepSeqPlugIn.h"
#include "ObjIdl.h"
#include "StrmIf.h"
#include "QlPlugInModule.h"
#include "TestPlugInIds.h"

#include <cstring>
#include <vector>

namespace
{
// Shared with the test through MvTestMidiFxControlRecord: the effects write the counts and last
// values, and read hrFailEvents.
MvTestMidiFxControl g_control = {};
// Live effects of both kinds; the constructor and destructor copy it into g_control.nObjects so
// that a test can look for leaked objects.
std::atomic<LONG> g_objects{0};

int ClampKey(int key)
{
    // Keeps a shifted key in the MIDI range: 120 moved up by 12 gives 127, not 132, which would
    // not fit in seven bits.
    return key < 0 ? 0 : (key > 127 ? 127 : key);
}

// What both effects share: the counted identity, the host connection and the event passes.
class CEffectBase : public INivoEventFilter
{
public:
    CEffectBase()
    {
        ++g_objects;
        g_control.nObjects = g_objects;
    }
    virtual ~CEffectBase()
    {
        // Stops pulses and releases m_pPulse if the last reference goes while the effect is still
        // connected.
        Disconnect();
        --g_objects;
        g_control.nObjects = g_objects;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override
    {
        const LONG c = --m_cRef;
        if (c == 0)
            delete this;
        return static_cast<ULONG>(c);
    }
    HRESULT Connect(IUnknown* pHost) override
    {
        if (pHost == nullptr)
            return E_POINTER;
        ++g_control.nConnects;
        // Ends an earlier connection first; otherwise its pulse interface would be overwritten
        // below without EndPulses or Release.
        Disconnect();
        // WantsPulses is tested first, so an effect that wants none never queries the host. A host
        // without INivoInputPulse is no error: the effect connects without pulses.
        if (WantsPulses() && SUCCEEDED(pHost->QueryInterface(IID_INivoInputPulse, reinterpret_cast<void**>(&m_pPulse))))
        {
            ++g_control.nBeginPulses;
            m_pPulse->BeginPulses();
        }
        // Gives up the reference that came with pHost. m_pPulse holds one of its own from
        // QueryInterface, so it stays usable until Disconnect.
        pHost->Release();
        return S_OK;
    }
    HRESULT Disconnect() override
    {
        // m_pPulse is set only while pulses are on, which pairs each BeginPulses with one
        // EndPulses and makes a repeated Disconnect harmless.
        if (m_pPulse != nullptr)
        {
            ++g_control.nEndPulses;
            m_pPulse->EndPulses();
            m_pPulse->Release();
            m_pPulse = nullptr;
        }
        return S_OK;
    }
    HRESULT OnStart(LONG, INivoEventQueue*) override { return S_OK; }
    HRESULT OnLoop(LONG, LONG, INivoEventQueue*) override { return S_OK; }
    HRESULT OnStop(LONG, INivoEventQueue*) override { return S_OK; }
    HRESULT OnEvents(LONG, LONG, INivoEventQueue* pIn, INivoEventQueue* pOut) override
    {
        if (pIn == nullptr || pOut == nullptr)
            return E_POINTER;
        // Lets a test make this pass fail: the code is returned before an event is read or passed
        // on. The zeroed record holds S_OK, so events flow by default.
        if (FAILED(g_control.hrFailEvents))
            return g_control.hrFailEvents;
        LONG count = 0;
        pIn->GetCount(&count);
        for (LONG i = 0; i < count; ++i)
        {
            NivoEvent e{};
            // An event that cannot be read is left out and the rest still go through.
            if (FAILED(pIn->GetAt(i, &e)))
                continue;
            // Other kinds pass unchanged. Amount is virtual and 0 in this class, so an effect that
            // does not override it, such as CStepSeq, passes notes on as they came.
            if (e.lKind == NIVO_NOTE)
                e.note.bKey = static_cast<BYTE>(ClampKey(e.note.bKey + Amount()));
            pOut->Add(&e);
        }
        return S_OK;
    }
    HRESULT OnInput(INivoDataQueue* pIn, INivoDataQueue* pOut) override
    {
        if (pIn == nullptr || pOut == nullptr)
            return E_POINTER;
        LONG count = 0;
        pIn->GetCount(&count);
        for (LONG i = 0; i < count; ++i)
        {
            NivoData d{};
            if (FAILED(pIn->GetAt(i, &d)))
                continue;
            // A short MIDI message is packed with its status in the lowest byte and the key of a
            // note in the next.
            const DWORD status = d.dwMessage & 0xFF;
            // Covers note-off (0x80 to 0x8F) and note-on (0x90 to 0x9F) on all 16 channels. Both
            // must move alike, or the note-off would miss the sounding note.
            if (status >= 0x80 && status <= 0x9F)
            {
                const int key = ClampKey(static_cast<int>((d.dwMessage >> 8) & 0x7F) + Amount());
                // Only the key byte is replaced. With an amount of 12, 0x00643C90 has key 60
                // (0x3C), which becomes 72 (0x48), giving 0x00644890.
                d.dwMessage = (d.dwMessage & 0xFFFF00FFu) | (static_cast<DWORD>(key) << 8);
            }
            pOut->Add(&d);
        }
        return S_OK;
    }

protected:
    // Connect asks this each time, so the answer decides whether the host is queried for pulses at
    // all.
    virtual BOOL WantsPulses() { return FALSE; }
    virtual LONG Amount() { return 0; }

private:
    // Starts at 1: the creator owns the first reference.
    std::atomic<LONG> m_cRef{1};
    INivoInputPulse* m_pPulse = nullptr;
};

// ---- The transposer.
class CTranspose final : public CEffectBase, public IPersistStream, public ISpecifyPropertyPages, public IMvTestState
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_INivoEventFilter)
            *ppv = static_cast<INivoEventFilter*>(this);
        else if (riid == IID_IPersistStream || riid == IID_IPersist)
            *ppv = static_cast<IPersistStream*>(this);
        else if (riid == IID_ISpecifyPropertyPages)
            *ppv = static_cast<ISpecifyPropertyPages*>(this);
        else if (riid == IID_IMvTestState)
            *ppv = static_cast<IMvTestState*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // Several bases declare AddRef and Release; these overrides serve them all and lead to the
    // single count in CEffectBase.
    ULONG AddRef() override { return CEffectBase::AddRef(); }
    ULONG Release() override { return CEffectBase::Release(); }

    // IPersistStream: the amount, the image size, then filler up to the image size.
    HRESULT GetClassID(CLSID* pClassID) override
    {
        if (pClassID == nullptr)
            return E_POINTER;
        *pClassID = CLSID_MvTestTranspose;
        return S_OK;
    }
    HRESULT IsDirty() override { return m_bDirty ? S_OK : S_FALSE; }
    HRESULT Load(IStream* pStream) override
    {
        if (pStream == nullptr)
            return E_POINTER;
        LONG header[2] = {};
        ULONG read = 0;
        // A short read counts as failure. The stored size includes the 8 header bytes, so a
        // smaller one is refused before the subtraction below could go negative.
        if (FAILED(pStream->Read(header, sizeof(header), &read)) || read != sizeof(header) || header[1] < 8)
            return E_FAIL;
        std::vector<BYTE> filler(static_cast<size_t>(header[1] - 8));
        // The filler is read only to leave the stream just past this image; its bytes are not
        // checked.
        if (!filler.empty() && (FAILED(pStream->Read(filler.data(), static_cast<ULONG>(filler.size()), &read)) || read != filler.size()))
            return E_FAIL;
        // The members change only after every read has worked, so a failed Load keeps the old
        // amount and size.
        m_amount = header[0];
        m_cbImage = static_cast<ULONG>(header[1]);
        m_bDirty = FALSE;
        return S_OK;
    }
    HRESULT Save(IStream* pStream, BOOL fClearDirty) override
    {
        if (pStream == nullptr)
            return E_POINTER;
        // m_cbImage starts at 8, and Load and SetImageSize refuse less, so the header always fits.
        // A size of 20 gives 8 header bytes and 12 of filler.
        std::vector<BYTE> image(m_cbImage, 0x5A);
        const LONG header[2] = {m_amount, static_cast<LONG>(m_cbImage)};
        std::memcpy(image.data(), header, sizeof(header));
        ULONG written = 0;
        HRESULT hr = pStream->Write(image.data(), static_cast<ULONG>(image.size()), &written);
        // The changed mark goes only when the write succeeded and the caller asked for it, so a
        // failed save is still seen as unsaved.
        if (SUCCEEDED(hr) && fClearDirty)
            m_bDirty = FALSE;
        return hr;
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) override
    {
        if (pcbSize == nullptr)
            return E_POINTER;
        // The exact number of bytes Save writes, not just an upper bound.
        pcbSize->QuadPart = m_cbImage;
        return S_OK;
    }
    HRESULT GetPages(CAUUID* pPages) override { return mvtest::MakePages(pPages, {CLSID_MvTestTransposePage}); }
    // IMvTestState
    HRESULT SetValue(LONG value) override
    {
        // Any amount is accepted, negative ones too; ClampKey limits the resulting key when an
        // event is moved.
        m_amount = value;
        m_bDirty = TRUE;
        return S_OK;
    }
    LONG GetValue() override { return m_amount; }
    HRESULT SetImageSize(ULONG cb) override
    {
        // The image must hold at least the two header values that Save copies to its front.
        if (cb < 8)
            return E_INVALIDARG;
        m_cbImage = cb;
        return S_OK;
    }

protected:
    BOOL WantsPulses() override { return TRUE; }
    LONG Amount() override { return m_amount; }

private:
    // In semitones: one octave up until SetValue or Load changes it.
    LONG m_amount = 12;
    ULONG m_cbImage = 8;
    BOOL m_bDirty = FALSE;
};

// ---- The step sequencer's row names.
class CRowNames final : public INivoNameList
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_INivoNameList)
        {
            *ppv = static_cast<INivoNameList*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override
    {
        const LONG c = --m_cRef;
        if (c == 0)
            delete this;
        return static_cast<ULONG>(c);
    }
    HRESULT GetTitle(char* buffer, LONG length) override { return Copy("Rows", buffer, length); }
    HRESULT GetSize(LONG* pSize) override
    {
        if (pSize == nullptr)
            return E_POINTER;
        *pSize = kCount;
        return S_OK;
    }
    HRESULT GetName(LONG index, char* buffer, LONG length) override
    {
        if (index < 0 || index >= kCount)
            return E_INVALIDARG;
        return Copy(kNames[index], buffer, length);
    }

private:
    static constexpr LONG kCount = 4;
    static constexpr const char* kNames[kCount] = {"Kick", "Snare", "Closed Hat", "Sixteen Chars Ok"};
    static HRESULT Copy(const char* text, char* buffer, LONG length)
    {
        if (buffer == nullptr || length < 1)
            return E_POINTER;
        // Leaves room for the terminator by cutting long names: with a length of 5, "Closed Hat"
        // becomes "Clos".
        const size_t n = std::min(std::strlen(text), static_cast<size_t>(length - 1));
        std::memcpy(buffer, text, n);
        buffer[n] = 0;
        return S_OK;
    }
    std::atomic<LONG> m_cRef{1};
};

// ---- The step sequencer: passes events on, answers the step-sequencer extension.
class CStepSeq final : public CEffectBase, public IStepSeqPlugIn
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_INivoEventFilter)
            *ppv = static_cast<INivoEventFilter*>(this);
        else if (riid == IID_IStepSeqPlugIn)
            *ppv = static_cast<IStepSeqPlugIn*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return CEffectBase::AddRef(); }
    ULONG Release() override { return CEffectBase::Release(); }
    // Each call makes a new list whose count starts at 1; that reference passes to the caller, who
    // must release it.
    HRESULT GetRowNames(INivoNameList** ppNames) override
    {
        if (ppNames == nullptr)
            return E_POINTER;
        *ppNames = new CRowNames();
        return S_OK;
    }
    HRESULT SetSynthFilter(IBaseFilter*) override
    {
        // The filter is not kept, so no reference is taken; a test sees only that the call came.
        ++g_control.nSynthFilterCalls;
        return S_OK;
    }
    HRESULT SetTrackId(SHORT id) override
    {
        ++g_control.nTrackIdCalls;
        g_control.nLastTrackId = id;
        return S_OK;
    }
    HRESULT SetSwingPercent(LONG percent) override
    {
        // The value is recorded before it is judged, so a test also sees a refused one: 50 and 100
        // are accepted, while 49 is stored and answered with E_INVALIDARG.
        ++g_control.nSwingCalls;
        g_control.nLastSwing = percent;
        return percent >= 50 && percent <= 100 ? S_OK : E_INVALIDARG;
    }
    HRESULT Reserved5() override { return E_NOTIMPL; }
    HRESULT Reserved6() override { return E_NOTIMPL; }
    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT Reserved9() override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT Reserved11() override { return E_NOTIMPL; }
    HRESULT Reserved12() override { return E_NOTIMPL; }
    HRESULT Reserved13() override { return E_NOTIMPL; }
    HRESULT Reserved14() override { return E_NOTIMPL; }
    HRESULT Reserved15() override { return E_NOTIMPL; }
    HRESULT Reserved16() override { return E_NOTIMPL; }
    HRESULT Reserved17() override { return E_NOTIMPL; }
    HRESULT Reserved18() override { return E_NOTIMPL; }
    HRESULT Reserved19() override { return E_NOTIMPL; }
    HRESULT Reserved20() override { return E_NOTIMPL; }
};

// ---- The class factories.
mvtest::CObjectFactory<CTranspose> g_transposeFactory;
mvtest::CObjectFactory<CStepSeq> g_stepSeqFactory;

// The transposer's page is of the second kind: typing in its amount box tells the host the page
// changed.
class CTransposePage final : public mvtest::CPageBase<IPlugInPage2>
{
public:
    CTransposePage() : CPageBase(IID_IPlugInPage2) {}
    INT_PTR DialogProc(HWND, UINT uMsg, WPARAM wParam, LPARAM) override
    {
        if (uMsg == WM_INITDIALOG)
            return TRUE;
        // In a control's WM_COMMAND the low word of wParam is the control id and the high word the
        // notification. A change made before SetHost has supplied a host is not reported.
        if (uMsg == WM_COMMAND && LOWORD(wParam) == kAmountId && HIWORD(wParam) == EN_CHANGE && m_pHost != nullptr)
            m_pHost->SetDirty();
        return FALSE;
    }
    BOOL Show(UINT) override { return TRUE; }
    BOOL SetHost(IPlugInPageHost* pHost) override
    {
        // Kept without a reference of its own, so the host must stay alive while the page can
        // still receive edits, or pass null first.
        m_pHost = pHost;
        return TRUE;
    }

private:
    static const int kAmountId = 2001;
    IPlugInPageHost* m_pHost = nullptr;
};

struct CAddFactories
{
    CAddFactories()
    {
        // A function static, because QlPlugIn's table is given its address and uses it after this
        // constructor has returned.
        static mvtest::CPageFactory<CTransposePage> s_page(CLSID_MvTestTransposePage, u"Transpose", 201);
        CActiveMovieManager::AddFactory(&s_page);
    }
} g_addFactories;

// Lists the effects alone: DllRegisterServer makes a MIDI effect of each entry, so the page is
// served from QlPlugIn's table instead.
const mvtest::COwnClass kOwnClasses[] = {
    {&CLSID_MvTestTranspose, &g_transposeFactory, MVTEST_TRANSPOSE_NAME},
    {&CLSID_MvTestStepSeq, &g_stepSeqFactory, MVTEST_STEPSEQ_NAME},
};

// The transposer's plug-in key: its description and help.
HRESULT RegisterTransposeInfo()
{
    const std::u16string info = u"QuillanePlugIns\\" + mvtest::ClassKeyName(CLSID_MvTestTranspose);
    HRESULT hr = mvtest::SetText(HKEY_CLASSES_ROOT, info, u"Description", u"" MVTEST_TRANSPOSE_DESCRIPTION);
    // Each value is written only if the one before it succeeded, so the result is the first
    // failure, which DllRegisterServer then returns.
    if (SUCCEEDED(hr))
        hr = mvtest::SetText(HKEY_CLASSES_ROOT, info, u"HelpFilePath", u"C:\\Help\\Transpose.chm");
    if (SUCCEEDED(hr))
        hr = mvtest::SetNumber(HKEY_CLASSES_ROOT, info, u"HelpFileTopic", MVTEST_TRANSPOSE_TOPIC);
    return hr;
}
} // namespace

// The nullptr is pGetClassObject, as kOwnClasses already holds this library's own class objects.
// RegisterTransposeInfo runs after both effects are registered, and pUnregisterMore keeps its null
// default.
constinit const mvtest::CQlPlugInModule mvtest::g_module{kOwnClasses, nullptr, &RegisterTransposeInfo};

// Exported so that a test that has loaded the library can read the counts and set hrFailEvents.
// The record is static storage of the library: it is valid while the library stays loaded and must
// not be freed.
MVTEST_EXPORT MvTestMidiFxControl* MvTestMidiFxControlRecord()
{
    return &g_control;
}
