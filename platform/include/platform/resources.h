// Resources of the handheld API: the icons, strings, pictures and data that
// each library (and the program) carries in its own table, built from the
// resource list in its folder. A null module means the program itself.
#pragma once

#include "platform/gdi.h"

// ---------------------------------------------------------------- names and types
// A resource name or type is either a small number (MAKEINTRESOURCE) or a
// text; a text "#123" stands for the number 123, other texts match without
// regard to case.
#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)(WORD)(i))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

// ---------------------------------------------------------------- raw resources
// A module without a resource table finds nothing (ERROR_RESOURCE_DATA_NOT_FOUND).
// LoadResource returns the resource's bytes themselves (LockResource gives
// the same pointer back); they stay valid while the module is loaded.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);

// ---------------------------------------------------------------- strings
// Copies string `id` into `buffer` (at most size - 1 characters, always
// terminated) and returns its length; size 0 stores a read-only pointer to
// the string (not terminated) in *(LPCWSTR*)buffer and returns its length.
// 0 when there is no such string.
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size);

// ---------------------------------------------------------------- icons and pictures
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2

#define LR_DEFAULTCOLOR 0x0000
#define LR_MONOCHROME 0x0001
#define LR_LOADFROMFILE 0x0010
#define LR_DEFAULTSIZE 0x0040
#define LR_SHARED 0x8000

// The icon's first picture at its own size. The icon is shared: every call
// returns the same handle, and it needs no DestroyIcon.
HICON LoadIconW(HINSTANCE module, LPCWSTR name);
// IMAGE_ICON: the stored picture nearest to cx x cy, scaled to that size
// (0 x 0: the first picture as it is); owned by the caller (DestroyIcon)
// unless LR_SHARED. IMAGE_BITMAP: a bitmap resource as a 16-bit bitmap
// (DeleteObject), scaled when a size is given.
HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
