// Fonts and text over pango: font matching, metrics, measuring and drawing, DrawText layout.

#include "GdiInternal.h"

#include "CTextLayoutCache.h"
#include "Headless.h"
#include "Utf16To8.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>

namespace
{
// The one context that measures text, made on first use. Pango objects are not for several
// threads at once: every caller holds the layer's lock (UiLock) while it uses it.
struct CMeasure
{
    // The surface is one pixel in size because nothing is drawn on it; it is there so that a cairo
    // context, and from it the Pango context, can be made. ReadMetrics is what uses them, while
    // text layouts take their contexts from the thread's cache or from the target.
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PangoContext* context = nullptr;
};

CMeasure& Measure()
{
    static CMeasure m;
    if (!m.context)
    {
        m.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        m.cr = cairo_create(m.surface);
        m.context = pango_cairo_create_context(m.cr);
        pango_cairo_context_set_resolution(m.context, 96);
    }
    return m;
}

// Compares whole names without regard to case; a name that merely starts like a listed one does
// not match.
bool FaceIs(const std::u16string& face, std::initializer_list<const char16_t*> names)
{
    for (const char16_t* n : names)
    {
        std::u16string a = face, b = n;
        if (a.size() != b.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < a.size() && same; ++i)
            same = std::towlower(a[i]) == std::towlower(b[i]);
        if (same)
            return true;
    }
    return false;
}

// Chooses the family that Pango is asked for. Well-known Windows faces map to a DejaVu family of
// the same kind, and an empty name is decided by the pitch and family bits.
std::string FamilyOf(const LOGFONT& lf)
{
    std::u16string face(lf.lfFaceName);
    // The low two bits hold the pitch and the high four the family.
    int pitch = lf.lfPitchAndFamily & 0x3;
    int family = lf.lfPitchAndFamily & 0xF0;
    if (FaceIs(face, {u"Courier New", u"Courier", u"Lucida Console", u"Terminal", u"Fixedsys", u"Consolas"}))
        return "DejaVu Sans Mono";
    if (FaceIs(face, {u"Times New Roman", u"Times", u"Georgia", u"Garamond"}))
        return "DejaVu Serif";
    if (face.empty() || FaceIs(face, {u"MS Shell Dlg", u"MS Shell Dlg 2", u"MS Sans Serif", u"Microsoft Sans Serif",
                                      u"Tahoma", u"Arial", u"Segoe UI", u"Verdana", u"System", u"Helvetica", u"Small Fonts"}))
    {
        // The bits count just for an empty name: a listed sans-serif face stays sans-serif even if
        // the LOGFONT asks for a fixed pitch.
        if (face.empty() && (pitch == FIXED_PITCH || family == FF_MODERN))
            return "DejaVu Sans Mono";
        if (face.empty() && family == FF_ROMAN)
            return "DejaVu Serif";
        return "DejaVu Sans";
    }
    // Pango accepts a comma-separated list, so a face "Foo" becomes "Foo,DejaVu Sans" and falls
    // back to the second when the first is not installed.
    return Utf16ToUtf8(lf.lfFaceName, face.size()) + ",DejaVu Sans";
}

// Fills the font's pixel metrics from its description, which must already have its size set. Pango
// counts in units of 1/PANGO_SCALE pixel.
void ReadMetrics(CGdiFont* font)
{
    PangoFontMetrics* m = pango_context_get_metrics(Measure().context, font->desc, nullptr);
    // Ascent and descent are rounded up so that a line of this height does not cut glyphs: 12.3
    // pixels become 13. The widths are rounded to the nearest pixel.
    font->ascent = static_cast<int>(std::ceil(pango_font_metrics_get_ascent(m) / static_cast<double>(PANGO_SCALE)));
    font->descent = static_cast<int>(std::ceil(pango_font_metrics_get_descent(m) / static_cast<double>(PANGO_SCALE)));
    font->aveWidth = static_cast<int>(std::lround(pango_font_metrics_get_approximate_char_width(m) / static_cast<double>(PANGO_SCALE)));
    int digit = static_cast<int>(std::lround(pango_font_metrics_get_approximate_digit_width(m) / static_cast<double>(PANGO_SCALE)));
    // Pango's font metrics have no maximum width, so twice the larger average stands in for it.
    font->maxWidth = std::max(font->aveWidth, digit) * 2;
    pango_font_metrics_unref(m);
}

PangoLayout* NewLayout(PangoContext* context, CGdiFont* font)
{
    // The caller owns the new layout. Pango copies the description, so the layout does not depend
    // on the CGdiFont staying alive.
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font->desc);
    return layout;
}

