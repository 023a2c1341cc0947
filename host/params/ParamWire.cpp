// Wire controllers and the wire manager.
#include "host/params/ParamWire.h"

#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/params/ParamWireDialog.h"
#include "host/params/WireExpression.h"

#include <charconv>
#include <cmath>

namespace {

constexpr USHORT kChunkExpression = 0x0100;
constexpr USHORT kChunkSourceName = 0x0110;
constexpr USHORT kChunkLastGood = 0x0120;

class ParamWireControlDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return static_cast<Animatable*>(new ParamWireControl()); }
    const TCHAR* ClassName() override { return "Float Wire"; }
    SClass_ID SuperClassID() override { return CTRL_FLOAT_CLASS_ID; }
    Class_ID ClassID() override { return kParamWireControlClassID; }
    const TCHAR* Category() override { return ""; }
};

IParamBlock2* BlockOf(ReferenceTarget* parent) { return dynamic_cast<IParamBlock2*>(parent); }

// A source value as a person reads it: the shortest text that reads back as the float ("1", "2.5").
std::string ValueText(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v));
    return std::string(buf, r.ptr);
}

}  // namespace

ParamWireControl::ParamWireControl(Control* source, std::string sourceName, std::string expression)
    : sourceName_(std::move(sourceName)), expression_(std::move(expression)) {
    ReplaceReference(0, source);
}

ParamWireControl::~ParamWireControl() {
    HoldSuspendGuard guard;
    DeleteAllRefsFromMe();
}

void ParamWireControl::SetReference(int i, RefTargetHandle t) {
    if (i == 0) source_ = dynamic_cast<Control*>(t);
}

BOOL ParamWireControl::IsAnimated() { return source_ && source_->IsAnimated() ? TRUE : FALSE; }

void ParamWireControl::GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method) {
    double src = 0.0;
    if (source_) {
        float f = 0.0f;
        source_->GetValue(t, &f, valid);
        src = f;
    }
    double result = 0.0;
    std::string error;
    lastOK_ = WireExpression::Evaluate(
        expression_,
        [&](std::string_view name, double& v) {
            if (name != sourceName_) return false;
            v = src;
            return true;
        },
        result, &error);
    // Where the expression fails (a division by zero at this source value),
    // the target keeps the last value it had rather than jumping to 0.
    if (lastOK_) {
        lastGood_ = static_cast<float>(result);
        lastError_.clear();
    } else if (error.starts_with("division by zero")) {
        // The one way an accepted expression fails: say at which source value.
        lastError_ = "division by zero with ";
        lastError_ += sourceName_;
        lastError_ += " at ";
        lastError_ += ValueText(src);
    } else {
        lastError_ = std::move(error);  // an expression that no Connect accepted (read from a file)
    }
    float out = lastGood_;
    if (method == CTRL_RELATIVE) {
        *static_cast<float*>(val) += out;
    } else {
        *static_cast<float*>(val) = out;
    }
}

void ParamWireControl::SetValue(TimeValue, void*, int, GetSetMethod) {}

RefResult ParamWireControl::NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) {
    // The source's change is the wire's change: it travels on to the target's block.
    return REF_SUCCEED;
}

ReferenceTarget* ParamWireControl::Clone(RemapDir& remap) {
    auto* w = new ParamWireControl();
    w->sourceName_ = sourceName_;
    w->expression_ = expression_;
    w->lastGood_ = lastGood_;
    w->ReplaceReference(0, remap.CloneRef(source_));
    BaseClone(this, w, remap);
    return w;
}

IOResult ParamWireControl::Save(ISave* isave) {
    isave->BeginChunk(kChunkExpression);
    IOResult r = isave->WriteCString(expression_.c_str());
    isave->EndChunk();
    isave->BeginChunk(kChunkSourceName);
    if (isave->WriteCString(sourceName_.c_str()) != IO_OK) r = IO_ERROR;
    isave->EndChunk();
    isave->BeginChunk(kChunkLastGood);
    if (!WriteRaw(isave, lastGood_)) r = IO_ERROR;
    isave->EndChunk();
    return r;
}

