// Parsing of block declarations and the id index of a descriptor.
//
// The declaration list is read front to back; every malformed argument is
// reported through the assertion routine and parsing stops for that
// parameter (the definitions read so far stay usable), so a module with a
// typo in one table still loads.
#include "host/params/ParamBlockDesc2.h"

#include "host/params/ClassDesc2.h"

#include <algorithm>

namespace {

// The reported line is the one in here whichever check failed, so the words in what have to
// identify the error. A failed block id or name is reported with an empty block name, as int_name
// is not read yet.
void DescError(const ParamBlockDesc2& d, const char* what) {
    std::string text = "parameter block \"" + d.int_name + "\": " + what;
    HostAssert("ParamBlockDesc2", __LINE__, text.c_str());
}

// Null counts as 0 and a real is truncated, so 2.9 gives 2. On failure neither pos nor out
// changes, so the caller's earlier value stays in place.
bool TakeInt(const std::vector<DescArg>& a, size_t& pos, long long& out) {
    if (pos >= a.size()) return false;
    const DescArg& x = a[pos];
    if (x.kind() == DescArg::Kind::Null) {
        out = 0;
    } else if (x.IsNumber()) {
        out = x.AsInt();
    } else {
        return false;
    }
    ++pos;
    return true;
}

// The kind must match before the cast, because AsPtr gives a void pointer that may only be cast
// back to the type it was made from. A literal 0 arrives as an Int argument, not as Null, so it is
// accepted as a null pointer too.
template <class P>
bool TakePtr(const std::vector<DescArg>& a, size_t& pos, DescArg::Kind kind, P*& out) {
    if (pos >= a.size()) return false;
    const DescArg& x = a[pos];
    if (x.kind() == DescArg::Kind::Null || (x.kind() == DescArg::Kind::Int && x.AsInt() == 0)) {
        out = nullptr;
    } else if (x.kind() == kind) {
        out = static_cast<P*>(x.AsPtr());
    } else {
        return false;
    }
    ++pos;
    return true;
}

// Reads one value of the parameter's base type into v.
bool TakeValue(const std::vector<DescArg>& a, size_t& pos, int type, PB2Value& v) {
    if (pos >= a.size()) return false;
    const DescArg& x = a[pos];
    // The tab bit is stripped for every test, so a tab parameter takes one value here, of its
    // entry type.
    int base = BaseParamType(type);
    if (IsIntParamType(type)) {
        if (!x.IsNumber()) return false;
        v.i = static_cast<int>(x.AsInt());
    } else if (IsFloatParamType(type)) {
        if (!x.IsNumber()) return false;
        v.f = static_cast<float>(x.AsReal());
    } else if (base == TYPE_POINT3 || base == TYPE_RGBA) {
        if (x.kind() != DescArg::Kind::Point) return false;
        v.p = x.AsPoint();
    } else if (IsStringParamType(type)) {
        if (x.kind() == DescArg::Kind::Null) {
            v.s.clear();
        } else if (x.kind() == DescArg::Kind::Text) {
            v.s = x.AsText();
        } else {
            return false;
        }
    } else if (IsReferenceParamType(type)) {
        // A declaration can give a reference parameter no target, only an explicit null or 0.
        if (x.kind() != DescArg::Kind::Null && !(x.kind() == DescArg::Kind::Int && x.AsInt() == 0)) return false;
        v.r = nullptr;
    } else {
        return false;  // matrices take no declared default: identity
    }
    ++pos;
    return true;
}

}  // namespace

// Radio buttons are counted by their control ids. A list has one control id whatever its length,
// so its item strings are counted instead.
int ParamDef::NumChoices() const {
    if (ctrl_type == TYPE_RADIO) return static_cast<int>(ctrl_IDs.size());
    if (ctrl_type == TYPE_INTLISTBOX || ctrl_type == TYPE_INTCOMBOBOX) return static_cast<int>(items.size());
    return 0;
}