void ApplyQuality(PangoContext* context, CGdiFont* font)
{
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, font->lf.lfQuality == NONANTIALIASED_QUALITY ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
    // Metric hinting rounds the font's metrics to whole device units.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context, options);
    // The context has taken its own copy of the options by now.
    cairo_font_options_destroy(options);
}

// UTF-16 to UTF-8 with the byte offset of every UTF-16 index (offsets.size() == length + 1).
std::string ToUtf8(const WCHAR* text, int length, std::vector<int>* offsets)
{
    std::string out;
    if (offsets)
        offsets->clear();
    for (int i = 0; i < length; ++i)
    {
        if (offsets)
            offsets->push_back(static_cast<int>(out.size()));
        int n = 1;
        // A surrogate pair has to be converted as one character, and its second half gets the
        // offset after the pair. For "a", a pair taking 4 bytes and "b", the offsets are 0, 1, 5,
        // 5, 6, so the entry after the pair's first half marks the end of the character.
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            n = 2;
        out += Utf16ToUtf8(text + i, static_cast<size_t>(n));
        if (n == 2)
        {
            ++i;
            if (offsets)
                offsets->push_back(static_cast<int>(out.size()));
        }
    }
    if (offsets)
        offsets->push_back(static_cast<int>(out.size()));
    return out;
}

// A negative count means that the text ends at its terminating zero; a null text has length 0.
int Length(LPCWSTR text, int c)
{
    if (!text)
        return 0;
    if (c < 0)
        return static_cast<int>(std::char_traits<char16_t>::length(text));
    return c;
}

struct CPreparedText
{
    std::string utf8;
    int underlineStart = -1, underlineEnd = -1;  // byte range of the mnemonic
};

// Turns DrawText input into UTF-8 with the line breaks and & prefixes handled, and finds the bytes
// to underline. "&File" becomes "File" with the range 0 to 1, and "A&&B" becomes "A&B" without an
// underline.
CPreparedText Prepare(LPCWSTR text, int length, UINT format)
{
    std::u16string s;
    int mnemonic = -1;
    for (int i = 0; i < length; ++i)
    {
        WCHAR c = text[i];
        // A single-line text loses its line breaks altogether; otherwise a CR LF pair is reduced
        // to LF, so that it makes one break.
        if ((format & DT_SINGLELINE) && (c == u'\r' || c == u'\n'))
            continue;
        if (c == u'\r' && i + 1 < length && text[i + 1] == u'\n')
            continue;
        if (!(format & DT_NOPREFIX) && c == u'&')
        {
            if (i + 1 < length && text[i + 1] == u'&')
            {
                s += u'&';
                ++i;
                continue;
            }
            // The position is taken in the output string, where the next character will land. The
            // first prefix wins, and DT_HIDEPREFIX drops the & without marking anything.
            if (i + 1 < length && mnemonic < 0 && !(format & DT_HIDEPREFIX))
                mnemonic = static_cast<int>(s.size());
            continue;
        }
        s += c;
    }
    CPreparedText out;
    std::vector<int> offsets;
    out.utf8 = ToUtf8(s.data(), static_cast<int>(s.size()), &offsets);
    // The character after the & may itself have been dropped, such as a line break in a
    // single-line text; the position can then equal the length and there is nothing to underline.
    if (mnemonic >= 0 && mnemonic < static_cast<int>(s.size()))
    {
        out.underlineStart = offsets[static_cast<size_t>(mnemonic)];
        out.underlineEnd = offsets[static_cast<size_t>(mnemonic) + 1];
    }
    return out;
}

// A width to wrap or ellipsize at (width < 0: none); the layout stays one unbroken line when
// neither is asked for.
void LimitWidth(PangoLayout* layout, int width, bool wrap, PangoEllipsizeMode ellipsize)
{
    if (width >= 0 && (wrap || ellipsize != PANGO_ELLIPSIZE_NONE))
    {
        // Pango takes the width in its own units, not in pixels.
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, ellipsize);
        // WORD_CHAR breaks between words where it can and inside a word that is wider than the
        // line.
        if (wrap)
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
}