IOResult ParamWireControl::Load(ILoad* iload) {
    IOResult result = IO_OK;
    while (iload->OpenChunk() == IO_OK) {
        char* text = nullptr;
        USHORT id = iload->CurChunkID();
        if (id == kChunkExpression || id == kChunkSourceName) {
            if (iload->ReadCStringChunk(&text) != IO_OK) {
                result = IO_ERROR;
            } else {
                (id == kChunkExpression ? expression_ : sourceName_) = text ? text : "";
            }
        } else if (id == kChunkLastGood) {
            float v = 0.0f;
            if (ReadRaw(iload, v)) {
                lastGood_ = v;
            } else {
                result = IO_ERROR;
            }
        }
        iload->CloseChunk();
    }
    return result;
}

bool IParamWireMgr::Connect(ReferenceTarget* fromParent, int fromSubNum, ReferenceTarget* toParent, int toSubNum,
                            const char* toExpr) {
    IParamBlock2* from = BlockOf(fromParent);
    IParamBlock2* to = BlockOf(toParent);
    if (!from || !to || !toExpr) return false;
    ParamID fromId = from->AnimNumToParamID(fromSubNum);
    ParamID toId = to->AnimNumToParamID(toSubNum);
    if (fromId < 0 || toId < 0 || (from == to && fromId == toId)) return false;
    const ParamDef& fromDef = from->GetParamDef(fromId);
    if (!IsNumericParamType(fromDef.type) || !IsNumericParamType(to->GetParameterType(toId))) return false;
    // The expression must name nothing but the source and be right at some
    // value; what fails only at some values is the wire's business at run time.
    std::string name = fromDef.int_name;
    if (!WireExpression::Check(toExpr, [&](std::string_view n) { return n == name; })) return false;
    // Until the wire first evaluates, the target's value is its last good one.
    const float targetValue = to->GetFloat(toId, 0);
    Control* src = from->GetController(fromId);
    if (!src) {
        src = BaseParamType(fromDef.type) == TYPE_BOOL ? NewDefaultBoolController() : NewDefaultFloatController();
        if (!from->SetController(fromId, 0, src, TRUE)) {
            src->DeleteThis();
            return false;
        }
    }
    auto* wire = new ParamWireControl(src, name, toExpr);
    wire->SetLastGoodValue(targetValue);
    if (!to->SetController(toId, 0, wire, FALSE)) {
        wire->DeleteMe();
        return false;
    }
    return true;
}

bool IParamWireMgr::Disconnect(Control* wire) {
    auto* w = dynamic_cast<ParamWireControl*>(wire);
    if (!w) return false;
    w->KeepAlive();
    std::vector<IParamBlock2*> blocks;
    for (int i = 0; i < w->NumDependents(); ++i) {
        if (auto* pb = dynamic_cast<IParamBlock2*>(w->GetDependent(i))) blocks.push_back(pb);
    }
    for (IParamBlock2* pb : blocks) {
        for (int k = 0; k < pb->NumParams(); ++k) {
            ParamID id = pb->IndextoID(k);
            for (int tab = 0, n = pb->Count(id); tab < n; ++tab) {
                if (pb->GetController(id, tab) != w) continue;
                Control* plain = BaseParamType(pb->GetParameterType(id)) == TYPE_BOOL ? NewDefaultBoolController()
                                                                                      : NewDefaultFloatController();
                pb->SetController(id, tab, plain, TRUE);
            }
        }
    }
    w->ReleaseKeepAlive();
    return true;
}

bool IParamWireMgr::EditParams(ReferenceTarget* a, int subA, ReferenceTarget* b, int subB) {
    return OpenParamWireDialog(a, subA, b, subB) != nullptr;
}

IParamWireMgr* GetParamWireMgr() {
    static IParamWireMgr mgr;
    return &mgr;
}

ClassDesc* GetParamWireControlDesc() {
    static ParamWireControlDesc desc;
    return &desc;
}

void RegisterParamClasses() {
    RegisterParamBlock2Class();
    ClassDirectory& dir = GetClassDirectory();
    ClassDesc* wd = GetParamWireControlDesc();
    if (!dir.FindClass(wd->SuperClassID(), wd->ClassID())) dir.AddClass(wd);
}