// With vals {10, 20, 30}, position 1 gives 20 and position 3 gives -1. With no vals and three
// buttons, position 1 gives 1.
int ParamDef::ValueOfChoice(int pos) const {
    if (pos < 0) return -1;
    if (pos < static_cast<int>(vals.size())) return vals[pos];
    return pos < NumChoices() ? pos : -1;
}

// Searches through ValueOfChoice, so declared values and plain positions work alike. The first
// match wins: with vals {5, 7, 7}, value 7 gives 1, and 2 gives -1.
int ParamDef::ChoiceOfValue(int value) const {
    int n = NumChoices();
    for (int k = 0; k < n; ++k) {
        if (ValueOfChoice(k) == value) return k;
    }
    return -1;
}

// Reads the header in its fixed order, then the parameters. A header error returns at once, before
// any parameter is read and before the class descriptor is told of this block.
ParamBlockDesc2::ParamBlockDesc2(Args, std::vector<DescArg> a) {
    size_t pos = 0;
    long long v = 0;
    if (!TakeInt(a, pos, v)) {
        DescError(*this, "block id expected");
        return;
    }
    ID = static_cast<BlockID>(v);
    // The name must be text or a null pointer; a number, even 0, is refused. Null leaves int_name
    // empty.
    if (pos < a.size() && a[pos].kind() == DescArg::Kind::Text) {
        int_name = a[pos].AsText();
        ++pos;
    } else if (pos < a.size() && a[pos].kind() == DescArg::Kind::Null) {
        ++pos;
    } else {
        DescError(*this, "internal name expected");
        return;
    }
    if (!TakeInt(a, pos, v)) {
        DescError(*this, "local name expected");
        return;
    }
    local_name = static_cast<int>(v);
    if (!TakePtr(a, pos, DescArg::Kind::ClassDescPtr, cd)) {
        DescError(*this, "class descriptor expected");
        return;
    }
    if (!TakeInt(a, pos, v)) {
        DescError(*this, "flags expected");
        return;
    }
    flags = static_cast<int>(v);
    // The flags decide which arguments come next, so flags and list must agree. If a reference
    // number is passed without P_AUTO_CONSTRUCT in an auto UI block, it is read as the dialog
    // template, each later value shifts by one place, and nonzero rollup flags then fail as the
    // dialog procedure.
    if (flags & P_AUTO_CONSTRUCT) {
        if (!TakeInt(a, pos, v)) {
            DescError(*this, "reference number expected");
            return;
        }
        ref_no = static_cast<int>(v);
    }
    if (flags & P_AUTO_UI) {
        if (flags & P_MULTIMAP) {
            if (!TakeInt(a, pos, v) || v < 0 || v > 64) {
                DescError(*this, "map count expected");
                return;
            }
            // A map is stored only once its five arguments have been read, so a bad one leaves the
            // complete maps before it and no partial entry.
            for (long long k = 0; k < v; ++k) {
                ParamMapSpec spec;
                long long mid = 0, tmpl = 0, ttl = 0, rf = 0;
                if (!TakeInt(a, pos, mid) || !TakeInt(a, pos, tmpl) || !TakeInt(a, pos, ttl) || !TakeInt(a, pos, rf) ||
                    !TakePtr(a, pos, DescArg::Kind::DlgProcPtr, spec.dlgProc)) {
                    DescError(*this, "map description expected");
                    return;
                }
                spec.map_id = static_cast<int>(mid);
                spec.dlg_template = static_cast<int>(tmpl);
                spec.title = static_cast<int>(ttl);
                spec.rollup_flags = static_cast<int>(rf);
                map_specs.push_back(spec);
            }
            // The single dialog fields are copies of the first map's, so a later change to one set
            // does not reach the other. A map count of 0 is accepted and leaves them at their
            // defaults.
            if (!map_specs.empty()) {
                dlg_template = map_specs[0].dlg_template;
                title = map_specs[0].title;
                rollup_flags = map_specs[0].rollup_flags;
                dlgProc = map_specs[0].dlgProc;
            }
        } else {
            long long tmpl = 0, ttl = 0, rf = 0;
            if (!TakeInt(a, pos, tmpl) || !TakeInt(a, pos, ttl) || !TakeInt(a, pos, rf) ||
                !TakePtr(a, pos, DescArg::Kind::DlgProcPtr, dlgProc)) {
                DescError(*this, "rollout description expected");
                return;
            }
            dlg_template = static_cast<int>(tmpl);
            title = static_cast<int>(ttl);
            rollup_flags = static_cast<int>(rf);
        }
    }
    // ParseParam consumes the p_end of its own parameter, so one seen here closes the block; the
    // end of the list serves as well. After a failure pos may stand inside a parameter, where
    // nothing further can be read reliably.
    while (pos < a.size() && !a[pos].IsTag(p_end)) {
        if (!ParseParam(a, pos)) break;
    }
    // Comes last, so the descriptor is handed over with its definitions in place, including when
    // parsing stopped at a bad parameter.
    if (cd) cd->AddParamBlockDesc(this);
}

