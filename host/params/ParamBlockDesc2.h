// Block descriptors: what a parameter block holds and how it is shown.
//
// A ParamBlockDesc2 is built once per block kind, usually as a static object
// of a plug-in module, from one argument list in the order the modules
// declare blocks:
//
//   block id, internal name, local name (string id), class descriptor, flags,
//   [P_AUTO_CONSTRUCT] reference number,
//   [P_AUTO_UI without P_MULTIMAP] dialog template, title string, rollup flags, dialog procedure,
//   [P_AUTO_UI with P_MULTIMAP] map count, then per map: map id, dialog template, title, rollup flags, procedure,
//   then per parameter:
//     id, internal name (may be ""), type, [for tab types: initial size], flags, local name,
//     options ..., p_end
//   and a closing p_end.
//
// Options: p_default v; p_range lo hi; p_ui [map id when P_MULTIMAP] control ...;
// p_vals v1..vn (one per radio button or list item); p_prompt, p_caption,
// p_file_types (string ids); p_validator ptr; p_accessor ptr; p_sclassID id
// (the super class a reference parameter's targets have).
// Controls after p_ui: TYPE_SPINNER edit-type edit-id spinner-id scale;
// TYPE_RADIO n id1..idn; TYPE_INTLISTBOX / TYPE_INTCOMBOBOX id n item-string-ids;
// TYPE_NODELISTBOX / TYPE_STRINGLISTBOX list add replace delete (0 = none);
// every other control one id.
//
// The arguments are typed values (a variant per argument), so a wrong
// argument is reported through the assertion routine instead of reading
// garbage as C varargs would. Parameters are found by id, never by
// declaration order; ids may have gaps. AddParam appends definitions after
// declaration; the dialog fields may be changed at run time and every block
// of the descriptor follows at once.
#pragma once

#include "host/params/ParamTypes.h"

#include <type_traits>
#include <variant>
#include <vector>

class ClassDesc2;
class ParamMap2UserDlgProc;

enum ParamTag : int {
    p_end = 0x7ffe0000,
    p_default,
    p_range,
    p_ui,
    p_vals,
    p_prompt,
    p_caption,
    p_file_types,
    p_validator,
    p_accessor,
    p_sclassID,
};

// One argument of a descriptor declaration.
class DescArg {
public:
    enum class Kind { Int, Real, Text, Tag, ClassDescPtr, DlgProcPtr, ValidatorPtr, AccessorPtr, Point, Null };

    DescArg(ParamTag tag) : kind_(Kind::Tag), int_(tag) {}
    template <class T>
    requires(std::is_integral_v<T> || (std::is_enum_v<T> && !std::is_same_v<T, ParamTag>)) DescArg(T v)
        : kind_(Kind::Int), int_(static_cast<long long>(v)) {}
    DescArg(double v) : kind_(Kind::Real), real_(v) {}
    DescArg(float v) : kind_(Kind::Real), real_(v) {}
    DescArg(const char* s) : kind_(s ? Kind::Text : Kind::Null), text_(s) {}
    DescArg(std::nullptr_t) : kind_(Kind::Null) {}
    DescArg(ClassDesc2* p) : kind_(p ? Kind::ClassDescPtr : Kind::Null), ptr_(p) {}
    DescArg(ParamMap2UserDlgProc* p) : kind_(p ? Kind::DlgProcPtr : Kind::Null), ptr_(p) {}
    DescArg(PBValidator* p) : kind_(p ? Kind::ValidatorPtr : Kind::Null), ptr_(p) {}
    DescArg(PBAccessor* p) : kind_(p ? Kind::AccessorPtr : Kind::Null), ptr_(p) {}
    DescArg(const Point3& p) : kind_(Kind::Point), point_(p) {}
    DescArg(const Color& c) : kind_(Kind::Point), point_(c.r, c.g, c.b) {}

    Kind kind() const { return kind_; }
    bool IsNumber() const { return kind_ == Kind::Int || kind_ == Kind::Real; }
    bool IsTag(ParamTag t) const { return kind_ == Kind::Tag && int_ == t; }
    long long AsInt() const { return kind_ == Kind::Real ? static_cast<long long>(real_) : int_; }
    double AsReal() const { return kind_ == Kind::Int ? static_cast<double>(int_) : real_; }
    const char* AsText() const { return text_; }
    void* AsPtr() const { return ptr_; }
    const Point3& AsPoint() const { return point_; }

private:
    Kind kind_;
    long long int_ = 0;
    double real_ = 0.0;
    const char* text_ = nullptr;
    void* ptr_ = nullptr;
    Point3 point_{0.0f, 0.0f, 0.0f};
};

