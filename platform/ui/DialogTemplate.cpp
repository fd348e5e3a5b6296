/*
 * Decodes binary dialog templates, plain and extended, into a CDlgTemplateInfo from which windows
 * can be built. LoadDialogTemplate finds the resource and passes its bytes and size to
 * ParseDialogTemplate, which reads them strictly front to back through a CReader. The reader
 * remembers its first failure and returns zeros from then on, so the parser reads field after
 * field and checks for damage at the end. The caller's structure is reset first and filled only
 * when the whole template has been read.
 */
#include "DialogTemplate.h"
#include "UiResourceInternal.h"

#include "ResourceApi.h"


namespace
{
    const DWORD kDsSetFont = 0x40;

    // Reads a template front to back; any read past the end marks it failed.
    class CReader
    {
    public:
        CReader(const BYTE* p, size_t cb) : m_p(p), m_cb(cb) {}

        bool Ok() const { return m_bOk; }
        size_t Offset() const { return m_at; }

        // Every read passes through here before the position moves, so m_at never exceeds m_cb and
        // the subtraction cannot wrap. Once failed, the reader stays failed.
        bool Need(size_t n)
        {
            if (!m_bOk || m_cb - m_at < n)
                m_bOk = false;
            return m_bOk;
        }
        WORD Word()
        {
            if (!Need(2))
                return 0;
            WORD v = UiRead16(m_p + m_at);
            m_at += 2;
            return v;
        }
        DWORD Dword()
        {
            if (!Need(4))
                return 0;
            DWORD v = UiRead32(m_p + m_at);
            m_at += 4;
            return v;
        }
        BYTE Byte()
        {
            if (!Need(1))
                return 0;
            return m_p[m_at++];
        }
        short Short() { return static_cast<short>(Word()); }
        // Consumes the terminating zero but doesn't store it. The length limit stops the walk over
        // text without a terminator when the caller gave no real size.
        std::u16string Text()
        {
            std::u16string text;
            while (m_bOk)
            {
                WORD ch = Word();
                if (!m_bOk || ch == 0)
                    break;
                text += static_cast<char16_t>(ch);
                if (text.size() > 0xFFFF)
                    m_bOk = false;
            }
            return text;
        }
        CDlgNameOrOrdinal NameOrOrdinal()
        {
            CDlgNameOrOrdinal out;
            if (!Need(2))
                return out;
            // Only peeked at: unless it is the 0xFFFF marker, this word is already the first
            // character of the name. The words 0xFFFF, 0x0080 give ordinal 0x80, and a single zero
            // word gives an empty name.
            WORD first = UiRead16(m_p + m_at);
            if (first == 0xFFFF)
            {
                m_at += 2;
                out.bOrdinal = true;
                out.wOrdinal = Word();
            }
            else
            {
                out.name = Text();
            }
            return out;
        }
        // Controls start on 32-bit boundaries from the template's start (templates themselves
        // start aligned in memory).
        void Align4()
        {
            // At offset 30 the remainder is 2, so 2 bytes are skipped to reach 32.
            size_t misalign = m_at % 4;
            if (misalign)
            {
                size_t pad = 4 - misalign;
                if (Need(pad))
                    m_at += pad;
            }
        }
        std::vector<BYTE> Bytes(size_t n)
        {
            std::vector<BYTE> out;
            if (Need(n))
            {
                out.assign(m_p + m_at, m_p + m_at + n);
                m_at += n;
            }
            return out;
        }

    private:
        const BYTE* m_p;
        size_t m_cb;
        size_t m_at = 0;
        bool m_bOk = true;
    };
}

// Resolves the predefined class ordinals to names; an unknown ordinal gives an empty string.
std::u16string CDlgTemplateItem::ClassName() const
{
    if (!windowClass.bOrdinal)
        return windowClass.name;
    switch (windowClass.wOrdinal)
    {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
    default: return std::u16string();
    }
}

