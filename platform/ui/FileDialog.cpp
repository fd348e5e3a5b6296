// The common file dialogs: our own explorer-style dialog over this machine's files, its hook
// and template child, the CDN_ notifications and CDM_ messages, and the headless answers.

#include "CommDlg.h"

#include "UiInternal.h"
#include "FileApi.h"
#include "PathApi.h"
#include "UserFolders.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace
{
// The dialog's own buttons beside the standard ids.
enum : int
{
    // Layout moves the three place buttons as kIdPlaceDesktop + i for i = 0 to 2, so their ids
    // must stay consecutive and in top-to-bottom order.
    kIdUp = 0x04A0,
    kIdPlaceDesktop = 0x04A1,
    kIdPlaceDocuments = 0x04A2,
    kIdPlaceComputer = 0x04A3,
};

// The layout, in pixels of the client area.
constexpr int kMargin = 8;
constexpr int kPlacesWidth = 96;
// The client area for the dialog's own controls. OnInitDialog takes the larger of this width and
// the child's, and adds the child's height: a 640 x 60 child gives a client area of 640 x 440.
constexpr int kStandardWidth = 600;
constexpr int kStandardHeight = 380;
constexpr int kLabelWidth = 88;
constexpr int kButtonWidth = 92;
constexpr int kRowHeight = 24;

// One prepared outcome for a later dialog call. path has meaning for kPath and error for kError;
// kCancel uses neither.
struct CQueuedAnswer
{
    enum Kind { kPath, kCancel, kError } kind;
    std::u16string path;
    DWORD error = 0;
};

// The error code, the answers and the remembered call are all per thread: an answer queued on one
// thread is not seen by a dialog call made on another.
thread_local DWORD t_lastError = 0;
thread_local std::deque<CQueuedAnswer> t_answers;
// The last call's record, its texts copied (the caller's buffers may be gone).
thread_local OPENFILENAMEW t_lastCall{};
// Backing storage for the pointers in t_lastCall. RememberCall points the record into these
// strings, so changing one of them elsewhere would leave the record dangling.
thread_local std::u16string t_lastFilter, t_lastTitle, t_lastDefExt, t_lastInitialDir, t_lastFile;

// One row of the file list. name is the bare name inside m_folder, or a root such as "D:\" when
// the list shows the drives.
struct CEntry
{
    std::u16string name;
    bool folder = false;
};

std::u16string Text(LPCWSTR psz)
{
    return psz ? std::u16string(psz) : std::u16string();
}

// A caller's buffer of cch characters, up to its NUL.
std::u16string Text(LPCWSTR psz, DWORD cch)
{
    // The count bounds the scan, so a buffer that is filled to its last character without a NUL is
    // not read past its end.
    if (!psz)
        return std::u16string();
    size_t n = 0;
    while (n < cch && psz[n] != 0)
        ++n;
    return std::u16string(psz, n);
}

// Folds A to Z and nothing else, so names that differ in the case of an accented letter count as
// different in matching and sorting.
std::u16string Lower(std::u16string s)
{
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
    return s;
}

// Wildcards as the file dialogs read them: '*' any run, '?' one character, case ignored; "*.*"
// is every name.
bool MatchOne(const std::u16string& name, const std::u16string& pattern)
{
    // "*.*" has to be caught here: read literally it would demand a dot and refuse a name such as
    // "README".
    if (pattern == u"*.*" || pattern == u"*")
        return true;
    const std::u16string n = Lower(name), p = Lower(pattern);
    // star is the position of the last '*' seen in the pattern, and mark is where in the name the
    // text after that '*' is currently being tried. On a mismatch the '*' swallows one more
    // character and matching resumes behind it. "a.wav" against "*.wav": 'a' fails against '.',
    // mark goes from 0 to 1, and ".wav" then matches to the end.
    size_t ni = 0, pi = 0, star = std::u16string::npos, mark = 0;
    while (ni < n.size())
    {
        if (pi < p.size() && (p[pi] == u'?' || p[pi] == n[ni]))
        {
            ++ni;
            ++pi;
        }
        else if (pi < p.size() && p[pi] == u'*')
        {
            star = pi++;
            mark = ni;
        }
        else if (star != std::u16string::npos)
        {
            // Going back to the latest '*' is enough, since whatever an earlier '*' could still
            // swallow the later one can swallow too.
            pi = star + 1;
            ni = ++mark;
        }
        else
            return false;
    }
    // The name is used up. What is left of the pattern may still match nothing if it is made of
    // '*' alone, so "abc" fits "abc*" but not "abc?".
    while (pi < p.size() && p[pi] == u'*')
        ++pi;
    return pi == p.size();
}

// Splits a filter's pattern list at the semicolons, trims spaces and drops empty pieces: "*.mid;
// *.rmi;" gives "*.mid" and "*.rmi".
std::vector<std::u16string> SplitPatterns(const std::u16string& patterns)
{
    std::vector<std::u16string> out;
    size_t start = 0;
    while (start <= patterns.size())
    {
        size_t end = patterns.find(u';', start);
        if (end == std::u16string::npos)
            end = patterns.size();
        std::u16string one = patterns.substr(start, end - start);
        while (!one.empty() && one.front() == u' ')
            one.erase(one.begin());
        while (!one.empty() && one.back() == u' ')
            one.pop_back();
        if (!one.empty())
            out.push_back(one);
        // Steps past the separator. After the last piece end equals the size, so start becomes
        // size + 1 and the loop ends; for an empty text that happens after one round.
        start = end + 1;
    }
    return out;
}

bool MatchAny(const std::u16string& name, const std::vector<std::u16string>& patterns)
{
    // No patterns means no filtering, which is what a call without any filter gets from
    // CurrentPatterns.
    if (patterns.empty())
        return true;
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::u16string& p) { return MatchOne(name, p); });
}

bool IsWildcard(const std::u16string& text)
{
    return text.find_first_of(u"*?") != std::u16string::npos;
}

// Tests for characters that cannot stand in a path. '*' and '?' pass here, because OnOk takes
// wildcard text as a filter before it calls this on a single name.
bool HasForbiddenCharacter(const std::u16string& text)
{
    for (char16_t c : text)
        if (c < 32 || c == u'<' || c == u'>' || c == u'|' || c == u'"')
            return true;
    // A colon only after a drive letter.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == u':' && i != 1)
            return true;
    return false;
}

// True for a drive prefix or a leading slash of either kind. A bare "D:" counts as absolute as
// well.
bool IsAbsolute(const std::u16string& text)
{
    return (text.size() >= 2 && text[1] == u':') || (!text.empty() && (text[0] == u'\\' || text[0] == u'/'));
}