void SetText(PangoLayout* layout, const CPreparedText& text)
{
    // Pango counts attribute positions in bytes of this UTF-8 text, which is why Prepare
    // translates the mnemonic's index.
    pango_layout_set_text(layout, text.utf8.data(), static_cast<int>(text.utf8.size()));
    if (text.underlineStart >= 0)
    {
        PangoAttrList* attrs = pango_attr_list_new();
        PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        a->start_index = static_cast<guint>(text.underlineStart);
        a->end_index = static_cast<guint>(text.underlineEnd);
        // The list takes over the attribute, so just the list is released below, once the layout
        // holds its own reference.
        pango_attr_list_insert(attrs, a);
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
}

// Must run after SetText, which sets a new attribute list when there is a mnemonic and would drop
// these.
void ApplyFontAttributes(PangoLayout* layout, CGdiFont* font)
{
    if (!font->lf.lfUnderline && !font->lf.lfStrikeOut)
        return;
    PangoAttrList* attrs = pango_layout_get_attributes(layout);
    // The layout's list is borrowed, so a copy is extended and set back; the mnemonic's underline
    // is kept that way.
    attrs = attrs ? pango_attr_list_copy(attrs) : pango_attr_list_new();
    // A new attribute covers the whole text unless its indexes are set.
    if (font->lf.lfUnderline)
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font->lf.lfStrikeOut)
        pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
}

// The height is counted in the font's own line height, so one line measures ascent + descent even
// if Pango's box differs. With several lines the larger value is used: three lines of 15 give 45,
// but 48 if Pango reports 48.
void LayoutSize(PangoLayout* layout, CGdiFont* font, int* w, int* h)
{
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    *w = logical.width;
    int lines = pango_layout_get_line_count(layout);
    *h = std::max(lines, 1) * (font->ascent + font->descent);
    if (lines > 1)
        *h = std::max(*h, logical.height);
}

// The key of a layout in the thread's cache: every LOGFONT field that makes the font (up to the
// face name's end), the layout's settings and the text with its mnemonic.
void LayoutKey(std::string* key, const LOGFONT& lf, const CPreparedText& text, int width, bool wrap,
               PangoEllipsizeMode ellipsize, PangoAlignment align, bool attributes)
{
    key->clear();
    // Values are added as raw bytes field by field. Copying the whole LOGFONT would bring in
    // padding and whatever follows the end of the face name, and equal fonts could then get
    // different keys.
    auto put = [key](auto value) { key->append(reinterpret_cast<const char*>(&value), sizeof(value)); };
    put(lf.lfHeight);
    put(lf.lfWidth);
    put(lf.lfEscapement);
    put(lf.lfOrientation);
    put(lf.lfWeight);
    put(lf.lfItalic);
    put(lf.lfUnderline);
    put(lf.lfStrikeOut);
    put(lf.lfCharSet);
    put(lf.lfOutPrecision);
    put(lf.lfClipPrecision);
    put(lf.lfQuality);
    put(lf.lfPitchAndFamily);
    for (size_t i = 0; i < sizeof(lf.lfFaceName) / sizeof(lf.lfFaceName[0]) && lf.lfFaceName[i]; ++i)
        put(lf.lfFaceName[i]);
    // Ends the face name, whose length varies, so that it cannot run into the fields after it. The
    // text can go last without a mark because the fields in between have fixed sizes.
    put(char16_t(0));
    put(text.underlineStart);
    put(text.underlineEnd);
    put(width);
    put(static_cast<char>(wrap));
    put(static_cast<int>(ellipsize));
    put(static_cast<int>(align));
    put(static_cast<char>(attributes));
    key->append(text.utf8);
}