// One parameter definition.
struct ParamDef {
    ParamID ID = -1;
    std::string int_name;
    int type = TYPE_INT;
    int flags = 0;
    int local_name = 0;
    int tab_size = 0;  // initial entry count of a tab parameter

    PB2Value def;
    bool has_range = false;
    PB2Value range_low;
    PB2Value range_high;

    bool has_ui = false;
    int map_id = 0;
    int ctrl_type = TYPE_SPINNER;
    std::vector<int> ctrl_IDs;  // spinner: edit, spinner; lists: list[, add, replace, delete]; radio: buttons
    int edit_type = EDITTYPE_FLOAT;
    float scale = SPIN_AUTOSCALE;
    std::vector<int> items;  // string ids of list items
    std::vector<int> vals;   // stored value per radio button or list item (empty: the position)
    int prompt = 0;
    int caption = 0;
    int file_types = 0;
    PBValidator* validator = nullptr;
    PBAccessor* accessor = nullptr;
    // A reference parameter that holds objects of one super class only (a
    // sub-operator list): the loader refuses any other kind there. 0: any.
    SClass_ID ref_sclass = 0;

    // Number of radio buttons or list items.
    int NumChoices() const;
    // Stored value of choice pos (button or list position), and back (-1 when none).
    int ValueOfChoice(int pos) const;
    int ChoiceOfValue(int value) const;
};

// One map of a multi-map block.
struct ParamMapSpec {
    int map_id = 0;
    int dlg_template = 0;
    int title = 0;
    int rollup_flags = 0;
    ParamMap2UserDlgProc* dlgProc = nullptr;
};

class ParamBlockDesc2 {
public:
    template <class... A>
    requires(sizeof...(A) >= 5) explicit ParamBlockDesc2(A&&... args)
        : ParamBlockDesc2(Args{}, std::vector<DescArg>{DescArg(args)...}) {}
    ParamBlockDesc2(const ParamBlockDesc2&) = delete;
    ParamBlockDesc2& operator=(const ParamBlockDesc2&) = delete;
    ~ParamBlockDesc2();

    // Appends one parameter: id, internal name, type, [tab size], flags, local name, options ..., [p_end].
    template <class... A>
    bool AddParam(A&&... args) {
        std::vector<DescArg> list{DescArg(args)...};
        size_t pos = 0;
        return ParseParam(list, pos);
    }

    int Count() const { return static_cast<int>(paramdefs.size()); }
    // Position of a definition, or -1. Inline: every parameter read asks it.
    int IDtoIndex(ParamID id) const {
        return id < 0 || static_cast<size_t>(id) >= idToIndex_.size() ? -1 : idToIndex_[static_cast<size_t>(id)];
    }
    ParamID IndextoID(int index) const;
    const ParamDef* GetParamDef(ParamID id) const;
    ParamDef* GetParamDef(ParamID id);
    const ParamDef* FindParamByName(const char* internalName) const;
    ParamID LastID() const;

    int NumMapSpecs() const { return static_cast<int>(map_specs.size()); }
    const ParamMapSpec* GetMapSpec(int i) const;
    const ParamMapSpec* GetMapSpecByID(int mapId) const;

    bool IsClassParams() const { return (flags & P_CLASS_PARAMS) != 0; }

    // Header fields; the dialog fields may be changed while the module runs.
    BlockID ID = 0;
    std::string int_name;
    int local_name = 0;
    ClassDesc2* cd = nullptr;
    int flags = 0;
    int ref_no = -1;
    int dlg_template = 0;
    int title = 0;
    int rollup_flags = 0;
    ParamMap2UserDlgProc* dlgProc = nullptr;
    std::vector<ParamMapSpec> map_specs;
    std::vector<ParamDef> paramdefs;  // declaration order

private:
    struct Args {};
    ParamBlockDesc2(Args, std::vector<DescArg> args);
    bool ParseParam(const std::vector<DescArg>& a, size_t& pos);
    void Reindex();
    std::vector<int> idToIndex_;
};
