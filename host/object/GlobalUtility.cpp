// Start and stop of the global utility plug-ins (GlobalUtility.h).
#include "host/object/GlobalUtility.h"

#include <utility>
#include <vector>

#include "host/base/ClassID.h"
#include "host/base/Log.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"

namespace {

// One kept instance with the class ID it was made from. The ID lets a later start pass over the
// class; the pointer is owned here until StopGlobalUtilities deletes the instance.
struct Running {
    Class_ID id;
    GUP* instance;
};

std::vector<Running>& RunningUtilities() {
    static std::vector<Running> running;
    return running;
}

bool IsRunning(Class_ID id) {
    for (const Running& r : RunningUtilities())
        if (r.id == id) return true;
    return false;
}

}  // namespace

int StartGlobalUtilities() {
    SubClassList* list = GetClassDirectory().GetClassList(GUP_CLASS_ID);
    if (!list) return NumRunningGlobalUtilities();
    // Collected first: a Start may register further classes.
    std::vector<std::pair<Class_ID, ClassDesc*>> classes;
    for (int i = 0; i < list->Count(); ++i)
        if (ClassDesc* cd = (*list)[i].CD()) classes.emplace_back((*list)[i].ClassID(), cd);
    for (auto& [id, cd] : classes) {
        // Checked for each class as its turn comes, so an ID that was kept earlier in this same
        // loop is skipped too.
        if (IsRunning(id)) continue;
        auto* instance = static_cast<GUP*>(cd->Create(FALSE));
        if (!instance) {
            GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, "Global utility",
                                  "The global utility \"%s\" could not be created.", cd->ClassName());
            continue;
        }
        DWORD answer = instance->Start();
        if (answer == GUPRESULT_KEEP) {
            RunningUtilities().push_back({id, instance});
            continue;
        }
        // Reached for every answer but GUPRESULT_KEEP. With three classes answering 0x00, 0x03 and
        // 0x00, the first stays, the second is deleted and the third is never created.
        instance->DeleteThis();
        if (answer == GUPRESULT_ABORT) break;
    }
    return NumRunningGlobalUtilities();
}

void StopGlobalUtilities() {
    std::vector<Running>& running = RunningUtilities();
    while (!running.empty()) {
        GUP* instance = running.back().instance;
        // Taken off the list before Stop runs, so a Stop that looks at the list, or calls
        // StopGlobalUtilities itself, does not meet this instance again.
        running.pop_back();
        instance->Stop();
        instance->DeleteThis();
    }
}

int NumRunningGlobalUtilities() { return static_cast<int>(RunningUtilities().size()); }
