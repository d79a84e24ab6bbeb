// Numbers of the window system: messages, styles, notifications, virtual keys,
// answers, colours and metrics. The values are the ones the classic desktop API
// used, so that code above this layer reads the way its design was written
// (notification 2, message 0x88E0, ES_PASSWORD...). Written for this program;
// only the constants it uses are here.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tl {

// ---- Messages -------------------------------------------------------------
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;  // lparam: CreateStruct*; -1 refuses
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;       // lparam: client x | y << 16
constexpr uint32_t WM_SIZE = 0x0005;       // lparam: client width | height << 16
constexpr uint32_t WM_ACTIVATE = 0x0006;   // wparam: WA_*; lparam: the other window
constexpr uint32_t WM_SETFOCUS = 0x0007;   // wparam: window that lost it
constexpr uint32_t WM_KILLFOCUS = 0x0008;  // wparam: window that gets it
constexpr uint32_t WM_ENABLE = 0x000A;
constexpr uint32_t WM_SETTEXT = 0x000C;  // lparam: const char* (NUL-terminated)
constexpr uint32_t WM_GETTEXT = 0x000D;  // wparam: buffer size; lparam: char*
constexpr uint32_t WM_GETTEXTLENGTH = 0x000E;
constexpr uint32_t WM_PAINT = 0x000F;  // wparam: Canvas* (client coordinates)
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;        // wparam: exit code
constexpr uint32_t WM_ERASEBKGND = 0x0014;  // wparam: Canvas*
constexpr uint32_t WM_SHOWWINDOW = 0x0018;
constexpr uint32_t WM_DRAWITEM = 0x002B;    // wparam: id; lparam: DrawItem*
constexpr uint32_t WM_VKEYTOITEM = 0x002E;  // wparam: vk | caret << 16; lparam: list
constexpr uint32_t WM_CHARTOITEM = 0x002F;
constexpr uint32_t WM_SETFONT = 0x0030;  // wparam: FontId
constexpr uint32_t WM_GETFONT = 0x0031;
constexpr uint32_t WM_NCCREATE = 0x0081;
constexpr uint32_t WM_NCDESTROY = 0x0082;
constexpr uint32_t WM_GETDLGCODE = 0x0087;
// Mouse on the frame: wparam is the HT_* part, lparam the desktop point.
constexpr uint32_t WM_NCMOUSEMOVE = 0x00A0;
constexpr uint32_t WM_NCLBUTTONDOWN = 0x00A1;
constexpr uint32_t WM_NCLBUTTONUP = 0x00A2;
constexpr uint32_t WM_KEYDOWN = 0x0100;  // wparam: virtual key; lparam: KF_* bits
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;  // wparam: Windows-1252 byte
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_COMMAND = 0x0111;  // wparam: id | code << 16; lparam: control
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_TIMER = 0x0113;    // wparam: timer id; lparam: TimerProc or 0
constexpr uint32_t WM_HSCROLL = 0x0114;  // wparam: SB_* | pos << 16; lparam: bar control
constexpr uint32_t WM_VSCROLL = 0x0115;
constexpr uint32_t WM_CTLCOLOREDIT = 0x0133;  // wparam: Canvas*; lparam: control
constexpr uint32_t WM_CTLCOLORLISTBOX = 0x0134;
constexpr uint32_t WM_CTLCOLORBTN = 0x0135;
constexpr uint32_t WM_CTLCOLORSTATIC = 0x0138;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;  // lparam: client x | y << 16
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;  // wparam high half: signed delta (120 a notch)
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;

// Activation states (WM_ACTIVATE wparam).
constexpr uintptr_t WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;

// Frame parts (WM_NC* wparam).
constexpr uintptr_t HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTHSCROLL = 6, HTVSCROLL = 7,
                    HTBORDER = 18, HTCLOSE = 20;

// Mouse-message wparam bits.
constexpr uintptr_t MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8;

// System commands (WM_SYSCOMMAND wparam).
constexpr uintptr_t SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060,
                    SC_RESTORE = 0xF120;

// Bits of the lparam of key messages. Bits 0-15 hold the repeat count.
constexpr intptr_t KF_SHIFT = 1 << 16;  // Shift was down
constexpr intptr_t KF_CTRL = 1 << 17;   // Ctrl was down
constexpr intptr_t KF_TEXT = 1 << 18;   // a printable character comes by itself (text input)
constexpr intptr_t KF_ALT = 1 << 29;
constexpr intptr_t KF_UP = intptr_t(1) << 31;

// ---- Window styles --------------------------------------------------------
constexpr uint32_t WS_OVERLAPPED = 0x00000000;
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_MINIMIZE = 0x20000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_MAXIMIZE = 0x01000000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_DLGFRAME = 0x00400000;
constexpr uint32_t WS_CAPTION = 0x00C00000;  // border and dialog frame together
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_HSCROLL = 0x00100000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
constexpr uint32_t WS_OVERLAPPEDWINDOW =
    WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

