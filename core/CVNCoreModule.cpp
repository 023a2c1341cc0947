// Module entry and exports of the core library, its string table, the string
// loader ring, the shared random seed counter and the converter factory.
//
// The core library registers no class with the host: it offers vocabulary
// (types, interfaces, the sub-operator base) that the two plug-ins use.
#include "core/CVNCoreModule.h"

#include <cstdlib>
#include <ctime>

#include "core/CVNCoreResources.h"
#include "core/CVNRawDataType.h"
#include "core/ICVNSubOperator.h"
#include "core/IPDViewItem.h"
#include "host/base/Resources.h"
#include "host/base/Version.h"
#include "host/object/ClassDirectory.h"
#include "host/object/PluginExports.h"
#include "host/object/ReferenceTarget.h"
#include "host/params/IParamBlock2.h"

namespace {

// Pairs each id with its text; GetString finds a text by id, not by position, so the order of
// entries is free and the gaps between ids do no harm. An id without an entry here has no text,
// and GetString then answers null.
const ResourceEntry kCoreStrings[] = {
    StringResource(kCoreStringDescription,
                   "Corvane Core Module (data types, interfaces and evaluation of the particle data graph)"),
    StringResource(kCoreStringFileSaveError, "File Save Error"),
    StringResource(kCoreStringNoTempFileOnSave, "Unable to write temporary file;\nwriting uncompressed scene file."),
    StringResource(kCoreStringDiskError, "Disk Error"),
    StringResource(kCoreStringNoTempFileOnLoad, "Unable to write temporary file on application drive."),
    StringResource(kCoreStringFileOpenError, "File Open Error"),
    StringResource(kCoreStringCorvane, "Corvane"),
    StringResource(kCoreStringFileWriteError, "File Write Error"),
    StringResource(kCoreStringMissingDlls, "File has missing DLLs."),
    StringResource(kCoreStringNotValidFile, "Not a valid Corvane file."),
    StringResource(kCoreStringPartiallyLoaded, "Invalid file - only partially loaded."),
    StringResource(kCoreStringErrorLoading, "Error Loading"),
    // The names of the two main object streams: a wrong text makes every
    // existing preset or cache file unreadable.
    StringResource(kCoreStringPresetStream, "Corvane Data Preset"),
    StringResource(kCoreStringCacheStream, "Corvane Cache Data"),
    StringResource(kCoreStringParameters, "Parameters"),
    StringResource(kCoreStringInputs, "Inputs"),
    StringResource(kCoreStringNewRandomSeed, "New Random Seed"),
    // The Show Data window.
    StringResource(kStrNoData, "Sub-operator does not have data to show."),
    StringResource(kStrParticles, "particles"),
    StringResource(kStrFilteredParticlesIn, "filtered particles in"),
    StringResource(kStrParticlesIn, "particles in"),
    StringResource(kStrFilteredParticlesInGroup, "filtered particles in group"),
    StringResource(kStrGroups, "groups"),
    StringResource(kStrDashes, "----------------------------------------------------------"),
    StringResource(kStrEquals, "============================="),
    StringResource(kStrParticlesInGroup, "particles in group"),
    StringResource(kStrFilteredParticles, "filtered particles"),
    StringResource(kStrHeaderValue, "Index / Value"),
    StringResource(kStrTrue, "True"),
    StringResource(kStrFalse, "False"),
    StringResource(kStrHeaderTime, "Index / Time"),
    StringResource(kStrHeaderVector, "Index / Vector"),
    StringResource(kStrHeaderPair, "Index / Coords / Object / Face"),
    StringResource(kStrHeaderComplex, "Index / Coords / Object / Face / Time"),
    StringResource(kStrHeaderQuat, "Index / Quaternion / Axis / Angle (degrees)"),
    StringResource(kStrHeaderMatrix, "Index / Component / Vector"),
    StringResource(kStrDashesQuat,
                   "-------------------------------------------------------------------------------------------------------"),
    StringResource(kStrEqualsQuat, "==================================================="),
};

// The entry count is derived from the array's size, so a text added to the table is picked up
// without a second edit.
ModuleResources g_coreResources(kCoreStrings, sizeof(kCoreStrings) / sizeof(kCoreStrings[0]));
// Stays null until DllMain runs for a process attach; CoreModuleHandle falls back on the string
// table's own module while it is null.
HINSTANCE g_moduleHandle = nullptr;

constexpr int kRingSize = 4;
// Size of one slot in characters, terminator included: LoadString cuts a text longer than 127
// characters to fit.
constexpr int kRingBufferSize = 128;
char g_ring[kRingSize][kRingBufferSize];
// Slot the next GetString call will fill, kept within 0 to kRingSize - 1 by the modulo there.
int g_ringIndex = 0;

// One counter for every seed entry point: seeds drawn in the same second
// differ whichever entry point draws them.
unsigned g_seedCounter = 0;

}  // namespace

