// AppData attached to an object after its Data View state was first read,
// the way the file readers attach a loaded object's AppData (merged into what
// the object made for itself): the item and the group read the attached
// values, not what they cached before.
#include <cstdlib>
#include <cstring>

#include "ReviewSupport.h"
#include "core/IPDViewGroup.h"

namespace review {
namespace {

class LateAppData : public ReviewTest {};

const Class_ID kDataViewGroup(0x64995986, 0x661d41f2);
constexpr DWORD kItemWidthChunk = 0x774a197b;   // 32-bit little-endian width
constexpr DWORD kGroupNameChunk = 0x774a1977;   // text and a zero byte
constexpr DWORD kGroupCommentChunk = 0x774a1976;

// Loaded AppData as a reader makes it, attached as the readers attach it.
void AttachLoaded(ReferenceTarget* object, DWORD sub, const void* bytes, DWORD length) {
    auto* appData = new AnimAppData;
    void* block = std::malloc(length);
    std::memcpy(block, bytes, length);
    appData->Put(object->ClassID(), object->SuperClassID(), sub, length, block);
    object->aprops.Append(appData);
}

TEST_F(LateAppData, ItemsAndGroupsReadWhatWasAttachedAfterTheirFirstRead) {
    ReferenceTarget* function = MakeSubOperator(kFunction);
    ReferenceTarget* groupObject = static_cast<ReferenceTarget*>(CreateInstance(kSubOperatorSuperClass, kDataViewGroup));
    ASSERT_NE(function, nullptr);
    ASSERT_NE(groupObject, nullptr);

    // An item of width 90 merges AppData carrying 200 under the same key.
    IPDViewItem* item = ItemOf(function);
    item->SetWidth(90);
    ASSERT_EQ(item->GetWidth(), 90);
    const unsigned char width200[4] = {200, 0, 0, 0};
    AttachLoaded(function, kItemWidthChunk, width200, 4);
    EXPECT_EQ(item->GetWidth(), 200);

    // A group read its (empty) name and comment before its AppData came.
    auto* group = static_cast<IPDViewGroup*>(groupObject->GetInterface(PDVIEWGROUP_INTERFACE));
    ASSERT_NE(group, nullptr);
    ASSERT_STREQ(group->GetName().data(), "");
    ASSERT_FALSE(group->HasComments());
    AttachLoaded(groupObject, kGroupNameChunk, "Emitters", 9);
    AttachLoaded(groupObject, kGroupCommentChunk, "Two sources", 12);
    EXPECT_STREQ(group->GetName().data(), "Emitters");
    EXPECT_STREQ(group->GetComments().data(), "Two sources");
    // Its own setter still wins over what it had cached.
    group->SetName(CStr("Sources"));
    EXPECT_STREQ(group->GetName().data(), "Sources");
    EXPECT_STREQ(group->GetComments().data(), "Two sources");

    DeleteLoose({function, groupObject});
}

}  // namespace
}  // namespace review