constexpr uint32_t WS_EX_DLGMODALFRAME = 0x00000001;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
constexpr uint32_t WS_EX_STATICEDGE = 0x00020000;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;
constexpr uint32_t WS_EX_WINDOWEDGE = 0x00000100;
constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200;
constexpr uint32_t WS_EX_NOACTIVATE = 0x08000000;

// Class styles.
constexpr uint32_t CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008;

// Position for "let the system choose" in WsCreateWindow.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ---- EDIT -----------------------------------------------------------------
constexpr uint32_t ES_LEFT = 0x0000, ES_CENTER = 0x0001, ES_RIGHT = 0x0002, ES_MULTILINE = 0x0004,
                   ES_UPPERCASE = 0x0008, ES_LOWERCASE = 0x0010, ES_PASSWORD = 0x0020,
                   ES_AUTOVSCROLL = 0x0040, ES_AUTOHSCROLL = 0x0080, ES_NOHIDESEL = 0x0100,
                   ES_READONLY = 0x0800, ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;

constexpr uint32_t EM_GETSEL = 0x00B0;  // wparam/lparam: int* start, end (may be 0)
constexpr uint32_t EM_SETSEL = 0x00B1;  // wparam: start; lparam: end (-1 = to the end)
constexpr uint32_t EM_LINESCROLL = 0x00B6;
constexpr uint32_t EM_SCROLLCARET = 0x00B7;
constexpr uint32_t EM_GETMODIFY = 0x00B8;
constexpr uint32_t EM_SETMODIFY = 0x00B9;
constexpr uint32_t EM_GETLINECOUNT = 0x00BA;
constexpr uint32_t EM_REPLACESEL = 0x00C2;  // lparam: const char*
constexpr uint32_t EM_LIMITTEXT = 0x00C5;   // wparam: limit, 0 = the largest (65,535)
constexpr uint32_t EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr uint32_t EM_SETPASSWORDCHAR = 0x00CC;
constexpr uint32_t EM_GETFIRSTVISIBLELINE = 0x00CE;
constexpr uint32_t EM_SETREADONLY = 0x00CF;
constexpr uint32_t EM_GETLIMITTEXT = 0x00D5;
// Ours: a read-only multi-line EDIT takes a long text (a report) of up to
// kEditLongTextMax bytes. wparam: byte count; lparam: const char*. Returns 1,
// or 0 (text unchanged) for another kind of EDIT or a text too long.
constexpr uint32_t EM_SETLONGTEXT = 0x04E0;
constexpr size_t kEditLongTextMax = 64u * 1024 * 1024 - 1;

constexpr uint16_t EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300,
                   EN_UPDATE = 0x0400, EN_MAXTEXT = 0x0501, EN_HSCROLL = 0x0601,
                   EN_VSCROLL = 0x0602;

// ---- BUTTON ---------------------------------------------------------------
constexpr uint32_t BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2,
                   BS_AUTOCHECKBOX = 0x3, BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF, BS_BITMAP = 0x80,
                   BS_LEFT = 0x100, BS_RIGHT = 0x200, BS_CENTER = 0x300, BS_PUSHLIKE = 0x1000,
                   BS_NOTIFY = 0x4000;

constexpr uint32_t BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_GETSTATE = 0x00F2,
                   BM_SETSTATE = 0x00F3, BM_SETSTYLE = 0x00F4, BM_CLICK = 0x00F5,
                   BM_GETIMAGE = 0x00F6, BM_SETIMAGE = 0x00F7;
constexpr uintptr_t IMAGE_BITMAP = 0;
constexpr intptr_t BST_UNCHECKED = 0, BST_CHECKED = 1, BST_PUSHED = 4, BST_FOCUS = 8;
constexpr uint16_t BN_CLICKED = 0, BN_DOUBLECLICKED = 5, BN_SETFOCUS = 6, BN_KILLFOCUS = 7;

// Owner drawing (DrawItem).
constexpr uint32_t ODT_LISTBOX = 2, ODT_BUTTON = 4, ODT_STATIC = 5;
constexpr uint32_t ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4;
constexpr uint32_t ODS_SELECTED = 1, ODS_GRAYED = 2, ODS_DISABLED = 4, ODS_CHECKED = 8,
                   ODS_FOCUS = 0x10, ODS_DEFAULT = 0x20;

// ---- STATIC ---------------------------------------------------------------
constexpr uint32_t SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_LEFTNOWORDWRAP = 0xC,
                   SS_TYPEMASK = 0x1F, SS_NOTIFY = 0x100, SS_CENTERIMAGE = 0x200,
                   SS_SUNKEN = 0x1000;
constexpr uint16_t STN_CLICKED = 0, STN_DBLCLK = 1;

// ---- LISTBOX --------------------------------------------------------------
constexpr uint32_t LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_NOINTEGRALHEIGHT = 0x100,
                   LBS_WANTKEYBOARDINPUT = 0x400;