std::u16string FullPath(const std::u16string& path)
{
    WCHAR buffer[MAX_PATH * 4];
    DWORD n = GetFullPathName(path.c_str(), static_cast<DWORD>(std::size(buffer)), buffer, nullptr);
    // A result of at least the buffer's size is the length that would have been needed, not a
    // length that was written, so the path is handed back as it came.
    if (n == 0 || n >= std::size(buffer))
        return path;
    std::u16string full(buffer, n);
    // Folder paths are kept without a trailing backslash, except for a drive root: "C:\Music\"
    // becomes "C:\Music", while "C:\" has three characters and stays whole.
    while (full.size() > 3 && full.back() == u'\\')
        full.pop_back();
    return full;
}

bool FolderExists(const std::u16string& path)
{
    DWORD attrs = GetFileAttributes(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const std::u16string& path)
{
    DWORD attrs = GetFileAttributes(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// Cuts the last component off. "C:\Music\a.wav" gives "C:\Music", "C:\Music" gives "C:\", and a
// name without a slash gives an empty text. The parent of "C:\" is "C:\" again; Navigate and the
// Up button rely on that to notice that they have reached the top.
std::u16string ParentOf(const std::u16string& path)
{
    size_t slash = path.find_last_of(u"\\/");
    if (slash == std::u16string::npos)
        return std::u16string();
    if (slash == 2 && path.size() > 1 && path[1] == u':')
        return path.substr(0, 3);  // "C:\"
    if (slash == 0)
        return path.substr(0, 1);
    return path.substr(0, slash);
}

std::u16string NameOf(const std::u16string& path)
{
    size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// A drive root already ends in a backslash, so "C:\" and "a.wav" join without doubling it. An
// empty folder yields the name alone.
std::u16string Join(const std::u16string& folder, const std::u16string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == u'\\')
        return folder + name;
    return folder + u"\\" + name;
}

std::u16string HostFolderAsProgramPath(const std::string& host)
{
    return WindowsPathFromHost(host.c_str());
}

// The drives of My Computer: C: (the host root) and each drive letter with a folder.
std::vector<std::u16string> Drives()
{
    // C: is listed without a test and comes first; the loop passes over it so that it does not
    // appear twice.
    std::vector<std::u16string> drives{u"C:\\"};
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter)
    {
        if (letter == u'C')
            continue;
        std::u16string root{letter, u':', u'\\'};
        if (FolderExists(root))
            drives.push_back(root);
    }
    return drives;
}

// The owner handed in may be a child window. A modal dialog has to disable the whole top-level
// window, so its root is used as the dialog's owner.
HWND DialogOwnerRoot(HWND hwnd)
{
    return hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
}

// One running dialog.
class CFileDialogRun
{
public:
    CFileDialogRun(LPOPENFILENAMEW ofn, bool open) : m_ofn(ofn), m_open(open)
    {
        // The filter is a run of name and pattern texts, each ended by a NUL, with an empty text
        // after the last pair. "Waves\0*.wav\0\0" gives one pair: p moves 6 characters to the
        // patterns, then 6 more to the closing NUL, where the loop stops.
        for (LPCWSTR p = ofn->lpstrFilter; p && *p;)
        {
            std::u16string name = p;
            p += name.size() + 1;
            std::u16string patterns = p;
            p += patterns.size() + 1;
            m_filters.emplace_back(name, patterns);
        }
        // nFilterIndex counts from 1 and m_type from 0. Zero or a number beyond the last filter
        // selects the first one.
        m_type = ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= m_filters.size() ? static_cast<int>(ofn->nFilterIndex) - 1 : 0;
        m_defExt = Text(ofn->lpstrDefExt);
        // The first folder: the initial folder, else the folder of the initial name, else the
        // current folder. The initial name goes into the name box.
        std::u16string initial = Text(ofn->lpstrFile, ofn->nMaxFile);
        // A caller may pass a folder instead of a file name. The dialog then opens in it with an
        // empty name box.
        if (!initial.empty() && IsAbsolute(initial) && FolderExists(initial))
        {
            m_folder = FullPath(initial);
            initial.clear();
        }
        else if (!initial.empty() && IsAbsolute(initial) && !IsWildcard(initial))
        {
            // "C:\Music\song.mid" opens in "C:\Music" with "song.mid" in the name box. If the
            // parent folder is missing, the text stays whole in the box and the folder is chosen
            // by the steps below.
            std::u16string parent = ParentOf(FullPath(initial));
            if (FolderExists(parent))
            {
                m_folder = parent;
                initial = NameOf(initial);
            }
        }
        if (m_folder.empty() && ofn->lpstrInitialDir && FolderExists(Text(ofn->lpstrInitialDir)))
            m_folder = FullPath(Text(ofn->lpstrInitialDir));
        if (m_folder.empty())
        {
            WCHAR current[MAX_PATH * 4];
            DWORD n = GetCurrentDirectory(static_cast<DWORD>(std::size(current)), current);
            m_folder = n > 0 && n < std::size(current) ? std::u16string(current, n) : std::u16string(u"C:\\");
        }
        if (IsWildcard(initial))
        {
            // An initial name such as "*.mid;*.rmi" is a filter, not a file, so it goes to
            // m_typedPatterns and the name box starts empty.
            m_typedPatterns = SplitPatterns(initial);
            initial.clear();
        }
        m_initialName = initial;
    }

    // The dialog's procedure.
    static INT_PTR CALLBACK Proc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_INITDIALOG)
        {
            // The object's address arrives with WM_INITDIALOG and is kept in the window. It must
            // be stored before OnInitDialog runs, because HookChildProc fetches it from there as
            // soon as the child is created.
            SetWindowLongPtr(hDlg, DWLP_USER, lParam);
            auto* self = reinterpret_cast<CFileDialogRun*>(lParam);
            self->m_hDlg = hDlg;
            return self->OnInitDialog();
        }
        auto* self = reinterpret_cast<CFileDialogRun*>(GetWindowLongPtr(hDlg, DWLP_USER));
        // Messages that reach the window before WM_INITDIALOG find no object yet and are left to
        // the default handling.
        if (!self)
            return FALSE;
        switch (msg)
        {
        case WM_COMMAND:
            self->OnCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_SIZE:
            self->Layout();
            return TRUE;
        case WM_DESTROY:
            // The child goes first, while the dialog still holds its pointer to this object, so
            // the hook can still be reached for the child's last messages. Clearing m_hChild then
            // makes Notify and Layout pass it over.
            if (self->m_hChild && IsWindow(self->m_hChild))
                DestroyWindow(self->m_hChild);
            self->m_hChild = nullptr;
            return FALSE;
        default:
            if (msg >= CDM_FIRST && msg <= CDM_SETDEFEXT)
            {
                // A dialog procedure's return value only says that the message was handled. The
                // answer that SendMessage gives the hook travels through DWLP_MSGRESULT.
                SetWindowLongPtr(hDlg, DWLP_MSGRESULT, self->OnCdm(msg, wParam, lParam));
                return TRUE;
            }
            return FALSE;
        }
    }

    // The error that made the dialog fail while it was made (0: none).
    DWORD m_error = 0;

private:
    // Builds the dialog in a fixed order: controls, the caller's child, the final size, the first
    // folder, and last the notifications, so that the hook finds a finished dialog when it first
    // hears from it.
    BOOL OnInitDialog()
    {
        const DWORD flags = m_ofn->Flags;
        SetWindowText(m_hDlg, m_ofn->lpstrTitle && *m_ofn->lpstrTitle ? m_ofn->lpstrTitle : (m_open ? u"Open" : u"Save As"));
        // The shorter record has no FlagsEx, so the size is tested before that field is read.
        // Callers with the shorter record get no places bar.
        m_places = m_ofn->lStructSize == sizeof(OPENFILENAMEW) && !(m_ofn->FlagsEx & OFN_EX_NOPLACESBAR);
        HFONT font = reinterpret_cast<HFONT>(SendMessage(m_hDlg, WM_GETFONT, 0, 0));
        auto make = [&](LPCWSTR cls, LPCWSTR text, DWORD style, int id, DWORD exStyle = 0) {
            // The controls are made at a nominal 10 x 10 in the corner; Layout gives them their
            // real places once the dialog's size is known.
            HWND h = CreateWindowEx(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, m_hDlg,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
            // Controls made by hand do not pick up the dialog's font by themselves; without this
            // message they would draw in the system font.
            if (h && font)
                SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            return h;
        };
        make(u"Static", u"Look &in:", SS_LEFT, stc4);
        make(u"ComboBox", u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, cmb2);
        make(u"Button", u"Up", BS_PUSHBUTTON | WS_TABSTOP, kIdUp);
        if (m_places)
        {
            // The place buttons carry no WS_TABSTOP, so the Tab key passes them by.
            make(u"Button", u"Desktop", BS_PUSHBUTTON, kIdPlaceDesktop);
            make(u"Button", u"My Documents", BS_PUSHBUTTON, kIdPlaceDocuments);
            make(u"Button", u"My Computer", BS_PUSHBUTTON, kIdPlaceComputer);
        }
        make(u"ListBox", u"", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, lst1);
        make(u"Static", u"File &name:", SS_LEFT, stc3);
        // The name box is a plain edit control under the id cmb13. OnCdm maps edt1 to it, so a
        // hook may use either id in its messages.
        make(u"Edit", m_initialName.c_str(), ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, cmb13);
        make(u"Static", u"Files of &type:", SS_LEFT, stc2);
        make(u"ComboBox", u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, cmb1);
        make(u"Button", m_open ? u"&Open" : u"&Save", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK);
        make(u"Button", u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL);
        if (flags & OFN_SHOWHELP)
            make(u"Button", u"&Help", BS_PUSHBUTTON | WS_TABSTOP, pshHelp);
        if (m_open && !(flags & OFN_HIDEREADONLY))
        {
            HWND box = make(u"Button", u"Open as &read-only", BS_AUTOCHECKBOX | WS_TABSTOP, chx1);
            SendMessage(box, BM_SETCHECK, (flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        // The name box comes first in the tab order: the dialog starts there.
        SetWindowPos(GetDlgItem(m_hDlg, cmb13), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // Items go in without a sort style, so an item's position in the box is its index in
        // m_filters.
        for (const auto& filter : m_filters)
            SendDlgItemMessage(m_hDlg, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(filter.first.c_str()));
        SendDlgItemMessage(m_hDlg, cmb1, CB_SETCURSEL, static_cast<WPARAM>(m_type), 0);

        // The hook's child: the caller's template, or an empty one when there is only a hook.
        if (flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE | OFN_ENABLEHOOK))
        {
            DLGPROC proc = (flags & OFN_ENABLEHOOK) ? HookChildProc : DefChildProc;
            const LPARAM param = reinterpret_cast<LPARAM>(m_ofn);
            // With OFN_ENABLETEMPLATEHANDLE the hInstance field holds the template itself and not
            // a module, hence the cast. This flag wins when both template flags are set, and
            // RunFileDialog tests them in the same order.
            if (flags & OFN_ENABLETEMPLATEHANDLE)
                m_hChild = CreateDialogIndirectParam(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(m_ofn->hInstance), m_hDlg, proc, param);
            else if (flags & OFN_ENABLETEMPLATE)
                m_hChild = CreateDialogParam(m_ofn->hInstance, m_ofn->lpTemplateName, m_hDlg, proc, param);
            else
                m_hChild = CreateDialogIndirectParam(nullptr, EmptyChildTemplate(), m_hDlg, proc, param);
            if (!m_hChild)
            {
                // The error is stored before the dialog is ended with IDABORT. RunFileDialog turns
                // that result into the caller's error code.
                m_error = (flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE)) ? CDERR_LOADRESFAILURE : CDERR_DIALOGFAILURE;
                EndDialog(m_hDlg, IDABORT);
                return FALSE;
            }
            ShowWindow(m_hChild, SW_SHOWNA);
            RECT rc;
            GetWindowRect(m_hChild, &rc);
            // The child's own size is taken once, here. Layout reserves this height below the
            // standard controls and stretches the width only.
            m_childHeight = rc.bottom - rc.top;
            m_childWidth = rc.right - rc.left;
        }

        // The dialog's size: its own controls, the child below them; placed at its owner's
        // corner (the program's hidden owner sits where the dialog should appear).
        RECT client{0, 0, std::max(kStandardWidth, m_childWidth), kStandardHeight + m_childHeight};
        // The adjusted rectangle starts at negative coordinates, so the window's size further down
        // is taken as right - left and bottom - top.
        AdjustWindowRectEx(&client, static_cast<DWORD>(GetWindowLongPtr(m_hDlg, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtr(m_hDlg, GWL_EXSTYLE)));
        POINT at{100, 100};
        if (HWND owner = m_ofn->hwndOwner)
        {
            RECT orc;
            GetWindowRect(owner, &orc);
            at = POINT{orc.left, orc.top};
        }
        SetWindowPos(m_hDlg, nullptr, at.x, at.y, client.right - client.left, client.bottom - client.top, SWP_NOZORDER | SWP_NOACTIVATE);
        Layout();
        // Navigate is told to stay quiet so that the hook gets CDN_INITDONE before its first
        // CDN_FOLDERCHANGE. Both are sent by hand below.
        Navigate(m_folder, false);
        // The initial name is selected whole, so typing replaces it.
        SendDlgItemMessage(m_hDlg, cmb13, EM_SETSEL, 0, -1);
        Notify(CDN_INITDONE);
        Notify(CDN_FOLDERCHANGE);
        return TRUE;
    }

    static INT_PTR CALLBACK DefChildProc(HWND, UINT msg, WPARAM, LPARAM)
    {
        return msg == WM_INITDIALOG ? TRUE : FALSE;
    }

    // The child's procedure where the caller gave a hook: the hook answers a UINT_PTR, not a
    // dialog procedure's INT_PTR, and is called as what it is. The dialog that owns the child
    // knows the hook from its WM_INITDIALOG on, before it makes the child.
    static INT_PTR CALLBACK HookChildProc(HWND hChild, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<CFileDialogRun*>(GetWindowLongPtr(GetParent(hChild), DWLP_USER));
        if (!self)
            return FALSE;
        return static_cast<INT_PTR>(self->m_ofn->lpfnHook(hChild, msg, wParam, lParam));
    }

    static LPCDLGTEMPLATE EmptyChildTemplate()
    {
        // DS_CONTROL | WS_CHILD | WS_VISIBLE, no controls, no menu, class or title, 0 x 0.
        static const WORD kTemplate[] = {0x0400, 0x5000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        return reinterpret_cast<LPCDLGTEMPLATE>(kTemplate);
    }

    void Move(int id, int x, int y, int cx, int cy)
    {
        // Optional controls such as the help button and the read-only box may not exist. Skipping
        // them here lets Layout list every control without testing flags.
        if (HWND h = GetDlgItem(m_hDlg, id))
            MoveWindow(h, x, y, cx, cy, TRUE);
    }

    // Places the controls for the current client size; it runs from OnInitDialog and on each
    // WM_SIZE. At 600 x 380 with the places bar and no child, left is 112 and right is 592, the
    // list spans y 40 to 274, and the rows below it start at 282, 312 and 342.
    void Layout()
    {
        RECT rc;
        GetClientRect(m_hDlg, &rc);
        const int cx = rc.right, bottom = rc.bottom - m_childHeight;
        const int left = m_places ? kMargin + kPlacesWidth + kMargin : kMargin;
        const int right = cx - kMargin;
        Move(stc4, left, kMargin + 4, kLabelWidth, 20);
        // For the combo boxes the height of 200 includes the list that drops down, not just the
        // closed field. The 48 leaves room for the Up button, 40 wide, and a gap of 8.
        Move(cmb2, left + kLabelWidth, kMargin, std::max(40, right - left - kLabelWidth - 48), 200);
        Move(kIdUp, right - 40, kMargin, 40, kRowHeight);
        if (m_places)
            for (int i = 0; i < 3; ++i)
                Move(kIdPlaceDesktop + i, kMargin, 40 + i * 64, kPlacesWidth, 56);
        const int rows = 3 * (kRowHeight + 6) + kMargin;
        // The lower bounds of 80 here and 40 for the widths keep sizes positive when the window is
        // pulled very small; controls may then overlap or run off the edge.
        const int listBottom = std::max(80, bottom - rows - kMargin);
        Move(lst1, left, 40, right - left, listBottom - 40);
        const int nameWidth = std::max(40, right - left - kLabelWidth - kButtonWidth - kMargin);
        int y = listBottom + kMargin;
        Move(stc3, left, y + 4, kLabelWidth, 20);
        Move(cmb13, left + kLabelWidth, y, nameWidth, kRowHeight);
        Move(IDOK, right - kButtonWidth, y, kButtonWidth, kRowHeight);
        y += kRowHeight + 6;
        Move(stc2, left, y + 4, kLabelWidth, 20);
        Move(cmb1, left + kLabelWidth, y, nameWidth, 200);
        Move(IDCANCEL, right - kButtonWidth, y, kButtonWidth, kRowHeight);
        y += kRowHeight + 6;
        Move(chx1, left + kLabelWidth, y, nameWidth, kRowHeight);
        Move(pshHelp, right - kButtonWidth, y, kButtonWidth, kRowHeight);
        if (m_hChild)
            SetWindowPos(m_hChild, nullptr, 0, bottom, std::max<int>(cx, m_childWidth), m_childHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Sends a CDN_ notification to the hook's child and returns the hook's answer, or 0 when there
    // is no hook or no child. A caller's template without a hook gets no notifications.
    LRESULT Notify(UINT code)
    {
        if (!m_hChild || !(m_ofn->Flags & OFN_ENABLEHOOK) || !IsWindow(m_hChild))
            return 0;
        OFNOTIFYW notify{};
        notify.hdr.hwndFrom = m_hDlg;
        notify.hdr.idFrom = 0;
        notify.hdr.code = code;
        notify.lpOFN = m_ofn;
        notify.pszFile = m_ofn->lpstrFile;
        // Cleared first so that a value left from an earlier message is not taken for the answer
        // to this one. It matters most for CDN_FILEOK, where anything but 0 keeps the dialog open.
        SetWindowLongPtr(m_hChild, DWLP_MSGRESULT, 0);
        return SendMessage(m_hChild, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
    }

    std::u16string NameBoxText() const
    {
        HWND box = GetDlgItem(m_hDlg, cmb13);
        int n = GetWindowTextLength(box);
        // One character more than the text, since GetWindowText also writes the NUL; the resize
        // afterwards drops it again.
        std::u16string text(static_cast<size_t>(n) + 1, u'\0');
        GetWindowText(box, text.data(), n + 1);
        text.resize(static_cast<size_t>(n));
        while (!text.empty() && text.back() == u' ')
            text.pop_back();
        while (!text.empty() && text.front() == u' ')
            text.erase(text.begin());
        return text;
    }

    void SetNameBoxText(const std::u16string& text)
    {
        SetDlgItemText(m_hDlg, cmb13, text.c_str());
    }

    std::vector<std::u16string> CurrentPatterns() const
    {
        // A pattern typed into the name box outranks the chosen type. It holds across folder
        // changes until another type is picked or another pattern is typed.
        if (!m_typedPatterns.empty())
            return m_typedPatterns;
        if (m_type >= 0 && static_cast<size_t>(m_type) < m_filters.size())
            return SplitPatterns(m_filters[static_cast<size_t>(m_type)].second);
        return {};
    }

    // Goes to a folder (empty: My Computer); false with a message when it is not there.
    bool Navigate(const std::u16string& folder, bool notify)
    {
        // The test comes before any change, so after a failure the old folder, its entries and the
        // list are still in place.
        if (!folder.empty() && !FolderExists(folder))
        {
            Message(folder + u"\nThe folder does not exist. Check the path and try again.");
            return false;
        }
        // folder may refer to m_folder itself or to an element of m_chain, both of which are
        // replaced in here. It must not be read after this line.
        m_folder = folder.empty() ? folder : FullPath(folder);
        m_entries.clear();
        if (m_folder.empty())
        {
            for (const std::u16string& drive : Drives())
                m_entries.push_back(CEntry{drive, true});
        }
        else
        {
            WIN32_FIND_DATA data;
            HANDLE find = FindFirstFile(Join(m_folder, u"*").c_str(), &data);
            const std::vector<std::u16string> patterns = CurrentPatterns();
            const bool showHidden = (m_ofn->Flags & OFN_FORCESHOWHIDDEN) != 0;
            if (find != INVALID_HANDLE_VALUE)
            {
                do
                {
                    std::u16string name = data.cFileName;
                    // Names that start with a dot are treated as hidden and appear only with
                    // OFN_FORCESHOWHIDDEN.
                    if (name == u"." || name == u".." || (!showHidden && !name.empty() && name[0] == u'.'))
                        continue;
                    bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                    // The patterns apply to files alone; folders stay listed under any filter, or
                    // the user could not walk through them.
                    if (isFolder || MatchAny(name, patterns))
                        m_entries.push_back(CEntry{name, isFolder});
                } while (FindNextFile(find, &data));
                FindClose(find);
            }
            std::sort(m_entries.begin(), m_entries.end(), [](const CEntry& a, const CEntry& b) {
                if (a.folder != b.folder)
                    return a.folder;
                return Lower(a.name) < Lower(b.name);
            });
        }
        HWND list = GetDlgItem(m_hDlg, lst1);
        SendMessage(list, LB_RESETCONTENT, 0, 0);
        for (size_t i = 0; i < m_entries.size(); ++i)
        {
            const CEntry& e = m_entries[i];
            // Folders are shown in brackets, so the text of a row is not the name to use. Drives
            // are shown plain.
            std::u16string shown = e.folder && !m_folder.empty() ? u"[" + e.name + u"]" : e.name;
            LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
            // Each row carries its index in m_entries. SelectedEntry goes by this number and not
            // by the row's text or position.
            SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
        }
        // "Look in": My Computer, then the folder's chain down to it.
        HWND look = GetDlgItem(m_hDlg, cmb2);
        SendMessage(look, CB_RESETCONTENT, 0, 0);
        // Index 0 is the empty path for My Computer. Inserting each parent at position 1 puts it
        // before its child: "C:\Music\Old" gives "", "C:\", "C:\Music", "C:\Music\Old". Positions
        // in the box equal indexes in m_chain, which the cmb2 case in OnCommand relies on.
        m_chain.assign(1, std::u16string());
        for (std::u16string f = m_folder; !f.empty();)
        {
            m_chain.insert(m_chain.begin() + 1, f);
            std::u16string parent = ParentOf(f);
            // A drive root is its own parent; without this test the loop would not end.
            if (parent == f)
                break;
            f = parent;
        }
        for (const std::u16string& f : m_chain)
            SendMessage(look, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.empty() ? u"My Computer" : f.c_str()));
        SendMessage(look, CB_SETCURSEL, m_chain.size() - 1, 0);
        if (notify)
            Notify(CDN_FOLDERCHANGE);
        return true;
    }

    void Message(const std::u16string& text)
    {
        WCHAR title[256] = {};
        GetWindowText(m_hDlg, title, 256);
        MessageBox(m_hDlg, text.c_str(), title, MB_OK | MB_ICONWARNING);
    }

    void OnCommand(int id, int code)
    {
        switch (id)
        {
        case IDOK:
            OnOk();
            break;
        case IDCANCEL:
            EndDialog(m_hDlg, IDCANCEL);
            break;
        case pshHelp:
            Notify(CDN_HELP);
            break;
        case kIdUp:
            // Going up from a drive root leads to My Computer, which is the empty path. From there
            // the button does nothing.
            if (!m_folder.empty())
                Navigate(ParentOf(m_folder) == m_folder ? std::u16string() : ParentOf(m_folder), true);
            break;
        case kIdPlaceDesktop:
        {
            std::u16string desktop = HostFolderAsProgramPath(HostDesktopFolder());
            // Where the host has no desktop folder, the button leads to the home folder.
            Navigate(FolderExists(desktop) ? desktop : HostFolderAsProgramPath(HostHomeFolder()), true);
            break;
        }
        case kIdPlaceDocuments:
            Navigate(HostFolderAsProgramPath(HostDocumentsFolder()), true);
            break;
        case kIdPlaceComputer:
            Navigate(std::u16string(), true);
            break;
        case lst1:
            if (code == LBN_SELCHANGE)
                OnListSelection();
            else if (code == LBN_DBLCLK)
                OnListOpen();
            break;
        case cmb1:
            if (code == CBN_SELCHANGE)
            {
                LRESULT sel = SendDlgItemMessage(m_hDlg, cmb1, CB_GETCURSEL, 0, 0);
                if (sel >= 0)
                {
                    m_type = static_cast<int>(sel);
                    // Choosing a type drops a typed pattern, which would otherwise still outrank
                    // the new type in CurrentPatterns.
                    m_typedPatterns.clear();
                    // The caller's record is updated, counting from 1, before the notification
                    // goes out, so the hook reads the new type from it.
                    m_ofn->nFilterIndex = static_cast<DWORD>(sel + 1);
                    Navigate(m_folder, false);
                    Notify(CDN_TYPECHANGE);
                }
            }
            break;
        case cmb2:
            if (code == CBN_SELCHANGE)
            {
                LRESULT sel = SendDlgItemMessage(m_hDlg, cmb2, CB_GETCURSEL, 0, 0);
                if (sel >= 0 && static_cast<size_t>(sel) < m_chain.size())
                    Navigate(m_chain[static_cast<size_t>(sel)], true);
            }
            break;
        default:
            break;
        }
    }

    // The entry behind the selected row, or null without a selection. The pointer leads into
    // m_entries and is good only until the next Navigate, which rebuilds that list.
    const CEntry* SelectedEntry() const
    {
        LRESULT sel = SendDlgItemMessage(m_hDlg, lst1, LB_GETCURSEL, 0, 0);
        if (sel < 0)
            return nullptr;
        auto index = static_cast<size_t>(SendDlgItemMessage(m_hDlg, lst1, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
        return index < m_entries.size() ? &m_entries[index] : nullptr;
    }

    void OnListSelection()
    {
        // Selecting a folder leaves the name box as it was, so a name typed for saving survives a
        // look around. The hook is told in both cases.
        if (const CEntry* e = SelectedEntry(); e && !e->folder)
            SetNameBoxText(e->name);
        Notify(CDN_SELCHANGE);
    }

    void OnListOpen()
    {
        const CEntry* e = SelectedEntry();
        if (!e)
            return;
        if (e->folder)
        {
            // The target is built as a separate text because Navigate clears the entries that e
            // points into.
            std::u16string target = m_folder.empty() ? e->name : Join(m_folder, e->name);
            Navigate(target, true);
            return;
        }
        // Opening a file by double-click takes the same way as typing its name and pressing the
        // button, with the same checks and prompts.
        SetNameBoxText(e->name);
        OnOk();
    }

    // Several quoted names (a multiple selection): "a.wav" "b.wav".
    static std::vector<std::u16string> QuotedNames(const std::u16string& text)
    {
        std::vector<std::u16string> names;
        size_t at = 0;
        // For "a.wav" "b.wav" the quotes at 0 and 6 enclose the first name, and the search goes on
        // at 7 to find the pair at 8 and 14. An empty pair is skipped, and an opening quote
        // without a partner ends the search.
        while ((at = text.find(u'"', at)) != std::u16string::npos)
        {
            size_t end = text.find(u'"', at + 1);
            if (end == std::u16string::npos)
                break;
            if (end > at + 1)
                names.push_back(text.substr(at + 1, end - at - 1));
            at = end + 1;
        }
        return names;
    }

    // Adds an extension to a name without a dot, provided the caller gave a default one. With
    // default "wav" and the type "*.mid;*.rmi", "tune" becomes "tune.mid"; under "*.*" it becomes
    // "tune.wav". Only the last component is searched, so a dot in a folder's name does not count.
    std::u16string WithDefaultExtension(const std::u16string& path) const
    {
        const std::u16string name = NameOf(path);
        if (m_defExt.empty() || name.find(u'.') != std::u16string::npos)
            return path;
        // The type's own extension when it names one ("*.mid"), else the default extension.
        std::u16string ext = m_defExt;
        for (const std::u16string& p : CurrentPatterns())
            if (p.size() > 2 && p.compare(0, 2, u"*.") == 0 && !IsWildcard(p.substr(2)))
            {
                ext = p.substr(2);
                break;
            }
        return path + u"." + ext;
    }

    // Decides what the text in the name box means, in this order: nothing, several quoted names, a
    // filter pattern, a folder to enter, a file to return. The order matters, as each step assumes
    // that the earlier forms have been ruled out.
    void OnOk()
    {
        std::u16string text = NameBoxText();
        if (text.empty())
        {
            // With an empty box the button opens the selected folder. OnListOpen returns after
            // entering a folder, so the two methods do not call each other endlessly.
            if (const CEntry* e = SelectedEntry(); e && e->folder)
                OnListOpen();
            return;
        }
        const DWORD flags = m_ofn->Flags;
        // Quoted text is taken apart only when the caller allows several names. Otherwise it runs
        // on to the character check below, which refuses the quotes.
        if ((flags & OFN_ALLOWMULTISELECT) && text[0] == u'"')
        {
            std::vector<std::u16string> names = QuotedNames(text);
            if (names.empty() || m_folder.empty())
                return;
            // Every name is checked before anything is accepted, so one bad name refuses the whole
            // selection. The names must lie directly in the current folder, because the result has
            // room for a single folder.
            for (const std::u16string& name : names)
                if (HasForbiddenCharacter(name) || name.find_first_of(u"\\/") != std::u16string::npos)
                {
                    Message(name + u"\nThe file name is not valid.");
                    return;
                }
                else if ((flags & OFN_FILEMUSTEXIST) && !FileExists(Join(m_folder, name)))
                {
                    Message(name + u"\nFile not found.\nCheck the file name and try again.");
                    return;
                }
            Accept(m_folder, names);
            return;
        }
        if (IsWildcard(text))
        {
            // A pattern filters the list (a folder before it is entered first).
            std::u16string folder = ParentOf(text);
            // For "sub\*.wav" the folder "sub" is entered first, taken relative to the current
            // one. If that fails, the old filter stays in force.
            if (!folder.empty() && !Navigate(IsAbsolute(folder) ? folder : Join(m_folder, folder), true))
                return;
            m_typedPatterns = SplitPatterns(NameOf(text));
            // Going to the same folder again refills the list through the new pattern; the hook is
            // not notified, as the folder is unchanged here.
            Navigate(m_folder, false);
            SetNameBoxText(NameOf(text));
            return;
        }
        if (HasForbiddenCharacter(text))
        {
            Message(text + u"\nThe file name is not valid.");
            return;
        }
        if (!IsAbsolute(text) && m_folder.empty())
        {
            if (FolderExists(text + u"\\"))
                Navigate(text + u"\\", true);
            else
                Message(text + u"\nThe file name is not valid.");
            return;
        }
        std::u16string full = FullPath(IsAbsolute(text) ? text : Join(m_folder, text));
        // The folder test comes before the extension is added, so typing the name of a folder
        // enters it instead of producing a file name from it.
        if (FolderExists(full))
        {
            // The box is emptied before the hook hears of the new folder, so that the hook may
            // put a name into it.
            if (Navigate(full, false))
            {
                SetNameBoxText(std::u16string());
                Notify(CDN_FOLDERCHANGE);
            }
            return;
        }
        const std::u16string parent = ParentOf(full);
        if (parent.empty() || !FolderExists(parent))
        {
            Message(full + u"\nThe path does not exist.\nCheck the path and try again.");
            return;
        }
        // The extension is settled before the existence test, so the messages and prompts below
        // speak of the very file that will be returned.
        full = WithDefaultExtension(full);
        const bool exists = FileExists(full);
        if (m_open && (flags & OFN_FILEMUSTEXIST) && !exists)
        {
            Message(full + u"\nFile not found.\nCheck the file name and try again.");
            return;
        }
        // Reached for a missing file only when OFN_FILEMUSTEXIST is not set, since that flag has
        // already refused it above.
        if (m_open && (flags & OFN_CREATEPROMPT) && !exists)
        {
            WCHAR title[256] = {};
            GetWindowText(m_hDlg, title, 256);
            std::u16string ask = full + u"\nThis file does not exist.\nDo you want to create it?";
            if (MessageBox(m_hDlg, ask.c_str(), title, MB_YESNO | MB_ICONQUESTION) != IDYES)
                return;
        }
        if (!m_open && (flags & OFN_OVERWRITEPROMPT) && exists)
        {
            WCHAR title[256] = {};
            GetWindowText(m_hDlg, title, 256);
            std::u16string ask = full + u" already exists.\nDo you want to replace it?";
            if (MessageBox(m_hDlg, ask.c_str(), title, MB_YESNO | MB_ICONWARNING) != IDYES)
                return;
        }
        Accept(ParentOf(full), {NameOf(full)});
    }

    // Fills the caller's record and then asks the hook for consent. The record comes first because
    // the hook looks at the chosen path through it during CDN_FILEOK. If the hook refuses, the
    // record keeps the refused name until a later choice overwrites it.
    void Accept(const std::u16string& folder, const std::vector<std::u16string>& names)
    {
        const DWORD result = FillResult(m_ofn, folder, names);
        if (result != 0)
        {
            // A buffer that is too small ends the whole dialog instead of asking again; the caller
            // learns the needed size from its buffer.
            m_error = result;
            EndDialog(m_hDlg, IDABORT);
            return;
        }
        // The box exists in an open dialog without OFN_HIDEREADONLY. Elsewhere the caller's
        // OFN_READONLY flag is left as it was.
        if (HWND box = GetDlgItem(m_hDlg, chx1))
        {
            if (SendMessage(box, BM_GETCHECK, 0, 0) == BST_CHECKED)
                m_ofn->Flags |= OFN_READONLY;
            else
                m_ofn->Flags &= ~static_cast<DWORD>(OFN_READONLY);
        }
        if (Notify(CDN_FILEOK) != 0)
            return;  // the hook keeps the dialog open
        EndDialog(m_hDlg, IDOK);
    }

    LRESULT OnCdm(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        // Answers with the size needed, the NUL included, whether or not anything was copied:
        // "C:\Music" returns 9. A buffer that is too small is left untouched, so a hook can ask
        // with no buffer first.
        auto give = [&](const std::u16string& text) -> LRESULT {
            const size_t need = text.size() + 1;
            if (lParam && wParam >= need)
            {
                auto* out = reinterpret_cast<LPWSTR>(lParam);
                std::copy(text.begin(), text.end(), out);
                out[text.size()] = 0;
            }
            return static_cast<LRESULT>(need);
        };
        switch (msg)
        {
        case CDM_GETSPEC:
            return give(NameBoxText());
        case CDM_GETFILEPATH:
        {
            std::u16string name = NameBoxText();
            // My Computer has no path that a relative name could be joined to, so the answer is
            // -1.
            if (m_folder.empty() && !IsAbsolute(name))
                return -1;
            return give(IsAbsolute(name) ? name : Join(m_folder, name));
        }
        case CDM_GETFOLDERPATH:
            return m_folder.empty() ? -1 : give(m_folder);
        case CDM_GETFOLDERIDLIST:
            return 0;  // no ID lists at this layer
        case CDM_SETCONTROLTEXT:
        {
            const int id = static_cast<int>(wParam) == edt1 ? cmb13 : static_cast<int>(wParam);
            return SetDlgItemText(m_hDlg, id, reinterpret_cast<LPCWSTR>(lParam));
        }
        case CDM_HIDECONTROL:
            if (HWND h = GetDlgItem(m_hDlg, static_cast<int>(wParam) == edt1 ? cmb13 : static_cast<int>(wParam)))
                ShowWindow(h, SW_HIDE);
            return 0;
        case CDM_SETDEFEXT:
            m_defExt = Text(reinterpret_cast<LPCWSTR>(lParam));
            return 0;
        default:
            return 0;
        }
    }

public:
    // Writes the answer into the caller's record: the path (or the folder and the names), the
    // offsets and the file title. 0, or FNERR_BUFFERTOOSMALL with the size needed in the
    // buffer's first WORD.
    static DWORD FillResult(LPOPENFILENAMEW ofn, const std::u16string& folder, const std::vector<std::u16string>& names)
    {
        std::u16string out;
        if (names.size() == 1)
            out = Join(folder, names[0]);
        else
        {
            out = folder;
            // Several names are laid out as the folder and then each name, every part ended by a
            // NUL, with one more NUL written after the end. "C:\Music" with "a.wav" and "b.wav"
            // takes 9 + 6 + 6 characters, so need is 22.
            out.push_back(0);
            for (const std::u16string& name : names)
            {
                out += name;
                out.push_back(0);
            }
        }
        const size_t need = out.size() + 1;
        if (!ofn->lpstrFile || ofn->nMaxFile < need)
        {
            // The size goes into a single 16-bit character, so anything larger is reported as
            // 0xFFFF.
            if (ofn->lpstrFile && ofn->nMaxFile >= 1)
                ofn->lpstrFile[0] = static_cast<WCHAR>(std::min<size_t>(need, 0xFFFF));
            return FNERR_BUFFERTOOSMALL;
        }
        std::copy(out.begin(), out.end(), ofn->lpstrFile);
        ofn->lpstrFile[out.size()] = 0;
        if (names.size() == 1)
        {
            // For "C:\Music\song.mid" the length is 17 and the name has 8 characters, so
            // nFileOffset is 9. The dot is at 4 within the name, which puts nFileExtension at 14,
            // on the 'm'.
            const size_t offset = out.size() - names[0].size();
            ofn->nFileOffset = static_cast<WORD>(offset);
            const size_t dot = names[0].find_last_of(u'.');
            // Without a dot the offset points at the closing NUL, so the caller reads an empty
            // extension there.
            ofn->nFileExtension = dot == std::u16string::npos ? static_cast<WORD>(out.size()) : static_cast<WORD>(offset + dot + 1);
            if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0)
            {
                // The title is cut to fit with its NUL: with room for 5 characters, "song.mid" is
                // stored as "song".
                const size_t n = std::min<size_t>(names[0].size(), ofn->nMaxFileTitle - 1);
                std::copy(names[0].begin(), names[0].begin() + static_cast<ptrdiff_t>(n), ofn->lpstrFileTitle);
                ofn->lpstrFileTitle[n] = 0;
            }
            const std::u16string defExt = Text(ofn->lpstrDefExt);
            const std::u16string ext = dot == std::u16string::npos ? std::u16string() : names[0].substr(dot + 1);
            // Compared without regard to case. A name without an extension differs from any
            // default extension; without a default the flag is cleared.
            if (!defExt.empty() && Lower(ext) != Lower(defExt))
                ofn->Flags |= OFN_EXTENSIONDIFFERENT;
            else
                ofn->Flags &= ~static_cast<DWORD>(OFN_EXTENSIONDIFFERENT);
        }
        else
        {
            // Points at the first name, just behind the folder's NUL: 9 for "C:\Music".
            ofn->nFileOffset = static_cast<WORD>(folder.size() + 1);
            ofn->nFileExtension = 0;
        }
        return 0;
    }

private:
    // The caller's record, not owned. It is read and written throughout the dialog's life, so it
    // has to outlive this object.
    LPOPENFILENAMEW m_ofn;
    bool m_open;
    bool m_places = false;
    HWND m_hDlg = nullptr;
    HWND m_hChild = nullptr;
    int m_childWidth = 0;
    int m_childHeight = 0;
    std::vector<std::pair<std::u16string, std::u16string>> m_filters;
    int m_type = 0;
    std::vector<std::u16string> m_typedPatterns;
    std::u16string m_defExt;
    // The folder on show, as a full path; empty stands for My Computer, and code that joins names
    // to it has to consider that case.
    std::u16string m_folder;
    std::u16string m_initialName;
    std::vector<CEntry> m_entries;
    std::vector<std::u16string> m_chain;
};

// The dialog's frame: a resizable or fixed modal frame, no controls (they are made at
// WM_INITDIALOG), the shell dialog font.
std::vector<WORD> FrameTemplate(bool sizing)
{
    // A dialog template in memory as 16-bit words: the style low word first, the extended style, a
    // control count of 0, position and size, then empty menu, class and title. DS_SETFONT makes
    // the point size 8 and the face name that follows part of the template. The size of 300 x 200
    // is provisional; OnInitDialog sets the real one.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | WS_CLIPCHILDREN | (sizing ? WS_THICKFRAME : 0);
    std::vector<WORD> t{static_cast<WORD>(style), static_cast<WORD>(style >> 16), 0, 0, 0, 0, 0, 300, 200, 0, 0, 0, 8};
    for (const char16_t* p = u"MS Shell Dlg"; *p; ++p)
        t.push_back(*p);
    t.push_back(0);
    return t;
}

// Takes the copy before the dialog can write to the record, so lpstrFile in it is the name the
// caller passed in and not the answer.
void RememberCall(const OPENFILENAMEW& ofn)
{
    t_lastCall = ofn;
    t_lastFilter.clear();
    for (LPCWSTR p = ofn.lpstrFilter; p && *p;)
    {
        std::u16string one = p;
        t_lastFilter += one;
        t_lastFilter.push_back(0);
        p += one.size() + 1;
    }
    // The closing empty text of the list, so the copy can be walked in the same way as the
    // caller's filter.
    t_lastFilter.push_back(0);
    t_lastTitle = Text(ofn.lpstrTitle);
    t_lastDefExt = Text(ofn.lpstrDefExt);
    t_lastInitialDir = Text(ofn.lpstrInitialDir);
    t_lastFile = Text(ofn.lpstrFile, ofn.nMaxFile);
    // The pointers are set after all the strings have their final contents, since assigning to a
    // string may move its buffer. A pointer that was null in the call stays null.
    t_lastCall.lpstrFilter = ofn.lpstrFilter ? t_lastFilter.c_str() : nullptr;
    t_lastCall.lpstrTitle = ofn.lpstrTitle ? t_lastTitle.c_str() : nullptr;
    t_lastCall.lpstrDefExt = ofn.lpstrDefExt ? t_lastDefExt.c_str() : nullptr;
    t_lastCall.lpstrInitialDir = ofn.lpstrInitialDir ? t_lastInitialDir.c_str() : nullptr;
    t_lastCall.lpstrFile = ofn.lpstrFile ? t_lastFile.data() : nullptr;
}

// Common path of both dialogs: check the record, then either take a queued answer or run the
// dialog. A FALSE with the error code still 0 means that the user cancelled.
BOOL RunFileDialog(LPOPENFILENAMEW ofn, bool open)
{
    t_lastError = 0;
    if (!ofn)
    {
        t_lastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    if (ofn->lStructSize != sizeof(OPENFILENAMEW) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W)
    {
        t_lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    // Recorded ahead of the remaining checks, so a call refused by one of them still shows up in
    // HeadlessLastFileDialog.
    RememberCall(*ofn);
    if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook)
    {
        t_lastError = CDERR_NOHOOK;
        return FALSE;
    }
    if ((ofn->Flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE)) && !ofn->hInstance)
    {
        t_lastError = CDERR_NOHINSTANCE;
        return FALSE;
    }
    // Looking for the template now gives a missing one its own error code; later it could only be
    // seen as a failure to create the child.
    if ((ofn->Flags & OFN_ENABLETEMPLATE) && !(ofn->Flags & OFN_ENABLETEMPLATEHANDLE) &&
        !FindDialogTemplate(ofn->hInstance, ofn->lpTemplateName, nullptr))
    {
        t_lastError = CDERR_FINDRESFAILURE;
        return FALSE;
    }
    if (!ofn->lpstrFile || ofn->nMaxFile == 0)
    {
        t_lastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    if (ofn->hwndOwner && !IsWindow(ofn->hwndOwner))
    {
        t_lastError = CDERR_DIALOGFAILURE;
        return FALSE;
    }
    // Answers are used up after the checks, one for each call and in the order queued. A call
    // refused above leaves the queue as it is.
    if (!t_answers.empty())
    {
        CQueuedAnswer answer = t_answers.front();
        t_answers.pop_front();
        switch (answer.kind)
        {
        case CQueuedAnswer::kPath:
            // The path is stored as given: no test that the file exists, no default extension, no
            // prompts and no call to the hook. A buffer that is too small fails just as in the
            // real dialog.
            t_lastError = CFileDialogRun::FillResult(ofn, ParentOf(answer.path), {NameOf(answer.path)});
            return t_lastError == 0;
        case CQueuedAnswer::kCancel:
            return FALSE;
        case CQueuedAnswer::kError:
            t_lastError = answer.error;
            return FALSE;
        }
    }
    CFileDialogRun run(ofn, open);
    // Held in a variable because the dialog call takes a bare pointer into the vector.
    std::vector<WORD> frame = FrameTemplate((ofn->Flags & OFN_ENABLESIZING) != 0);
    INT_PTR result = DialogBoxIndirectParam(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(frame.data()), DialogOwnerRoot(ofn->hwndOwner),
                                            CFileDialogRun::Proc, reinterpret_cast<LPARAM>(&run));
    // -1 means that the dialog could not be created at all, while IDABORT comes from this class
    // when the child or the result failed. Where no specific error was stored, the general one is
    // reported.
    if (result == -1)
    {
        t_lastError = run.m_error ? run.m_error : CDERR_DIALOGFAILURE;
        return FALSE;
    }
    if (result == IDABORT)
    {
        t_lastError = run.m_error ? run.m_error : CDERR_DIALOGFAILURE;
        return FALSE;
    }
    return result == IDOK;
}
}  // namespace

BOOL GetOpenFileName(LPOPENFILENAMEW lpofn)
{
    return RunFileDialog(lpofn, true);
}

BOOL GetSaveFileName(LPOPENFILENAMEW lpofn)
{
    return RunFileDialog(lpofn, false);
}

// Reading the code does not clear it; the next file dialog call on this thread does.
DWORD CommDlgExtendedError()
{
    return t_lastError;
}

// Queues a path for the next dialog call on this thread that has no earlier answer waiting. Open
// and save calls draw on the same queue.
void HeadlessQueueFileDialogAnswer(LPCWSTR lpszPath)
{
    t_answers.push_back(CQueuedAnswer{CQueuedAnswer::kPath, Text(lpszPath), 0});
}

void HeadlessQueueFileDialogCancel()
{
    t_answers.push_back(CQueuedAnswer{CQueuedAnswer::kCancel, std::u16string(), 0});
}

// Makes a later call fail with this code, which CommDlgExtendedError then returns.
void HeadlessQueueFileDialogError(DWORD dwError)
{
    t_answers.push_back(CQueuedAnswer{CQueuedAnswer::kError, std::u16string(), dwError});
}

// The record belongs to this thread and is overwritten by its next dialog call, so callers should
// copy what they want to keep. Before the first call it is all zeros.
const OPENFILENAMEW* HeadlessLastFileDialog()
{
    return &t_lastCall;
}
