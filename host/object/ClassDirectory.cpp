// The class directory; see ClassDirectory.h.
#include "host/object/ClassDirectory.h"

#include "host/base/Log.h"
#include "host/object/ClassDesc.h"
#include "host/object/Hold.h"
#include "host/object/PlaceholderObject.h"

#include <algorithm>
#include <cstring>

// Files class descriptors under their super class and finds or instantiates them by the pair
// (super class id, class id). AddClass puts an owning ClassEntry in a SubClassList and a raw
// pointer to the same entry in the index map, so lookups by pair skip the lists while enumeration
// keeps registration order; removal therefore has to update both. CreateInstance goes through
// FindClass, which answers the placeholder id itself before it consults the index. Notes on
// withheld classes are kept apart and play no part in lookup.
ClassEntry::ClassEntry(ClassDesc* cd, int dllNumber, bool loaded) { Set(cd, dllNumber, loaded); }

void ClassEntry::Set(ClassDesc* newCd, int newDllNumber, bool newLoaded) {
    cd = newCd;
    dllNumber = newDllNumber;
    loaded = newLoaded;
    // The flag, ids and name are copied here, so the entry answers them later without calling the
    // descriptor. A null descriptor gives a private entry with kNoClassID, super class 0 and an
    // empty name.
    isPublic = cd && cd->IsPublic() != 0;
    classID = cd ? cd->ClassID() : kNoClassID;
    superClassID = cd ? cd->SuperClassID() : 0;
    const TCHAR* className = cd ? cd->ClassName() : nullptr;
    name = className ? className : "";
}

int SubClassList::Count(int which) const {
    // Asking for both kinds skips the scan. Otherwise each entry is tested against its own bit, so
    // a mask of 0 counts nothing.
    if ((which & ACC_ALL) == ACC_ALL) return int(entries.size());
    return int(std::count_if(entries.begin(), entries.end(), [which](const auto& e) {
        return e->IsPublic() ? (which & ACC_PUBLIC) != 0 : (which & ACC_PRIVATE) != 0;
    }));
}

int SubClassList::FindClass(Class_ID cid) const {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i]->ClassID() == cid) return int(i);
    return -1;
}

int SubClassList::FindClass(const char* className) const {
    if (!className) return -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (std::strcmp(entries[i]->ClassName().data(), className) == 0) return int(i);
    return -1;
}

ClassDirectory::ClassDirectory() = default;
ClassDirectory::~ClassDirectory() = default;

bool ClassDirectory::AddClass(ClassDesc* cd, int dllNumber, bool loaded) {
    if (!cd) {
        GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, "Class Directory",
                              "A null class descriptor was not registered.");
        return false;
    }
    SClass_ID sid = cd->SuperClassID();
    Class_ID cid = cd->ClassID();
    // Checked before anything changes, so a refused class leaves no empty list behind and the
    // index keeps pointing at the first entry.
    if (index.count({sid, cid})) {
        const TCHAR* name = cd->ClassName();
        GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, "Class Directory",
                              "Class \"%s\" not registered: SuperID =0x%X, ClassID =(0x%X,0x%X) is already taken.",
                              name ? name : "", unsigned(sid), unsigned(cid.PartA()), unsigned(cid.PartB()));
        return false;
    }
    SubClassList* list = GetClassList(sid);
    if (!list) {
        lists.push_back(std::make_unique<SubClassList>(sid));
        list = lists.back().get();
    }
    list->entries.push_back(std::make_unique<ClassEntry>(cd, dllNumber, loaded));
    // The list holds entries by unique_ptr, so this raw pointer stays valid when the vector grows
    // or shifts.
    index[{sid, cid}] = list->entries.back().get();
    return true;
}

void ClassDirectory::NoteWithheldClass(Class_ID cid, const std::string& name, const std::string& why) {
    const bool byName = cid == Class_ID();
    for (Withheld& w : withheld)
        if (w.cid == cid && (!byName || w.name == name)) {
            w.name = name;
            w.why = why;
            return;
        }
    withheld.push_back({cid, name, why});
}

std::string ClassDirectory::WhyWithheld(Class_ID cid, const std::string& name) const {
    for (const Withheld& w : withheld)
        if (w.cid == Class_ID() ? w.name == name : w.cid == cid) return w.why;
    return {};
}

void ClassDirectory::RemoveDllClasses(int dllNumber) {
    for (auto& list : lists) {
        auto& entries = list->entries;
        for (auto it = entries.begin(); it != entries.end();) {
            if ((*it)->DllNumber() == dllNumber) {
                // The key is read from the entry, so the index must be cleaned before the list
                // erase destroys it.
                index.erase({(*it)->SuperClassID(), (*it)->ClassID()});
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    // A super class whose classes are all gone keeps no list, so that its later
    // registrations start a list at the end of the directory again.
    std::erase_if(lists, [](const auto& list) { return list->entries.empty(); });
}

SubClassList* ClassDirectory::GetClassList(SClass_ID sid) {
    for (auto& list : lists)
        if (list->SuperID() == sid) return list.get();
    return nullptr;
}

ClassEntry* ClassDirectory::FindClassEntry(SClass_ID sid, Class_ID cid) {
    auto it = index.find({sid, cid});
    return it == index.end() ? nullptr : it->second;
}

ClassDesc* ClassDirectory::FindClass(SClass_ID sid, Class_ID cid) {
    if (cid == kPlaceholderClassID) {
        // Made on the first request for a super class and then kept, so later calls return the
        // same descriptor, owned by the directory.
        auto& desc = placeholders[sid];
        if (!desc) desc = std::make_unique<PlaceholderClassDesc>(sid);
        return desc.get();
    }
    ClassEntry* entry = FindClassEntry(sid, cid);
    // CD() is null for an entry that is not loaded, so such a class looks unknown to callers here.
    return entry ? entry->CD() : nullptr;
}

void* ClassDirectory::CreateInstance(SClass_ID sid, Class_ID cid) {
    ClassDesc* cd = FindClass(sid, cid);
    if (!cd) return nullptr;
    HoldSuspendGuard suspend;
    return cd->Create(FALSE);
}
