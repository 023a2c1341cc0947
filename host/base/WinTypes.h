// Scalar types of the host platform's C interface, as the modules spell them.
// Widths follow that platform (LONG, ULONG and DWORD are 32 bits), because
// several of these values are written to files with exactly those widths.
// Window-system types (HWND, RECT, ...) live with the user interface.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef std::uint8_t BYTE;
typedef std::uint8_t UCHAR;
typedef std::uint16_t WORD;
typedef std::uint16_t USHORT;
typedef std::uint32_t DWORD;
typedef std::uint32_t UINT;
typedef std::uint32_t ULONG;
typedef std::int32_t LONG;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;

// Pointer-sized integers: messages and window data carry pointers in them.
typedef std::intptr_t INT_PTR;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef std::uintptr_t DWORD_PTR;

// Text characters of this build: narrow, UTF-8.
typedef char TCHAR;
typedef char MCHAR;
#ifndef _T
#define _T(x) x
#endif
#ifndef _M
#define _M(x) x
#endif

// An opaque module handle. The host hands one to each loaded module; resource
// look-ups and class descriptors carry it. Nothing dereferences it.
struct HostModule;
typedef HostModule* HINSTANCE;
typedef HostModule* HMODULE;

// The longest path the modules' fixed buffers were sized for. The host itself
// uses dynamic strings and never truncates to it.
constexpr int MAX_PATH = 260;