// A layout of the text in the font, wrapped or ellipsized at the width (width < 0: neither),
// aligned, with the font's underline and strike-out when attributes is set: the one this thread
// made before, or one made now and kept. Returns it with a reference for the caller; *ppEntry
// (may be null) is its cache entry, null when the text is too long to keep.
PangoLayout* GetLayout(CGdiFont* font, const CPreparedText& text, int width, bool wrap, PangoEllipsizeMode ellipsize,
                       PangoAlignment align, bool attributes, CTextLayoutCache::CEntry** ppEntry = nullptr)
{
    // The width counts only where the layout is wrapped or ellipsized (LimitWidth).
    if (!(width >= 0 && (wrap || ellipsize != PANGO_ELLIPSIZE_NONE)))
        width = -1;
    // One buffer per thread, reused from call to call to save allocations.
    thread_local std::string t_key;
    LayoutKey(&t_key, font->lf, text, width, wrap, ellipsize, align, attributes);
    CTextLayoutCache& cache = CTextLayoutCache::OfThisThread();
    CTextLayoutCache::CEntry* entry = cache.Find(t_key);
    if (!entry)
    {
        // The cache has separate contexts for antialiased and plain text, so the quality decides
        // which one the layout is bound to.
        PangoLayout* layout = NewLayout(cache.Context(font->lf.lfQuality != NONANTIALIASED_QUALITY), font);
        SetText(layout, text);
        if (attributes)
            ApplyFontAttributes(layout, font);
        LimitWidth(layout, width, wrap, ellipsize);
        pango_layout_set_alignment(layout, align);
        // The attributes, width and alignment are set before the layout is stored, since later
        // calls with the same key get it as it is.
        entry = cache.Add(t_key, layout);
        if (!entry)
        {
            if (ppEntry)
                *ppEntry = nullptr;
            // The layout was not kept, so the reference from its creation goes to the caller.
            return layout;
        }
    }
    if (ppEntry)
        *ppEntry = entry;
    // The cache keeps its own reference and the caller gets another; callers can thus unref the
    // result in both cases.
    g_object_ref(entry->pLayout);
    return entry->pLayout;
}

// Draws a layout with its top-left corner at (x, y) in surface coordinates.
void ShowLayout(CGdiTarget& t, CGdiFont* font, const CPreparedText& text, int x, int y, int width, PangoAlignment align,
                PangoEllipsizeMode ellipsize, bool wrap, uint32_t color)
{
    cairo_t* cr = GdiCairo(t);
    PangoLayout* layout = nullptr;
    if (t.bmp->flipped)
    {
        // A bottom-up bitmap's context is turned over (its matrix comes from the cairo context):
        // its layout is made for this call alone.
        PangoContext* context = pango_cairo_create_context(cr);
        pango_cairo_context_set_resolution(context, 96);
        ApplyQuality(context, font);
        layout = NewLayout(context, font);
        // The layout holds its own reference to the context.
        g_object_unref(context);
        SetText(layout, text);
        ApplyFontAttributes(layout, font);
        LimitWidth(layout, width, wrap, ellipsize);
        pango_layout_set_alignment(layout, align);
    }
    else
        layout = GetLayout(font, text, width, wrap, ellipsize, align, true);
    // The colour is 0xRRGGBB, and cairo wants each part from 0 to 1.
    cairo_set_source_rgb(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0);
    // pango_cairo_show_layout puts the layout's top-left corner at the current point, so callers
    // have to take off the ascent themselves for baseline alignment.
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_destroy(cr);
    t.bmp->MarkDirty(t.clip.Bounds());
}
}  // namespace