// The class descriptor is not owned, but it is called here, so it must outlive this object.
ParamBlockDesc2::~ParamBlockDesc2() {
    if (cd) cd->RemoveParamBlockDesc(this);
}

// Serves both the constructor and AddParam. False does not mean that nothing was added: a bad
// option still stores the definition with the options read before it, while a bad leading field, a
// duplicate id or a negative id stores nothing.
bool ParamBlockDesc2::ParseParam(const std::vector<DescArg>& a, size_t& pos) {
    ParamDef d;
    long long v = 0;
    if (!TakeInt(a, pos, v)) {
        DescError(*this, "parameter id expected");
        return false;
    }
    d.ID = static_cast<ParamID>(v);
    if (pos < a.size() && a[pos].kind() == DescArg::Kind::Text) {
        d.int_name = a[pos].AsText();
        ++pos;
    } else if (pos < a.size() && a[pos].kind() == DescArg::Kind::Null) {
        ++pos;
    } else {
        DescError(*this, "parameter internal name expected");
        return false;
    }
    if (!TakeInt(a, pos, v)) {
        DescError(*this, "parameter type expected");
        return false;
    }
    d.type = static_cast<int>(v);
    // The size is present for tab types only and must lie in 0 to 16777216. For other types the
    // next argument is already the flags.
    if (IsTabParamType(d.type)) {
        if (!TakeInt(a, pos, v) || v < 0 || v > (1 << 24)) {
            DescError(*this, "table size expected");
            return false;
        }
        d.tab_size = static_cast<int>(v);
    }
    if (!TakeInt(a, pos, v)) {
        DescError(*this, "parameter flags expected");
        return false;
    }
    d.flags = static_cast<int>(v);
    if (!TakeInt(a, pos, v)) {
        DescError(*this, "parameter local name expected");
        return false;
    }
    d.local_name = static_cast<int>(v);
    if (BaseParamType(d.type) == TYPE_RGBA || BaseParamType(d.type) == TYPE_POINT3) d.def.p = Point3(0.0f, 0.0f, 0.0f);

    bool ok = true;
    while (ok && pos < a.size() && !a[pos].IsTag(p_end)) {
        const DescArg& tag = a[pos];
        if (tag.kind() != DescArg::Kind::Tag) {
            DescError(*this, ("option tag expected in parameter \"" + d.int_name + "\"").c_str());
            ok = false;
            break;
        }
        ++pos;
        switch (static_cast<ParamTag>(tag.AsInt())) {
            case p_default:
                ok = TakeValue(a, pos, d.type, d.def);
                break;
            case p_range:
                // Both bounds are read in the parameter's own type, and has_range is set only when
                // both were read.
                ok = TakeValue(a, pos, d.type, d.range_low) && TakeValue(a, pos, d.type, d.range_high);
                d.has_range = ok;
                break;
            case p_ui: {
                long long mid = 0, ct = 0;
                // This tests the block's flags, not d.flags. P_MULTIMAP and the parameter flag
                // P_RESET_DEFAULT are both 0x0020, so testing d.flags would expect a map id from
                // each parameter that has a reset default.
                if ((flags & P_MULTIMAP) && !TakeInt(a, pos, mid)) {
                    ok = false;
                    break;
                }
                d.map_id = static_cast<int>(mid);
                if (!TakeInt(a, pos, ct)) {
                    ok = false;
                    break;
                }
                d.has_ui = true;
                d.ctrl_type = static_cast<int>(ct);
                long long x = 0, n = 0;
                // The control type fixes how many arguments follow, so a wrong type code makes the
                // rest of the parameter misread.
                switch (d.ctrl_type) {
                    case TYPE_SPINNER: {
                        long long et = 0, e = 0, s = 0;
                        // The scale is checked in place and read with AsReal, because TakeInt
                        // would truncate a scale of 0.5 to 0.
                        ok = TakeInt(a, pos, et) && TakeInt(a, pos, e) && TakeInt(a, pos, s) && pos < a.size() &&
                             a[pos].IsNumber();
                        if (ok) {
                            d.edit_type = static_cast<int>(et);
                            d.ctrl_IDs = {static_cast<int>(e), static_cast<int>(s)};
                            d.scale = static_cast<float>(a[pos].AsReal());
                            ++pos;
                        }
                        break;
                    }
                    case TYPE_RADIO:
                        // The count is checked before the loop, whose condition includes ok, so an
                        // out-of-range count reads no ids.
                        ok = TakeInt(a, pos, n) && n >= 0 && n <= 256;
                        for (long long k = 0; ok && k < n; ++k) {
                            ok = TakeInt(a, pos, x);
                            d.ctrl_IDs.push_back(static_cast<int>(x));
                        }
                        break;
                    case TYPE_INTLISTBOX:
                    case TYPE_INTCOMBOBOX:
                        ok = TakeInt(a, pos, x) && TakeInt(a, pos, n) && n >= 0 && n <= 4096;
                        // Only the list control's own id goes here; the item strings go to items,
                        // which NumChoices counts.
                        d.ctrl_IDs = {static_cast<int>(x)};
                        for (long long k = 0; ok && k < n; ++k) {
                            long long item = 0;
                            ok = TakeInt(a, pos, item);
                            d.items.push_back(static_cast<int>(item));
                        }
                        break;
                    case TYPE_NODELISTBOX:
                    case TYPE_STRINGLISTBOX:
                        for (int k = 0; ok && k < 4; ++k) {
                            ok = TakeInt(a, pos, x);
                            d.ctrl_IDs.push_back(static_cast<int>(x));
                        }
                        break;
                    default:
                        ok = TakeInt(a, pos, x);
                        d.ctrl_IDs = {static_cast<int>(x)};
                        break;
                }
                break;
            }
            // The number of values is taken from the control, so p_ui must come before p_vals.
            // Without it the control type is still the spinner, the count is 0, and the first
            // value is then refused as a missing option tag. A radio group of three buttons takes
            // exactly three values.
            case p_vals: {
                int n = d.NumChoices();
                d.vals.clear();
                for (int k = 0; ok && k < n; ++k) {
                    long long x = 0;
                    ok = TakeInt(a, pos, x);
                    d.vals.push_back(static_cast<int>(x));
                }
                break;
            }
            case p_prompt:
                ok = TakeInt(a, pos, v);
                d.prompt = static_cast<int>(v);
                break;
            case p_caption:
                ok = TakeInt(a, pos, v);
                d.caption = static_cast<int>(v);
                break;
            case p_file_types:
                ok = TakeInt(a, pos, v);
                d.file_types = static_cast<int>(v);
                break;
            case p_validator:
                ok = TakePtr(a, pos, DescArg::Kind::ValidatorPtr, d.validator);
                break;
            case p_accessor:
                ok = TakePtr(a, pos, DescArg::Kind::AccessorPtr, d.accessor);
                break;
            case p_sclassID:
                // The type was read before the options, so a super class on a parameter that holds
                // no reference can be refused here.
                ok = TakeInt(a, pos, v) && IsReferenceParamType(d.type);
                d.ref_sclass = static_cast<SClass_ID>(v);
                break;
            // How many arguments an unknown tag has cannot be told, so it cannot be skipped.
            default:
                ok = false;
                break;
        }
        if (!ok) DescError(*this, ("bad option in parameter \"" + d.int_name + "\"").c_str());
    }
    if (pos < a.size() && a[pos].IsTag(p_end)) ++pos;
    if (IDtoIndex(d.ID) >= 0) {
        DescError(*this, "duplicate parameter id");
        return false;
    }
    // IDtoIndex answers -1 for a negative id, so the duplicate test lets it through. It must be
    // stopped before Reindex, which uses the id as a vector position.
    if (d.ID < 0) {
        DescError(*this, "negative parameter id");
        return false;
    }
    paramdefs.push_back(std::move(d));
    // Done after each addition, so that the duplicate test of the next parameter sees this one.
    Reindex();
    return ok;
}

