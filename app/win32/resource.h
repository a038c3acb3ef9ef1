// Identifiers of the Win32 window's resources and controls.
#pragma once

#define IDI_KESTROVE 1
// LoadGlyphs adds these in this order, so they become the tool bar's images 0 to 3.
#define IDI_GLYPH_OPEN 11
#define IDI_GLYPH_SAVE 12
#define IDI_GLYPH_ABOUT 13
#define IDI_GLYPH_SETTINGS 14

#define IDC_TOOLBAR 100
// WM_COMMAND maps these to their handlers; Alt+O, Alt+S and Alt+A send the first three.
#define ID_TBOPEN 101
#define ID_TBSAVE 102
#define ID_TBABOUT 103
#define ID_TBSETTINGS 104
#define IDC_LISTVIEW 110
#define ID_MENUCOPY 201
#define ID_MENUFONT 202

#define IDD_SETTINGS 300
#define IDC_CBCOMPLETE 301
#define IDC_BTNCANCEL 302
