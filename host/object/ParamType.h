// Value type codes shared by parameter blocks and function publishing.
//
// A code names the kind of a value: a parameter's type in a block descriptor,
// or an argument's and a result's type in a published function. A table
// variant is the base code with TYPE_TAB set; a by-reference argument has
// TYPE_BY_REF set. The codes the modules' stored block designs name keep those
// values: float 0, int 1, bool 4, angle 5, percent 6, world 7, string 8,
// radio index 13, node 17, reference target 18. TYPE_BOOL (4) is the declared Boolean of functions and
// parameters (an int holding 0 or 1); TYPE_bool (46) is the plain C++ bool a
// function may store in its result. Both read as Boolean.
#pragma once

typedef int ParamType2;

constexpr ParamType2 TYPE_TAB = 0x0800;
constexpr ParamType2 TYPE_BY_REF = 0x1000;
constexpr ParamType2 TYPE_BY_PTR = 0x2000;
constexpr ParamType2 TYPE_BASE_MASK = 0x07FF;

constexpr ParamType2 TYPE_FLOAT = 0;
constexpr ParamType2 TYPE_INT = 1;
constexpr ParamType2 TYPE_RGBA = 2;  // colour, three floats
constexpr ParamType2 TYPE_POINT3 = 3;
constexpr ParamType2 TYPE_BOOL = 4;
constexpr ParamType2 TYPE_ANGLE = 5;      // float, radians
constexpr ParamType2 TYPE_PCNT_FRAC = 6;  // float, fraction shown as percent
constexpr ParamType2 TYPE_WORLD = 7;      // float, world units
constexpr ParamType2 TYPE_STRING = 8;
constexpr ParamType2 TYPE_FILENAME = 9;
constexpr ParamType2 TYPE_TIMEVALUE = 10;
constexpr ParamType2 TYPE_INDEX = 11;  // int shown one-based
constexpr ParamType2 TYPE_FRGBA = 12;  // colour with alpha, four floats
constexpr ParamType2 TYPE_RADIOBTN_INDEX = 13;
constexpr ParamType2 TYPE_MATRIX3 = 14;
constexpr ParamType2 TYPE_PBLOCK2 = 15;
constexpr ParamType2 TYPE_POINT4 = 16;
constexpr ParamType2 TYPE_INODE = 17;
constexpr ParamType2 TYPE_REFTARG = 18;
constexpr ParamType2 TYPE_MTL = 19;
constexpr ParamType2 TYPE_TEXMAP = 20;
constexpr ParamType2 TYPE_ENUM = 21;
constexpr ParamType2 TYPE_VOID = 22;
constexpr ParamType2 TYPE_INTERVAL = 23;
constexpr ParamType2 TYPE_ANGAXIS = 24;
constexpr ParamType2 TYPE_QUAT = 25;
constexpr ParamType2 TYPE_POINT2 = 26;
constexpr ParamType2 TYPE_BITARRAY = 27;
constexpr ParamType2 TYPE_CLASS = 28;
constexpr ParamType2 TYPE_OBJECT = 29;  // a reference target handed to scripts as an object
constexpr ParamType2 TYPE_CONTROL = 30;
constexpr ParamType2 TYPE_TSTR = 31;
constexpr ParamType2 TYPE_IOBJECT = 32;  // a particle-engine object (channel, container)
constexpr ParamType2 TYPE_INTERFACE = 33;
constexpr ParamType2 TYPE_DWORD = 34;  // 32-bit word
constexpr ParamType2 TYPE_COLOR_CHANNEL = 35;
constexpr ParamType2 TYPE_PTR = 36;  // an opaque pointer passed through unchanged
constexpr ParamType2 TYPE_bool = 46;

// Table variants used by blocks and functions.
constexpr ParamType2 TYPE_FLOAT_TAB = TYPE_FLOAT | TYPE_TAB;
constexpr ParamType2 TYPE_INT_TAB = TYPE_INT | TYPE_TAB;
constexpr ParamType2 TYPE_RGBA_TAB = TYPE_RGBA | TYPE_TAB;
constexpr ParamType2 TYPE_POINT3_TAB = TYPE_POINT3 | TYPE_TAB;
constexpr ParamType2 TYPE_BOOL_TAB = TYPE_BOOL | TYPE_TAB;
constexpr ParamType2 TYPE_ANGLE_TAB = TYPE_ANGLE | TYPE_TAB;
constexpr ParamType2 TYPE_PCNT_FRAC_TAB = TYPE_PCNT_FRAC | TYPE_TAB;
constexpr ParamType2 TYPE_WORLD_TAB = TYPE_WORLD | TYPE_TAB;
constexpr ParamType2 TYPE_STRING_TAB = TYPE_STRING | TYPE_TAB;
constexpr ParamType2 TYPE_FILENAME_TAB = TYPE_FILENAME | TYPE_TAB;
constexpr ParamType2 TYPE_TIMEVALUE_TAB = TYPE_TIMEVALUE | TYPE_TAB;
constexpr ParamType2 TYPE_INODE_TAB = TYPE_INODE | TYPE_TAB;
constexpr ParamType2 TYPE_REFTARG_TAB = TYPE_REFTARG | TYPE_TAB;
constexpr ParamType2 TYPE_INDEX_TAB = TYPE_INDEX | TYPE_TAB;
constexpr ParamType2 TYPE_MATRIX3_TAB = TYPE_MATRIX3 | TYPE_TAB;
constexpr ParamType2 TYPE_FRGBA_TAB = TYPE_FRGBA | TYPE_TAB;
constexpr ParamType2 TYPE_POINT4_TAB = TYPE_POINT4 | TYPE_TAB;

// By-reference variants used by published functions.
constexpr ParamType2 TYPE_TIMEVALUE_BR = TYPE_TIMEVALUE | TYPE_BY_REF;
constexpr ParamType2 TYPE_INT_TAB_BR = TYPE_INT_TAB | TYPE_BY_REF;
constexpr ParamType2 TYPE_BITARRAY_BR = TYPE_BITARRAY | TYPE_BY_REF;
constexpr ParamType2 TYPE_INODE_TAB_BR = TYPE_INODE_TAB | TYPE_BY_REF;

constexpr ParamType2 BaseType(ParamType2 t) { return t & TYPE_BASE_MASK; }
constexpr bool IsTabType(ParamType2 t) { return (t & TYPE_TAB) != 0; }