HINSTANCE CoreModuleHandle() { return g_moduleHandle ? g_moduleHandle : g_coreResources.Module(); }

// The slot is claimed before anything can fail, so a call that answers null uses one up too.
// Starting at slot 0, four calls fill 0, 1, 2 and 3, and the fifth overwrites the text of the
// first. A caller that keeps a text longer must copy it.
char* GetString(int id) {
    char* buffer = g_ring[g_ringIndex];
    g_ringIndex = (g_ringIndex + 1) % kRingSize;
    HINSTANCE module = CoreModuleHandle();
    if (!module) return nullptr;
    // LoadString answers the number of characters copied; zero means no text was loaded, which
    // becomes null instead of a pointer to a slot without a valid text.
    if (LoadString(module, static_cast<UINT>(id), buffer, kRingBufferSize) <= 0) return nullptr;
    return buffer;
}

// Reseeds the C runtime's generator on each call, which also restarts the sequence for other users
// of std::rand that share its state. With a clock value of 1000 and the counter at 0, two draws in
// that second start from 1000 and 1001.
int CVNDrawRandomSeed() {
    std::srand(static_cast<unsigned>(std::time(nullptr)) + g_seedCounter++);
    // The remainder keeps the seed within 0 to 50000, both ends included.
    return std::rand() % 50001;
}

int ICVNSubOperator::NewRand() {
    int seed = CVNDrawRandomSeed();
    SetRand(seed);
    return seed;
}

// Stores the seed in the block at time 0 instead of calling SetRand. With a null block nothing is
// stored, yet a seed is still drawn and returned.
int ICVNSubOperator::NewRand(IParamBlock2* block, ParamID id) {
    int seed = CVNDrawRandomSeed();
    if (block) block->SetValue(id, 0, seed);
    return seed;
}

// Answers an object already set up for the conversion, or null. The pointer is a ReferenceTarget
// passed as void*, so a caller must cast it back to that type first; the object is handed over
// undeleted.
void* CreateConverterInstance(const CVNRawDataType& from, const CVNRawDataType& to) {
    // Asked before anything is created, so an impossible pair of types leaves nothing to clean up.
    if (!CanConvertDataType(from, to)) return nullptr;
    const Class_ID conditionID(0x43ca0710, 0x21083d00);
    const Class_ID convertID(0x43ca0708, 0x21083d00);
    // A Bool target selects the conditionID class, and its output type is not set below; other
    // targets use convertID and need both types accepted.
    bool toBool = to == CVNRawDataType::Bool;
    auto* object = static_cast<ReferenceTarget*>(CreateInstance(0x200, toBool ? conditionID : convertID));
    if (!object) return nullptr;
    auto* item = static_cast<IPDViewItem*>(object->GetInterface(PDVIEWITEM_INTERFACE));
    // Stays false when the object has no item interface, which sends it down the same deleting
    // path as a refused type.
    bool accepted = false;
    if (item) {
        accepted = item->SetInputType(0, from);
        // The output type is offered only after the input type was accepted.
        if (accepted && !toBool) accepted = item->SetOutputType(to);
    }
    if (accepted) return object;
    // Every refusing path deletes what it created, also an object that lacks
    // the item interface.
    object->DeleteThis();
    return nullptr;
}

// ---- module exports ----

ZAVA_PLUGIN_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_moduleHandle = module;
        // Stops the thread attach and detach notifications, which DllMain has no use for.
        DisableThreadLibraryCalls(module);
    }
    return TRUE;
}

// The text lives in a ring slot, so it is overwritten once four further texts have been loaded.
ZAVA_PLUGIN_EXPORT const TCHAR* LibDescription() { return GetString(kCoreStringDescription); }
ZAVA_PLUGIN_EXPORT int LibNumberClasses() { return 0; }
// Answers null whatever the index, in step with the class count of zero above.
ZAVA_PLUGIN_EXPORT ClassDesc* LibClassDesc(int) { return nullptr; }
ZAVA_PLUGIN_EXPORT ULONG LibVersion() { return 0x23281500; }
