// IPDViewItem: the Data View side of a sub-operator.
//
// The Data View keeps nothing of an item's appearance itself: every property
// (box location, size, order, selection, names, activity, socket locations,
// wire selections) lives as AppData chunks on the item's self node, so that it
// is saved with the scene, copied into presets and undone with the host's
// undo. This mixin reads each chunk once into its cache; setters write the
// chunk and the cache together, put their own undo record while the hold is
// holding and notify the item's dependents. A chunk shorter than its layout
// reads as absent, and socket indices outside 0..15 are refused.
//
// Besides the stored state the mixin carries the items operations that span
// the graph: activation along the wires, block heads, moves, dynamic names,
// input checks and copying the state onto a clone.
#pragma once

#include <cstdint>

#include "core/CVNRawDataType.h"
#include "host/base/ClassID.h"
#include "host/base/Strings.h"
#include "host/base/Tab.h"
#include "host/object/FPInterface.h"
#include "host/ui/WinDefs.h"

class IParamBlock2;
class IParamMap2;
class ReferenceTarget;

constexpr Interface_ID PDVIEWITEM_INTERFACE(0x3fcd6c3c, 0x1eb34500);

// AppData sub-ids of the item state (stored in scene and preset files).
namespace PDViewItemChunk {
constexpr DWORD kComments = 0x774a1976;
constexpr DWORD kActive = 0x774a1977;
constexpr DWORD kLocation = 0x774a1979;
constexpr DWORD kZOrder = 0x774a197a;
constexpr DWORD kWidth = 0x774a197b;
constexpr DWORD kSelected = 0x774a197c;
constexpr DWORD kBlockSelected = 0x774a197d;
constexpr DWORD kOpen = 0x774a197e;
constexpr DWORD kLocked = 0x774a197f;
constexpr DWORD kName = 0x774a1980;
constexpr DWORD kHandle = 0x774a1981;
constexpr DWORD kBlockName = 0x774a1982;
constexpr DWORD kFlipped = 0x774a1983;
constexpr DWORD kInGroup = 0x774a1984;
constexpr DWORD kUseDynamicName = 0x774a1985;
constexpr DWORD kBoxSelected = 0x774a1986;
constexpr DWORD kBookmark = 0x774a1987;
constexpr DWORD kFilterLocation = 0x774a3111;
constexpr DWORD kFilterWireSelected = 0x774a3112;
constexpr DWORD kOutputLocation = 0x774a3113;
constexpr DWORD kInputLocationBase = 0x774a3114;      // + socket 0..15
constexpr DWORD kInputWireSelectedBase = 0x774a7fc8;  // + socket 0..15
}  // namespace PDViewItemChunk

class IPDViewItem : public FPMixinInterface {
public:
    static constexpr int kMaxSockets = 16;
    static constexpr int kDefaultWidth = 120;

    IPDViewItem() = default;

    Interface_ID GetID() override { return PDVIEWITEM_INTERFACE; }
    FPInterfaceDesc* GetDesc() override { return GetDescByID(PDVIEWITEM_INTERFACE); }

    // ---- virtual operations, in slot order ----
    virtual int NumPDViewParamBlocks() = 0;
    virtual IParamBlock2* GetPDViewParamBlock(int i) = 0;
    virtual bool HasIcon() { return false; }
    virtual HBITMAP GetActiveIcon() { return nullptr; }
    virtual HBITMAP GetInactiveIcon() { return nullptr; }
    virtual bool GetDynamicName(CStr& name, bool& extra) {
        (void)name;
        extra = false;
        return false;
    }
    virtual bool GetDynamicName(CStr& name) {
        bool extra = false;
        return GetDynamicName(name, extra);
    }
    virtual bool IsInstanced() = 0;
    virtual const char* GetDefaultName() = 0;
    virtual ReferenceTarget* GetFilterNode() { return nullptr; }
    virtual void SetFilterNode(ReferenceTarget* source) { (void)source; }
    virtual bool HasOutput() { return true; }
    virtual bool ReservedOutputQuery() { return false; }
    virtual CVNRawDataType GetOutputType() { return CVNRawDataType::Undef; }
    virtual bool SetOutputType(CVNRawDataType type) {
        (void)type;
        return false;
    }
    virtual int NumInputs() = 0;
    virtual int MaxInputs() = 0;
    virtual bool ReservedInputQuery() { return false; }
    virtual ReferenceTarget* GetInputNode(int i) {
        (void)i;
        return nullptr;
    }
    virtual void SetInputNode(int i, ReferenceTarget* source) { (void)i, (void)source; }
    virtual CVNRawDataType GetInputType(int i) {
        (void)i;
        return CVNRawDataType::Undef;
    }
    virtual bool SetInputType(int i, CVNRawDataType type) {
        (void)i, (void)type;
        return false;
    }
    virtual bool CanFlip() { return true; }
    // The object that carries the AppData chunks (the sub-operator itself).
    virtual ReferenceTarget* GetSelfNode() = 0;
    virtual HWND ShowData(HWND parent, long x, long y) {
        (void)parent, (void)x, (void)y;
        return nullptr;
    }
    virtual void RemoveShowDataDlgs() {}

