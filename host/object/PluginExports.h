// What a plug-in module exports for the host, by these exact names:
//
//   LibDescription()    one line describing the module
//   LibNumberClasses()  how many classes it offers; asked before LibClassDesc
//   LibClassDesc(i)     descriptor of class i, null outside 0..n-1
//   LibVersion()        must answer kHostPluginApiVersion
//   DllMain(h, r, 0)    optional: called with DLL_PROCESS_ATTACH and the
//                       module's handle once the version is accepted, and with
//                       DLL_PROCESS_DETACH before the module is unloaded
//
// A module defines each with ZAVA_PLUGIN_EXPORT in front, for example
//   ZAVA_PLUGIN_EXPORT ULONG LibVersion() { return kHostPluginApiVersion; }
#pragma once

#include "host/base/WinTypes.h"

class ClassDesc;

#define ZAVA_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;

using LibDescriptionProc = const TCHAR* (*)();
using LibNumberClassesProc = int (*)();
using LibClassDescProc = ClassDesc* (*)(int);
using LibVersionProc = ULONG (*)();
using DllMainProc = BOOL (*)(HINSTANCE, DWORD, void*);