// Builds the Pango description and the metrics from font->lf, which must be filled in before. The
// size is set as an absolute one, in device units, so it does not depend on the resolution.
void GdiFontInit(CGdiFont* font)
{
    const LOGFONT& lf = font->lf;
    font->desc = pango_font_description_new();
    std::string family = FamilyOf(lf);
    pango_font_description_set_family(font->desc, family.c_str());
    // Zero or less asks for the default weight, and larger values are held to 1000, the top of
    // Pango's range.
    int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(lf.lfWeight, 1000);
    pango_font_description_set_weight(font->desc, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(font->desc, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    int em;
    // A negative lfHeight gives the em size itself (-16 is an em of 16), a positive one the height
    // of the whole cell, and zero the default of 12.
    if (lf.lfHeight < 0)
        em = -lf.lfHeight;
    else if (lf.lfHeight > 0)
    {
        // The ratio of cell to em is not known beforehand, so the font is measured at 100 pixels
        // and scaled. If that cell is 117 high, an lfHeight of 20 gives 2000 / 117, rounded to an
        // em of 17.
        pango_font_description_set_absolute_size(font->desc, 100.0 * PANGO_SCALE);
        ReadMetrics(font);
        int cell = std::max(font->ascent + font->descent, 1);
        em = std::max(1, static_cast<int>(std::lround(lf.lfHeight * 100.0 / cell)));
    }
    else
        em = 12;
    font->emPx = em;
    pango_font_description_set_absolute_size(font->desc, static_cast<double>(em) * PANGO_SCALE);
    // Replaces the metrics of the trial size, so it has to follow the final size.
    ReadMetrics(font);
}

// Falls back to the stock system font when the DC is null or its font handle does not resolve.
CGdiFont* GdiFontOf(CGdiDC* dc)
{
    CGdiFont* font = dc ? GdiObjectAs<CGdiFont>(dc->s.font, OBJ_FONT) : nullptr;
    if (!font)
        font = GdiObjectAs<CGdiFont>(GetStockObject(SYSTEM_FONT), OBJ_FONT);
    return font;
}

// Measures through the cached layout and stores the result in its cache entry, so repeated
// measuring of the same text costs a lookup. A negative cx in the entry means not measured yet; a
// text too long for the cache has no entry and is measured each time.
static bool MeasureText(CGdiFont* font, const CPreparedText& text, int width, bool wrap, PangoEllipsizeMode ellipsize,
                        int* w, int* h)
{
    CTextLayoutCache::CEntry* entry = nullptr;
    PangoLayout* layout = GetLayout(font, text, width, wrap, ellipsize, PANGO_ALIGN_LEFT, false, &entry);
    if (entry && entry->cx >= 0)
    {
        *w = entry->cx;
        *h = entry->cy;
    }
    else
    {
        LayoutSize(layout, font, w, h);
        if (entry)
        {
            entry->cx = *w;
            entry->cy = *h;
        }
    }
    g_object_unref(layout);
    return true;
}

BOOL GetTextExtentPoint32(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc || !psizl || (c > 0 && !lpString) || c < 0)
        return FALSE;
    CGdiFont* font = GdiFontOf(dc);
    CPreparedText text;
    text.utf8 = ToUtf8(lpString, c, nullptr);
    int w = 0, h = 0;
    MeasureText(font, text, -1, false, PANGO_ELLIPSIZE_NONE, &w, &h);
    psizl->cx = c == 0 ? 0 : w + dc->s.charExtra * c;
    // One line's height, even if the text holds line breaks.
    psizl->cy = font->ascent + font->descent;
    return TRUE;
}

BOOL GetTextExtentPoint(HDC hdc, LPCWSTR lpString, int c, LPSIZE lpsz)
{
    return GetTextExtentPoint32(hdc, lpString, c, lpsz);
}

BOOL GetTextExtentExPoint(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit, LPINT lpnDx, LPSIZE lpSize)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc || cchString < 0 || (cchString > 0 && !lpszString))
        return FALSE;
    CGdiFont* font = GdiFontOf(dc);
    std::vector<int> offsets;
    CPreparedText text;
    text.utf8 = ToUtf8(lpszString, cchString, &offsets);
    PangoLayout* layout = GetLayout(font, text, -1, false, PANGO_ELLIPSIZE_NONE, PANGO_ALIGN_LEFT, false);
    int fit = 0;
    int total = 0;
    // Each step takes the right edge of a character in the laid-out text, so kerning and shaping
    // count, and adds the extra spacing up to there. With edges at 7 and 14 and a charExtra of 1
    // the extents are 8 and 16; an nMaxExtent of 10 then gives a fit of 1.
    for (int i = 0; i < cchString; ++i)
    {
        PangoRectangle pos;
        pango_layout_index_to_pos(layout, offsets[static_cast<size_t>(i)], &pos);
        int end = static_cast<int>(std::lround((pos.x + pos.width) / static_cast<double>(PANGO_SCALE))) + dc->s.charExtra * (i + 1);
        if (pos.width == 0 && i > 0)
            end = total;  // second half of a surrogate pair
        // Keeps the extents from going down, so that the last i that passes the test below is the
        // end of a fitting prefix.
        total = std::max(total, end);
        if (lpnDx)
            lpnDx[i] = total;
        // A negative nMaxExtent means no limit. The loop goes on after the limit, as lpnDx and
        // lpSize describe the whole text.
        if (total <= nMaxExtent || nMaxExtent < 0)
            fit = i + 1;
    }
    g_object_unref(layout);
    if (lpnFit)
        *lpnFit = fit;
    if (lpSize)
        *lpSize = SIZE{total, font->ascent + font->descent};
    return TRUE;
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC lptm)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc || !lptm)
        return FALSE;
    CGdiFont* font = GdiFontOf(dc);
    TEXTMETRIC tm{};
    tm.tmAscent = font->ascent;
    tm.tmDescent = font->descent;
    tm.tmHeight = font->ascent + font->descent;
    // The part of the cell above the em: a height of 19 with an em of 16 gives 3.
    tm.tmInternalLeading = std::max(0, tm.tmHeight - font->emPx);
    tm.tmExternalLeading = 0;
    tm.tmAveCharWidth = font->aveWidth;
    tm.tmMaxCharWidth = font->maxWidth;
    tm.tmWeight = font->lf.lfWeight ? font->lf.lfWeight : FW_NORMAL;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = font->lf.lfItalic;
    tm.tmUnderlined = font->lf.lfUnderline;
    tm.tmStruckOut = font->lf.lfStrikeOut;
    // As on Windows, the TMPF_FIXED_PITCH bit is set for a variable-pitch font.
    bool mono = FamilyOf(font->lf).find("Mono") != std::string::npos;
    // Fixed pitch is judged by "Mono" in the family name chosen by FamilyOf, so the fixed-width
    // faces mapped there count as well.
    tm.tmPitchAndFamily = static_cast<BYTE>((mono ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                                            (font->lf.lfPitchAndFamily & 0xF0));
    tm.tmCharSet = font->lf.lfCharSet;
    *lptm = tm;
    return TRUE;
}