    // ---- stored state: getters ----
    bool HasComments();
    CStr GetComments();
    CStr GetName();
    CStr GetBlockName();
    bool IsUsingDynamicName();
    bool IsActive();
    bool IsBlockActive() { return IsActive(); }
    void GetLocation(int& x, int& y);
    int GetZOrder();
    int GetWidth();
    bool GetSelected();
    bool GetBlockSelected();
    bool GetBoxSelected();
    bool GetOpen();
    bool GetLocked();
    unsigned long GetHandle();
    void GetFilterLocation(int& a, int& b, int& c);
    bool GetFilterWireSelected();
    void GetOutputLocation(int& a, int& b);
    // Socket indices outside 0..15 answer the defaults of socket 0's kind
    // (location 0, 0, 0; not selected).
    void GetInputLocation(int i, int& a, int& b, int& c);
    bool GetInputWireSelected(int i);
    bool IsFlipped();
    bool GetInGroup();
    bool IsBookmark();

    // ---- stored state: setters ----
    void SetLocation(int x, int y);
    void SetZOrder(int z);
    void SetWidth(int width);
    void SetSelected(bool on);
    void SetBlockSelected(bool on);
    void SetBoxSelected(bool on);
    void SetOpen(bool on);
    void SetLocked(bool on);
    void SetFilterLocation(int a, int b, int c);
    void SetFilterWireSelected(bool on);
    void SetOutputLocation(int a, int b);
    // Refused for socket indices outside 0..15.
    void SetInputLocation(int i, int a, int b, int c);
    void SetInputWireSelected(int i, bool on);
    void Flip(bool on);
    bool Flip();
    void SetInGroup(bool on);
    void SetBookmark(bool on);
    void SetComments(const CStr& text);
    void SetName(const CStr& text);
    void SetBlockName(const CStr& text);
    void ClearSelection();

    // The name scripts see: the dynamic name when in use and available.
    CStr GetScriptName();
    void SetScriptName(const CStr& name);

    // ---- operations across the graph ----
    void GenerateHandle();
    void Activate(bool on, ReferenceTarget* sender, bool query);
    void BlockActivate(bool on) { Activate(on, nullptr, true); }
    void Move(int dx, int dy);
    IPDViewItem* GetBlockHead();
    void UseDynamicName(bool use, bool notify);
    bool VerifyInputIntegrity(bool disconnect);
    void CopyPDViewProperties(IPDViewItem* source);

    // The modeless comments window (built with the item windows).
    void EditComments(HWND parent, long x, long y);
    LRESULT commentsProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Closes the comments window without storing its text (the owner is
    // going away, or its data operator deletes it).
    void CloseCommentsWindow();
    HWND GetCommentsWindow() const { return m_commentsWnd; }
    // An open comments window is closed with its owner.
    ~IPDViewItem() override;

    // ---- parameter maps the Data View built for this item ----
    int NumPDViewParamMaps() const { return m_paramMaps.Count(); }
    IParamMap2* GetPDViewParamMap(int i) const;
    void AddPDViewParamMap(IParamMap2* map);
    void RemovePDViewParamMap(IParamMap2* map);

    // Forgets every cached value, so that the next read goes to the chunks.
    // Called when AppData is attached to the self node after it was read
    // (an object being loaded).
    void ResetPDViewCache();

    // Set for every sub-operator before a move pass; cleared by the group
    // moves for the members they moved; read by Move.
    bool m_moveFlag = false;
    // Transient mark of the Data View's full build (roots versus inner items);
    // never saved.
    bool m_usedMark = false;
    // Where the Data View last held this item's box, never saved: the place
    // (1 = back-most) of the box's entry among the graph table's box entries
    // and whether the box was the entry's root. A view opened again, or
    // rebuilt after an edit, stacks its entries and picks their roots by
    // them, so that what a click brought to the front stays in front; a
    // loaded scene has none and stacks as the sub-operator list goes.
    int m_viewEntryPlace = 0;
    bool m_viewEntryRoot = false;

protected:
    FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;

    Tab<IParamMap2*> m_paramMaps;
    HWND m_commentsWnd = nullptr;

private:
    template <class T>
    struct Cached {
        bool loaded = false;
        T value{};
    };
    struct Triple {
        int a = 0, b = 0, c = 0;
        bool operator==(const Triple&) const = default;
    };
    struct Couple {
        int a = 0, b = 0;
        bool operator==(const Couple&) const = default;
    };
    friend struct PDViewItemStateAccess;

    Cached<CStr> m_comments, m_name, m_blockName;
    Cached<bool> m_useDynamicName, m_active;
    Cached<Couple> m_location;
    Cached<int> m_zOrder, m_width;
    Cached<bool> m_selected, m_blockSelected, m_boxSelected, m_open, m_locked;
    Cached<std::uint32_t> m_handle;
    Cached<Triple> m_filterLocation;
    Cached<bool> m_filterWireSelected;
    Cached<Couple> m_outputLocation;
    Cached<Triple> m_inputLocation[kMaxSockets];
    Cached<bool> m_inputWireSelected[kMaxSockets];
    Cached<bool> m_flipped, m_inGroup, m_bookmark;

    // Generic chunk helpers for one property.
    template <class T>
    T ReadCached(Cached<T>& cache, DWORD sub, const T& fallback);
    template <class T>
    bool StoreValue(Cached<T>& cache, DWORD sub, const T& value);
    CStr ReadText(Cached<CStr>& cache, DWORD sub);
    void Notify(RefMessage message);
    bool SelfAnswersOutput();
    // The cache belongs to one revision of the self node's AppData. Any
    // change made around the item's own setters (AppData attached or merged
    // by a loader, undo of a chunk record) changes it and empties the cache.
    void SyncCache(ReferenceTarget* self);
    void NoteCacheSource(ReferenceTarget* self);
    std::uint64_t m_cacheRevision = 0;
};