// Rebuilds the table from id to position, with -1 in the gaps: ids 0, 2, 5 give {0, -1, 1, -1, -1,
// 2}. Its length follows the largest id, not the count. Code that changes paramdefs or an ID
// directly leaves the table stale.
void ParamBlockDesc2::Reindex() {
    idToIndex_.clear();
    for (size_t k = 0; k < paramdefs.size(); ++k) {
        size_t id = static_cast<size_t>(paramdefs[k].ID);
        if (id >= idToIndex_.size()) idToIndex_.resize(id + 1, -1);
        idToIndex_[id] = static_cast<int>(k);
    }
}

ParamID ParamBlockDesc2::IndextoID(int index) const {
    if (index < 0 || index >= Count()) return -1;
    return paramdefs[static_cast<size_t>(index)].ID;
}

// The pointer leads into paramdefs, so adding a parameter may invalidate it. Null means the id is
// not declared.
const ParamDef* ParamBlockDesc2::GetParamDef(ParamID id) const {
    int k = IDtoIndex(id);
    return k < 0 ? nullptr : &paramdefs[static_cast<size_t>(k)];
}

ParamDef* ParamBlockDesc2::GetParamDef(ParamID id) {
    int k = IDtoIndex(id);
    return k < 0 ? nullptr : &paramdefs[static_cast<size_t>(k)];
}

// Parameters may be declared without a name, so an empty name is refused rather than matched to
// the first of those. Names are not checked for duplicates; the first declared wins.
const ParamDef* ParamBlockDesc2::FindParamByName(const char* internalName) const {
    if (!internalName || !*internalName) return nullptr;
    for (const ParamDef& d : paramdefs) {
        if (d.int_name == internalName) return &d;
    }
    return nullptr;
}

// The largest id, not the one declared last: ids 4 then 1 give 4. Without parameters it is -1.
ParamID ParamBlockDesc2::LastID() const {
    ParamID last = -1;
    for (const ParamDef& d : paramdefs) last = std::max(last, d.ID);
    return last;
}

const ParamMapSpec* ParamBlockDesc2::GetMapSpec(int i) const {
    if (i < 0 || i >= NumMapSpecs()) return nullptr;
    return &map_specs[static_cast<size_t>(i)];
}

// Searches by the declared map id, whereas GetMapSpec takes a position. If two maps share an id,
// the first is found.
const ParamMapSpec* ParamBlockDesc2::GetMapSpecByID(int mapId) const {
    for (const ParamMapSpec& s : map_specs) {
        if (s.map_id == mapId) return &s;
    }
    return nullptr;
}