constexpr uint32_t LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182,
                   LB_RESETCONTENT = 0x0184, LB_SETCURSEL = 0x0186, LB_GETSEL = 0x0187,
                   LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189, LB_GETTEXTLEN = 0x018A,
                   LB_GETCOUNT = 0x018B, LB_GETTOPINDEX = 0x018E, LB_FINDSTRING = 0x018F,
                   LB_SETTOPINDEX = 0x0197, LB_SETITEMDATA = 0x019A, LB_GETITEMDATA = 0x0199,
                   LB_SETCARETINDEX = 0x019E, LB_GETCARETINDEX = 0x019F, LB_SETITEMHEIGHT = 0x01A0,
                   LB_GETITEMHEIGHT = 0x01A1;
constexpr intptr_t LB_ERR = -1;
constexpr uint16_t LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3, LBN_SETFOCUS = 4,
                   LBN_KILLFOCUS = 5;

// ---- Scroll bars ----------------------------------------------------------
constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2;
constexpr uint32_t SBS_HORZ = 0, SBS_VERT = 1;
constexpr uint16_t SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3,
                   SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7,
                   SB_ENDSCROLL = 8;
constexpr uint32_t SBM_SETPOS = 0x00E0, SBM_GETPOS = 0x00E1, SBM_SETRANGE = 0x00E2,
                   SBM_GETRANGE = 0x00E3;  // wparam/lparam: int* min, max

// ---- Showing and placing --------------------------------------------------
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMAXIMIZED = 3, SW_MAXIMIZE = 3,
              SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWNA = 8, SW_RESTORE = 9;
constexpr uint32_t SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOACTIVATE = 0x10,
                   SWP_FRAMECHANGED = 0x20, SWP_SHOWWINDOW = 0x40, SWP_HIDEWINDOW = 0x80;
// Insert-after values for WsSetWindowPos (handles are never this large).
constexpr uint32_t HWND_TOP = 0, HWND_BOTTOM = 1, HWND_TOPMOST = 0xFFFFFFFF,
                   HWND_NOTOPMOST = 0xFFFFFFFE;

// Indexes of WsGetWindowLong / WsSetWindowLong; 0 and up are the class's extra slots.
constexpr int GWLP_WNDPROC = -4, GWLP_ID = -12, GWL_STYLE = -16, GWL_EXSTYLE = -20,
              GWLP_USERDATA = -21;

// ---- Message boxes --------------------------------------------------------
constexpr uint32_t MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
                   MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF;
constexpr uint32_t MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30,
                   MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0;
constexpr uint32_t MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_TOPMOST = 0x40000;
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// Pop-up menu flags.
constexpr uint32_t TPM_LEFTALIGN = 0x0, TPM_CENTERALIGN = 0x4, TPM_RIGHTALIGN = 0x8,
                   TPM_TOPALIGN = 0x0, TPM_VCENTERALIGN = 0x10, TPM_BOTTOMALIGN = 0x20,
                   TPM_RETURNCMD = 0x100;

// ---- Virtual keys ---------------------------------------------------------
// Letters and digits are their upper-case ASCII codes ('A' = 0x41, '0' = 0x30).
constexpr uint32_t VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D,
                   VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13,
                   VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21,
                   VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
                   VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
                   VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D,
                   VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F12 = 0x7B,
                   VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD,
                   VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB,
                   VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE;

// ---- Colours and metrics --------------------------------------------------
constexpr int COLOR_DESKTOP = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4,
              COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8,
              COLOR_CAPTIONTEXT = 9, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14,
              COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18,
              COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21,
              COLOR_3DLIGHT = 22, COLOR_COUNT = 23;

constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3,
              SM_CYCAPTION = 4, SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7,
              SM_CYDLGFRAME = 8, SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXEDGE = 45, SM_CYEDGE = 46;

// Stock fonts (FontStock).
constexpr int OEM_FIXED_FONT = 10, ANSI_FIXED_FONT = 11, ANSI_VAR_FONT = 12, SYSTEM_FONT = 13,
              DEFAULT_GUI_FONT = 17;

// Packing helpers of message parameters.
constexpr uintptr_t MakeWParam(uint16_t lo, uint16_t hi) {
  return uintptr_t(lo) | (uintptr_t(hi) << 16);
}
constexpr intptr_t MakeLParam(int x, int y) {
  return intptr_t(uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16));
}
constexpr uint16_t LoWord(uintptr_t v) { return uint16_t(v & 0xFFFF); }
constexpr uint16_t HiWord(uintptr_t v) { return uint16_t((v >> 16) & 0xFFFF); }
// Signed coordinates out of a mouse lparam.
constexpr int LParamX(intptr_t l) { return int16_t(uint16_t(l & 0xFFFF)); }
constexpr int LParamY(intptr_t l) { return int16_t(uint16_t((l >> 16) & 0xFFFF)); }

}  // namespace tl
