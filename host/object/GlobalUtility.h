// Global utility plug-ins: objects a module registers under the global utility
// super class so that they live as long as the host, not as long as a scene.
//
// When the host has loaded its modules it makes one instance of every such
// class and calls Start. An instance that answers GUPRESULT_KEEP stays until
// the host stops, when Stop is called and the instance deleted (in the
// reverse order of their start); one that answers anything else is deleted at
// once, and GUPRESULT_ABORT also ends the start-up of the instances after it.
// A global utility registers what it needs for the host's whole run (action
// contexts, notification callbacks) in Start and removes it in Stop.
#pragma once

#include <cstdint>

#include "host/base/Base.h"

inline constexpr DWORD GUPRESULT_KEEP = 0x00;
inline constexpr DWORD GUPRESULT_NOKEEP = 0x01;
inline constexpr DWORD GUPRESULT_ABORT = 0x03;

class GUP {
public:
    virtual ~GUP() = default;
    // Called once the host has loaded its modules.
    virtual DWORD Start() = 0;
    // Called when the host stops, for an instance that was kept.
    virtual void Stop() = 0;
    virtual void DeleteThis() { delete this; }
};

// Starts every global utility class in the class directory that is not yet
// running; answers how many are kept. A class whose descriptor makes no
// instance is logged and skipped.
int StartGlobalUtilities();

// Stops and deletes the kept instances, the last started first.
void StopGlobalUtilities();

// The number of kept instances.
int NumRunningGlobalUtilities();