// Reports the face name from the LOGFONT, not the family that replaces it.
int GetTextFace(HDC hdc, int c, LPWSTR lpName)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc)
        return 0;
    CGdiFont* font = GdiFontOf(dc);
    int n = static_cast<int>(std::char_traits<char16_t>::length(font->lf.lfFaceName));
    // Without a buffer the result is the size needed, including the terminating zero; with one it
    // is the number of characters copied, without the zero. "Courier" with c = 4 is cut to "Cou"
    // and returns 3.
    if (!lpName)
        return n + 1;
    if (c <= 0)
        return 0;
    int copy = std::min(n, c - 1);
    std::memcpy(lpName, font->lf.lfFaceName, static_cast<size_t>(copy) * sizeof(WCHAR));
    lpName[copy] = 0;
    return copy;
}

BOOL GetCharWidth32(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer)
{
    if (!lpBuffer || iLast < iFirst)
        return FALSE;
    // lpBuffer needs iLast - iFirst + 1 entries. If a measurement fails, the entries before it
    // have already been written.
    for (UINT ch = iFirst; ch <= iLast; ++ch)
    {
        WCHAR c = static_cast<WCHAR>(ch);
        SIZE sz;
        if (!GetTextExtentPoint32(hdc, &c, 1, &sz))
            return FALSE;
        lpBuffer[ch - iFirst] = sz.cx;
    }
    return TRUE;
}


