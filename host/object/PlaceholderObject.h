// Placeholder objects stand in for objects whose class is missing when a
// stream is loaded (its module is not installed, or no longer registers the
// class). The placeholder keeps everything the stream held for the object, so
// saving it again writes the object back unchanged under its own class:
//   - the identity of the missing class (super class, class id, class name and
//     the module it came from),
//   - its references, as real references (the objects it pointed at stay
//     alive and are saved with it),
//   - its AppData (on the placeholder itself, like any object),
//   - its own chunks, as raw bytes that nobody interprets.
// A placeholder answers class id kPlaceholderClassID in the super class of the
// missing class; GetInterface(kPlaceholderInterfaceID) answers the placeholder.
#pragma once

#include "host/object/ClassDesc.h"
#include "host/object/ReferenceTarget.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr ULONG kPlaceholderInterfaceID = 0x1000;

class PlaceholderObject : public ReferenceTarget {
public:
    explicit PlaceholderObject(SClass_ID superClassID) : superClassID(superClassID) {}

    Class_ID ClassID() override { return kPlaceholderClassID; }
    SClass_ID SuperClassID() override { return superClassID; }
    void GetClassName(TSTR& s) override { s = ("Missing " + missingClassName).c_str(); }
    void* GetInterface(ULONG id) override;

    int NumRefs() override { return int(refs.size()); }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }

    // Sets the number of reference slots (all empty).
    void SetNumRefs(int n) { refs.assign(std::size_t(n), nullptr); }

    // The class the placeholder stands for.
    Class_ID missingClassID = kNoClassID;
    std::string missingClassName;
    std::string moduleFileName;  // empty for a host class
    std::string moduleDescription;
    // The object's own chunks as they were read.
    std::vector<std::uint8_t> rawChunks;

private:
    SClass_ID superClassID;
    std::vector<RefTargetHandle> refs;
};

// Creates placeholder objects of one super class. Not listed in the class
// directory; ClassDirectory::FindClass answers it for kPlaceholderClassID.
class PlaceholderClassDesc : public ClassDesc {
public:
    explicit PlaceholderClassDesc(SClass_ID superClassID) : superClassID(superClassID) {}
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return static_cast<Animatable*>(new PlaceholderObject(superClassID)); }
    const TCHAR* ClassName() override { return "Missing Class"; }
    SClass_ID SuperClassID() override { return superClassID; }
    Class_ID ClassID() override { return kPlaceholderClassID; }
    const TCHAR* Category() override { return ""; }
    const TCHAR* InternalName() override { return "MissingClass"; }

private:
    SClass_ID superClassID;
};