HRESULT ParseDialogTemplate(const void* pTemplate, size_t cbTemplate, CDlgTemplateInfo* pInfo)
{
    if (!pInfo)
        return E_POINTER;
    *pInfo = CDlgTemplateInfo{};
    if (!pTemplate)
        return E_POINTER;
    const BYTE* p = static_cast<const BYTE*>(pTemplate);
    CReader r(p, cbTemplate);
    CDlgTemplateInfo info;
    // An extended template starts with the words 1 and 0xFFFF where a plain one has its style.
    // Need comes first because these two reads bypass the reader. The two formats also store style
    // and exStyle in opposite orders.
    if (r.Need(4) && UiRead16(p) == 1 && UiRead16(p + 2) == 0xFFFF)
    {
        info.bEx = true;
        r.Dword();
        info.helpId = r.Dword();
        info.exStyle = r.Dword();
        info.style = r.Dword();
    }
    else
    {
        info.style = r.Dword();
        info.exStyle = r.Dword();
    }
    WORD count = r.Word();
    info.x = r.Short();
    info.y = r.Short();
    info.cx = r.Short();
    info.cy = r.Short();
    info.menu = r.NameOrOrdinal();
    info.windowClass = r.NameOrOrdinal();
    info.title = r.Text();
    if (info.style & kDsSetFont)
    {
        info.bFont = true;
        info.pointSize = r.Word();
        if (info.bEx)
        {
            info.weight = r.Word();
            info.italic = r.Byte();
            info.charSet = r.Byte();
        }
        // In a plain template, a point size of 0x7FFF is not followed by a face name, so reading
        // one would consume the first control's data.
        if (info.pointSize != 0x7FFF || info.bEx)
            info.faceName = r.Text();
    }
    for (WORD i = 0; i < count && r.Ok(); ++i)
    {
        r.Align4();
        CDlgTemplateItem item;
        if (info.bEx)
        {
            item.helpId = r.Dword();
            item.exStyle = r.Dword();
            item.style = r.Dword();
        }
        else
        {
            item.style = r.Dword();
            item.exStyle = r.Dword();
        }
        item.x = r.Short();
        item.y = r.Short();
        item.cx = r.Short();
        item.cy = r.Short();
        // The id takes 32 bits in the extended format and 16 in the plain one.
        item.id = info.bEx ? r.Dword() : r.Word();
        item.windowClass = r.NameOrOrdinal();
        item.title = r.NameOrOrdinal();
        WORD extra = r.Word();
        // The creation data's size counts its own word in a DLGTEMPLATE, not in an extended one.
        if (extra && !info.bEx)
            extra = static_cast<WORD>(extra >= 2 ? extra - 2 : 0);
        // A plain template with a size word of 6 therefore has 4 bytes of data.
        item.creationData = r.Bytes(extra);
        if (item.windowClass.IsEmpty())
            break;  // marks the template damaged below
        info.items.push_back(std::move(item));
    }
    // The count also catches a control that was dropped for having no class.
    if (!r.Ok() || info.items.size() != count)
        return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    *pInfo = std::move(info);
    return S_OK;
}

// Returns the resource's own bytes without copying or checking them; pcbTemplate is optional.
LPCDLGTEMPLATE FindDialogTemplate(HINSTANCE hInstance, LPCWSTR lpTemplateName, DWORD* pcbTemplate)
{
    const BYTE* p = nullptr;
    DWORD cb = 0;
    bool bOk = UiResourceBytes(hInstance, lpTemplateName, RT_DIALOG, &p, &cb);
    if (pcbTemplate)
        *pcbTemplate = cb;
    return bOk ? reinterpret_cast<LPCDLGTEMPLATE>(p) : nullptr;
}

HRESULT LoadDialogTemplate(HINSTANCE hInstance, LPCWSTR lpTemplateName, CDlgTemplateInfo* pInfo)
{
    if (!pInfo)
        return E_POINTER;
    *pInfo = CDlgTemplateInfo{};
    DWORD cb = 0;
    LPCDLGTEMPLATE pTemplate = FindDialogTemplate(hInstance, lpTemplateName, &cb);
    if (!pTemplate)
    {
        // Without the fallback, an error of 0 would become S_OK and the caller would take the
        // empty info for a loaded template.
        DWORD error = GetLastError();
        return HRESULT_FROM_WIN32(error ? error : ERROR_RESOURCE_DATA_NOT_FOUND);
    }
    // The resource's real size goes along, so a truncated template is reported as damaged.
    return ParseDialogTemplate(pTemplate, cb, pInfo);
}