int SetTextCharacterExtra(HDC hdc, int extra)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    // An error needs a value that is unlikely as a spacing, because 0 is a normal previous one.
    if (!dc)
        return static_cast<int>(0x80000000);
    int old = dc->s.charExtra;
    dc->s.charExtra = extra;
    return old;
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c, const INT*)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc || (c > 0 && !lpString))
        return FALSE;
    CGdiFont* font = GdiFontOf(dc);
    CGdiTarget t;
    // Nothing visible to draw on is not an error.
    if (!GdiPrepare(dc, t))
        return TRUE;
    uint32_t bk = GdiPixelOf(GdiResolveColor(dc, dc->s.bkColor));
    if (lprect && (options & ETO_OPAQUE))
    {
        RECT r = GdiLRtoDR(dc, *lprect);
        OffsetRect(&r, t.org.x, t.org.y);
        // Comes before the empty-text exit, so a call without text can be used to fill a
        // rectangle.
        GdiFillRectPixels(t, r, nullptr, bk, R2_COPYPEN);
    }
    if (c == 0)
        return TRUE;
    if (lprect && (options & ETO_CLIPPED))
    {
        RECT r = GdiLRtoDR(dc, *lprect);
        OffsetRect(&r, t.org.x, t.org.y);
        // Narrows the clip of this call's target; the DC's own clip region is not changed.
        t.clip.Intersect(r);
        if (t.clip.IsEmpty())
            return TRUE;
    }
    CPreparedText text;
    text.utf8 = ToUtf8(lpString, static_cast<int>(c), nullptr);
    int w = 0, h = 0;
    MeasureText(font, text, -1, false, PANGO_ELLIPSIZE_NONE, &w, &h);
    h = font->ascent + font->descent;
    // With TA_UPDATECP the current position replaces x and y.
    POINT ref = (dc->s.textAlign & TA_UPDATECP) ? dc->s.curPos : POINT{x, y};
    POINT p = GdiLPtoDP(dc, ref.x, ref.y);
    int px = p.x + t.org.x, py = p.y + t.org.y;
    // The bits of TA_CENTER include that of TA_RIGHT, so the masked value is compared as a whole;
    // testing the TA_RIGHT bit alone would also catch centred text. TA_BASELINE and TA_BOTTOM
    // below are related in the same way.
    UINT halign = dc->s.textAlign & (TA_CENTER | TA_RIGHT);
    if (halign == TA_CENTER)
        px -= w / 2;
    else if (halign == TA_RIGHT)
        px -= w;
    UINT valign = dc->s.textAlign & TA_BASELINE;
    // The layout is placed by its top: a baseline at 100 with an ascent of 12 starts at 88.
    if (valign == TA_BASELINE)
        py -= font->ascent;
    else if (valign == TA_BOTTOM)
        py -= h;
    if (dc->s.bkMode == OPAQUE && !(options & ETO_OPAQUE))
        GdiFillRectPixels(t, RECT{px, py, px + w, py + h}, nullptr, bk, R2_COPYPEN);
    ShowLayout(t, font, text, px, py, -1, PANGO_ALIGN_LEFT, PANGO_ELLIPSIZE_NONE, false,
               GdiPixelOf(GdiResolveColor(dc, dc->s.textColor)));
    if (dc->s.textAlign & TA_UPDATECP)
    {
        if (halign == TA_RIGHT)
            dc->s.curPos.x -= w;
        else if (halign != TA_CENTER)
            dc->s.curPos.x += w;
    }
    return TRUE;
}

