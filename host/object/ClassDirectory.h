// The class directory: every class the host knows, filed by super class id.
// Each super class has one SubClassList holding its classes in registration
// order; the lists themselves are kept in the order their super classes first
// appeared. That "directory order" is what every enumeration sees, so tools
// that walk the classes (the depot, `zavahost classes`) list them the same way
// on every run.
//
// A class is named by (super class id, class id); the same class id may exist
// once per super class. Registering a pair that is already present is refused,
// so the class that registered first keeps creating the objects of that id.
#pragma once

#include "host/base/ClassID.h"
#include "host/base/Strings.h"
#include "host/base/WinTypes.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ClassDesc;

// Which classes SubClassList::Count counts.
constexpr int ACC_PUBLIC = 1;
constexpr int ACC_PRIVATE = 2;
constexpr int ACC_ALL = ACC_PUBLIC | ACC_PRIVATE;

// One class of the directory.
class ClassEntry {
public:
    ClassEntry(ClassDesc* cd, int dllNumber, bool loaded);

    // The descriptor. Every module of this host is loaded when its classes are
    // registered, so the full descriptor and the loaded one are the same.
    ClassDesc* FullCD() { return cd; }
    ClassDesc* CD() { return loaded ? cd : nullptr; }
    const CStr& ClassName() const { return name; }
    Class_ID ClassID() const { return classID; }
    SClass_ID SuperClassID() const { return superClassID; }
    // Index of the module in the DLL directory; -1 for the host's own classes.
    int DllNumber() const { return dllNumber; }
    bool IsLoaded() const { return loaded; }
    bool IsPublic() const { return isPublic; }

    // Replaces what the entry knows of its class (a loader that found the
    // descriptor of an entry it read).
    void Set(ClassDesc* cd, int dllNumber, bool loaded);

private:
    ClassDesc* cd;
    int dllNumber;
    bool loaded;
    bool isPublic;
    Class_ID classID;
    SClass_ID superClassID;
    CStr name;
};

// The classes of one super class, in registration order.
class SubClassList {
public:
    explicit SubClassList(SClass_ID superClassID) : superClassID(superClassID) {}

    SClass_ID SuperID() const { return superClassID; }
    int Count(int which = ACC_ALL) const;
    ClassEntry& operator[](int i) { return *entries[std::size_t(i)]; }
    // Index of the class, or -1.
    int FindClass(Class_ID cid) const;
    // Index of the first class with this class name, or -1.
    int FindClass(const char* className) const;

private:
    friend class ClassDirectory;
    SClass_ID superClassID;
    std::vector<std::unique_ptr<ClassEntry>> entries;
};

class ClassDirectory {
public:
    ClassDirectory();
    ~ClassDirectory();
    ClassDirectory(const ClassDirectory&) = delete;
    ClassDirectory& operator=(const ClassDirectory&) = delete;

    // Files a class under its super class. Refused (false, with a log entry)
    // for a null descriptor and for a (super class, class id) already present.
    bool AddClass(ClassDesc* cd, int dllNumber = -1, bool loaded = true);
    // Removes every class of a module (when the module is unloaded).
    void RemoveDllClasses(int dllNumber);

    // Number of super class lists and the lists in directory order.
    int Count() const { return int(lists.size()); }
    SubClassList& operator[](int i) { return *lists[std::size_t(i)]; }
    // The list of a super class; null when no class of it was registered.
    SubClassList* GetClassList(SClass_ID sid);

    ClassEntry* FindClassEntry(SClass_ID sid, Class_ID cid);
    // The descriptor of a class; the placeholder descriptor of the super class
    // for kPlaceholderClassID (which no class list shows); null for an
    // unknown class.
    ClassDesc* FindClass(SClass_ID sid, Class_ID cid);
    // A new object of the class, or null when the class is unknown or its
    // descriptor made none. The hold records nothing meanwhile: creating an
    // object for the host is not an undoable edit.
    void* CreateInstance(SClass_ID sid, Class_ID cid);

    // A class a module withholds because the file that would have made it
    // was skipped (a preset that cannot be read): a load that misses the
    // class names the file and why (`why`, a whole sentence) instead of
    // only a class the module lacks. Matched by class id, or, for a file
    // that gave none (Class_ID()), by the class's name. Noted again, a
    // class's cause replaces the earlier one.
    void NoteWithheldClass(Class_ID cid, const std::string& name, const std::string& why);
    // What was noted of the class ("" when nothing was).
    std::string WhyWithheld(Class_ID cid, const std::string& name) const;

private:
    struct Withheld {
        Class_ID cid;
        std::string name, why;
    };
    std::vector<Withheld> withheld;
    std::vector<std::unique_ptr<SubClassList>> lists;
    std::map<SClass_ID, std::unique_ptr<ClassDesc>> placeholders;
    std::map<std::pair<SClass_ID, Class_ID>, ClassEntry*> index;
};

// The host's class directory (the one the loaded modules registered with).
ClassDirectory& GetClassDirectory();
// A new object of a class of the host's class directory, or null.
void* CreateInstance(SClass_ID sid, Class_ID cid);