BOOL TextOut(HDC hdc, int x, int y, LPCWSTR lpString, int c)
{
    // Checked before the cast, which would turn a negative count into a huge one.
    if (c < 0)
        return FALSE;
    return ExtTextOut(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}

int DrawTextEx(HDC hdc, LPWSTR lpchText, int cchText, LPRECT lprc, UINT format, LPDRAWTEXTPARAMS lpdtp)
{
    if (!lprc)
        return 0;
    // The margins are applied to a copy, so the caller's rectangle changes just for DT_CALCRECT.
    RECT rc = *lprc;
    if (lpdtp)
    {
        rc.left += lpdtp->iLeftMargin;
        rc.right -= lpdtp->iRightMargin;
    }
    int h = DrawText(hdc, lpchText, cchText, &rc, format);
    if (format & DT_CALCRECT)
    {
        if (lpdtp)
        {
            // The margins go back on around the measured text. A rectangle from 0 to 100 with
            // margins of 5 is measured from 5 to 95; text 40 wide gives 5 to 45, and the caller
            // gets 0 to 50.
            rc.left -= lpdtp->iLeftMargin;
            rc.right += lpdtp->iRightMargin;
        }
        *lprc = rc;
    }
    if (lpdtp)
        lpdtp->uiLengthDrawn = static_cast<UINT>(Length(lpchText, cchText));
    return h;
}

// Prepares and measures the text first; DT_CALCRECT ends there, and drawing goes on to the target,
// the clip, the background and the layout. The height is returned even when nothing is visible.
int DrawText(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format)
{
    CUiLockGuard lock(UiLock());
    CGdiDC* dc = GdiDC(hdc);
    if (!dc || !lprc || (!lpchText && cchText != 0))
        return 0;
    int length = Length(lpchText, cchText);
    CGdiFont* font = GdiFontOf(dc);
    CPreparedText text = Prepare(lpchText, length, format);
    bool single = (format & DT_SINGLELINE) != 0;
    // DT_SINGLELINE overrides DT_WORDBREAK.
    bool wrap = !single && (format & DT_WORDBREAK);
    PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
    if (format & DT_END_ELLIPSIS)
        ellipsize = PANGO_ELLIPSIZE_END;
    else if (format & DT_PATH_ELLIPSIS)
        ellipsize = PANGO_ELLIPSIZE_MIDDLE;
    else if (format & DT_WORD_ELLIPSIS)
        ellipsize = PANGO_ELLIPSIZE_END;
    // Measuring has to give the size of the full text, not of a shortened one.
    if (format & DT_CALCRECT)
        ellipsize = PANGO_ELLIPSIZE_NONE;
    // Work in device units: the rectangle is logical.
    RECT dr = GdiLRtoDR(dc, *lprc);
    int width = dr.right - dr.left;
    int w = 0, h = 0;
    // A rectangle with its sides swapped is measured at width 0, because a negative width would
    // mean no limit.
    MeasureText(font, text, std::max(width, 0), wrap, ellipsize, &w, &h);
    if (text.utf8.empty())
        w = 0;
    if (format & DT_CALCRECT)
    {
        // The rectangle bounds the text: a wrapped text narrower than the rectangle narrows it
        // (a tooltip with a maximum width is as wide as its text), a word wider widens it.
        lprc->right = lprc->left + GdiDPtoLP(dc, w, 0).x - GdiDPtoLP(dc, 0, 0).x;
        // A mapped size contains the mapping's origin, so the mapped zero point is subtracted to
        // leave a length.
        lprc->bottom = lprc->top + GdiDPtoLP(dc, 0, h).y - GdiDPtoLP(dc, 0, 0).y;
        return h;
    }
    if (text.utf8.empty())
        return h;
    CGdiTarget t;
    if (!GdiPrepare(dc, t))
        return h;
    OffsetRect(&dr, t.org.x, t.org.y);
    if (!(format & DT_NOCLIP))
    {
        t.clip.Intersect(dr);
        if (t.clip.IsEmpty())
            return h;
    }
    int x = dr.left, y = dr.top;
    // A layout with a width is aligned by Pango inside that width, so x stays at the left edge.
    // Without one the layout is as wide as its text and x is moved here: text 40 wide in 0 to 100
    // starts at 30 when centred and at 60 when right-aligned.
    bool constrained = wrap || ellipsize != PANGO_ELLIPSIZE_NONE;
    PangoAlignment align = PANGO_ALIGN_LEFT;
    if (format & DT_CENTER)
    {
        align = PANGO_ALIGN_CENTER;
        if (!constrained)
            x = dr.left + (width - w) / 2;
    }
    else if (format & DT_RIGHT)
    {
        align = PANGO_ALIGN_RIGHT;
        if (!constrained)
            x = dr.right - w;
    }
    // Vertical alignment applies to single-line text; other text starts at the top.
    if (single)
    {
        if (format & DT_VCENTER)
            y = dr.top + (dr.bottom - dr.top - h) / 2;
        else if (format & DT_BOTTOM)
            y = dr.bottom - h;
    }
    if (dc->s.bkMode == OPAQUE)
    {
        // The background covers the text's own box and not the rectangle. For a constrained
        // layout, x is the rectangle's edge, so the box is placed here the way Pango aligns the
        // text.
        int shown = constrained ? std::min(w, width) : w;
        int bx = x;
        if (constrained)
            bx = (format & DT_CENTER) ? dr.left + (width - shown) / 2 : (format & DT_RIGHT) ? dr.right - shown : dr.left;
        GdiFillRectPixels(t, RECT{bx, y, bx + shown, y + h}, nullptr, GdiPixelOf(GdiResolveColor(dc, dc->s.bkColor)),
                          R2_COPYPEN);
    }
    ShowLayout(t, font, text, x, y, constrained ? width : -1, align, ellipsize, wrap,
               GdiPixelOf(GdiResolveColor(dc, dc->s.textColor)));
    return h;
}

// Counts the layouts of the calling thread; each thread has its own cache.
int HeadlessTextLayoutCount()
{
    return static_cast<int>(CTextLayoutCache::OfThisThread().GetCount());
}

void HeadlessForgetTextLayouts()
{
    // Empties the calling thread's cache alone, so the next measurement or drawing on it builds
    // its layouts anew.
    CTextLayoutCache::OfThisThread().Clear();
}
