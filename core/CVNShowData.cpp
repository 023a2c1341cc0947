// The Show Data window of a sub-operator: a floating frame holding the core's
// Show Data panel, whose edit lists the data the item computed in the last
// evaluation, per particle container, or the scene nodes of an Object
// output. With "Interactive Update" checked the text follows the scene time.
//
// The text comes from BuildShowDataText, which reads the item's stores as they
// are; the window never evaluates anything. An item keeps its open windows in
// two parallel tables (panels and frames) and closes them when it goes away.
// Texts can be megabytes (100000 rows per container): rows are gathered in
// one growing buffer that moves into the result, and the edit draws only the
// lines it shows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/ValueText.h"
#include "core/CVNChannelInterfaces.h"
#include "core/CVNCoreModule.h"
#include "core/CVNCoreResources.h"
#include "core/CVNSimpleSubOperator.h"
#include "core/CompoundIndex.h"
#include "host/math/Matrix3.h"
#include "host/math/Quat.h"
#include "host/scene/HostServices.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Modal.h"

namespace {

// Lists a sub-operator's computed values as text and keeps that text in floating windows. ShowData
// builds the text first and opens a window only if there is something to list; it then stores the
// item in the panel's user data and both handles in the item's tables. PanelProc finds the item
// through that pointer, to refresh the text and to remove the table entries when the panel is
// destroyed. BuildShowDataText goes over the containers twice, because the summary line needs the
// filtered total before the first row is written.
constexpr char kShowDataClass[] = "Corvane Sub-Operator ShowData Dialog";
// Limits the particle index, not the number of rows written: in a filtered container, particles
// from index 100000 on are not listed even if few rows came before them. The counts in the text
// are not limited.
constexpr int kMaxRows = 100000;

// Value texts: the plug-ins' number, vector, quaternion and time forms
// (core/ValueText). Each answers a static buffer, so its text is appended before the next call.
using CorvaneShared::FloatToText;
using CorvaneShared::Point3ToText;
using CorvaneShared::QuatToText;
using CorvaneShared::TimeToText;

// The index is padded to three places and grows beyond that: 7 gives "  7", 1234 gives "1234".
void AppendIndex(std::string& out, int j, const char* gap) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%3d%s", j, gap);
    out += buffer;
}

// One container's filter: none, all false, or per particle.
struct Filter {
    bool none = true;
    bool allFalse = false;
    // Borrowed from the filter's channel object and valid only while that object lives, so a
    // Filter must not be kept beyond one text build.
    const IParticleChannelBoolR* perParticle = nullptr;
    int length = 0;  // particles the per-particle filter covers
    bool Pass(int j) const { return none || (perParticle && j < length && perParticle->GetValue(j)); }
};

// A channel without the amount interface, or with a negative count, counts as 0 particles.
int AmountOf(IObject* channel) {
    auto* amount = ChannelPart<IParticleChannelAmountR>(channel, PARTICLECHANNELAMOUNTR_INTERFACE);
    return amount ? std::max(0, amount->Count()) : 0;
}

// A filter that is absent, not valid or without a readable Bool channel lets every particle
// through.
Filter FilterOf(IObject* filterObject, bool filterValid) {
    Filter f;
    if (!filterObject || !filterValid) return f;
    auto* read = ChannelPart<IParticleChannelBoolR>(filterObject, ParticleReadID(kBoolChannelWord));
    if (!read) return f;
    // A global channel holds one value for the whole container. True is the same as having no
    // filter, false rejects everything, and neither needs a look at single particles.
    if (read->IsGlobal()) {
        f.allFalse = !read->GetValue();
        return f;
    }
    f.none = false;
    f.perParticle = read;
    f.length = AmountOf(filterObject);
    return f;
}

// Counts the particles that pass. With 10 particles and a filter of length 6 that is true at 1 and
// 3, the answer is 2; particles 6 to 9 lie beyond the filter and do not pass, just as in
// Filter::Pass.
int Contribution(const Filter& f, int count) {
    if (f.allFalse) return 0;
    if (f.none) return count;
    int n = 0;
    for (int j = 0, end = std::min(count, f.length); j < end; ++j) n += f.perParticle->GetValue(j) ? 1 : 0;
    return n;
}

// Reads the channel as type T and hands each passing particle's index and value to `row`. The
// index is the particle's place in the container, so a filtered list shows gaps. A channel without
// the matching read interface adds no rows.
template <class T, class Row>
void AppendRows(IObject* data, ULONG word, const Filter& f, int count, Row row) {
    auto* read = ChannelPart<IParticleChannelValueR<T>>(data, ParticleReadID(word));
    if (!read) return;
    for (int j = 0, end = std::min(count, kMaxRows); j < end; ++j)
        if (f.Pass(j)) row(j, read->GetValue(j));
}

// The rows of one container in the output type's format.
void AppendContainerRows(std::string& out, CVNRawDataType type, IObject* data, const Filter& f, int count, int p) {
    const char* gap = "    ";
    // The case numbers are the raw type codes, and each case must name the channel word that
    // belongs to its value type, since AppendRows finds the reader by that word.
    switch (type.Type()) {
        case 1:  // Bool
            AppendRows<bool>(data, kBoolChannelWord, f, count, [&](int j, bool v) {
                AppendIndex(out, j, gap);
                out += GetString(v ? kStrTrue : kStrFalse);
                out += "\r\n";
            });
            break;
        case 2:  // Int
            AppendRows<int>(data, kIntChannelWord, f, count, [&](int j, int v) {
                AppendIndex(out, j, gap);
                out += std::to_string(v);
                out += "\r\n";
            });
            break;
        case 3:  // Real
            AppendRows<float>(data, kFloatChannelWord, f, count, [&](int j, float v) {
                AppendIndex(out, j, gap);
                out += FloatToText(v, p);
                out += "\r\n";
            });
            break;
        case 4:  // Time
            AppendRows<PreciseTimeValue>(data, kPTVChannelWord, f, count, [&](int j, const PreciseTimeValue& v) {
                AppendIndex(out, j, gap);
                out += TimeToText(v.Tick());
                out += "\r\n";
            });
            break;
        case 5:  // Vector
            AppendRows<Point3>(data, kPoint3ChannelWord, f, count, [&](int j, const Point3& v) {
                AppendIndex(out, j, gap);
                // The text function takes the address of the first component and reads the others
                // behind it.
                out += Point3ToText(&v.x, p);
                out += "\r\n";
            });
            break;
        case 6:  // Quat
            AppendRows<Quat>(data, kQuatChannelWord, f, count, [&](int j, const Quat& q) {
                // A quaternion row carries the rotation twice: the four components, then the same
                // rotation as axis and angle.
                float angle = 0.0f;
                Point3 axis;
                AngAxisFromQ(q, &angle, axis);
                AppendIndex(out, j, gap);
                out += QuatToText(&q.x, p);
                out += " ";
                out += Point3ToText(&axis.x, p);
                out += " ";
                // The factor is 180 / pi and turns radians into degrees: an angle of 1.5708 is
                // shown as about 90.
                out += FloatToText(angle * 57.295776f, p);
                out += "\r\n";
            });
            break;
        case 7:  // Matrix
            AppendRows<Matrix3>(data, kMatrix3ChannelWord, f, count, [&](int j, const Matrix3& m) {
                AppendIndex(out, j, gap);
                // The labels carry the line breaks, so one matrix takes four lines: X on the index
                // line, then Y, Z and T, where T is row 3, the translation.
                static const char* const kRows[] = {"X ", "\r\n         Y ", "\r\n         Z ", "\r\n         T "};
                for (int r = 0; r < 4; ++r) {
                    Point3 row = m.GetRow(r);
                    out += kRows[r];
                    out += Point3ToText(&row.x, p);
                }
                out += "\r\n";
            });
            break;
        case 8: {  // Pair: optional vector and compound (object, face) parts
            auto* pair = ChannelPart<IParticleChannelPairR>(data, ParticleReadID(kPairChannelWord));
            if (!pair) break;
            // Either part may be null; the row then shows only the other, after the index.
            IParticleChannelPoint3R* vec = pair->GetPoint3Channel();
            IParticleChannelIntR* ints = pair->GetIntChannel();
            for (int j = 0, end = std::min(count, kMaxRows); j < end; ++j) {
                if (!f.Pass(j)) continue;
                AppendIndex(out, j, gap);
                if (vec) {
                    out += Point3ToText(&vec->GetValue(j).x, p);
                    out += "    ";
                }
                if (ints) {
                    // One stored integer holds both the object and the face index, so it is split
                    // before printing.
                    int compound = ints->GetValue(j);
                    out += std::to_string(ObjectIndexFromCompoundIndex(compound)) + "    " +
                           std::to_string(FaceIndexFromCompoundIndex(compound));
                }
                out += "\r\n";
            }
            break;
        }
        case 9: {  // Complex: vector, compound index and time
            auto* cx = ChannelPart<IParticleChannelComplexR>(data, ParticleReadID(kComplexChannelWord));
            if (!cx) break;
            IParticleChannelPoint3R* vec = cx->GetPoint3Channel();
            IParticleChannelIntR* ints = cx->GetIntChannel();
            // As with pairs, each of the three parts is optional, and a missing one is left out
            // without a placeholder.
            IParticleChannelPTVR* times = cx->GetTimeChannel();
            for (int j = 0, end = std::min(count, kMaxRows); j < end; ++j) {
                if (!f.Pass(j)) continue;
                AppendIndex(out, j, "  ");
                if (vec) {
                    out += Point3ToText(&vec->GetValue(j).x, p);
                    out += "  ";
                }
                if (ints) {
                    int compound = ints->GetValue(j);
                    out += std::to_string(ObjectIndexFromCompoundIndex(compound)) + "  " +
                           std::to_string(FaceIndexFromCompoundIndex(compound)) + "  ";
                }
                if (times) out += TimeToText(times->GetTick(j));
                out += "\r\n";
            }
            break;
        }
        default:
            break;
    }
}

// Bool, Int and Real have no header of their own and share the general value header.
int HeaderOf(CVNRawDataType type) {
    switch (type.Type()) {
        case 4:
            return kStrHeaderTime;
        case 5:
            return kStrHeaderVector;
        case 6:
            return kStrHeaderQuat;
        case 7:
            return kStrHeaderMatrix;
        case 8:
            return kStrHeaderPair;
        case 9:
            return kStrHeaderComplex;
        default:
            return kStrHeaderValue;
    }
}

// A string that cannot be found becomes an empty text, because constructing a std::string from
// null is undefined.
std::string Text(int id) {
    const char* s = GetString(id);
    return s ? std::string(s) : std::string();
}

// ---- the window ----

CVNSimpleSubOperator* ItemOf(HWND panel) {
    // Null while the panel is being created and again after RemoveShowDataDlgs has detached it, so
    // callers must test the result.
    return reinterpret_cast<CVNSimpleSubOperator*>(GetWindowLongPtr(panel, GWLP_USERDATA));
}

// A resize only invalidates the frame; the real layout happens in the panel's WM_PAINT. Minimizing
// is left to the default handling, so the panel is not laid out for a collapsed client area.
LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE && wParam != SIZE_MINIMIZED) {
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The panel fills the frame's client area; the edit fills the panel below the
// check box.
void LayOut(HWND panel) {
    HWND frame = GetParent(panel);
    RECT client;
    GetClientRect(frame, &client);
    RECT now;
    GetClientRect(panel, &now);
    // LayOut runs from WM_PAINT, so windows are moved only when their place or size is wrong.
    // Moving them unconditionally would cause new paint messages again and again.
    if (now.right != client.right || now.bottom != client.bottom)
        MoveWindow(panel, 0, 0, client.right, client.bottom, FALSE);
    HWND edit = GetDlgItem(panel, kIdcShowDataEdit);
    if (!edit) return;
    GetClientRect(panel, &client);
    // The edit starts at (1, 22). A client area of 300 by 200 gives it 296 by 177, which leaves a
    // margin of 3 at the right and 1 at the bottom. The clamp keeps very small frames from
    // producing negative sizes.
    int width = std::max<LONG>(0, client.right - 4), height = std::max<LONG>(0, client.bottom - 23);
    RECT er;
    GetWindowRect(edit, &er);
    // GetWindowRect answers screen coordinates, so the corner is converted before it is compared
    // with the position inside the panel.
    POINT origin{er.left, er.top};
    ScreenToClient(panel, &origin);
    if (origin.x != 1 || origin.y != 22 || er.right - er.left != width || er.bottom - er.top != height)
        MoveWindow(edit, 1, 22, width, height, TRUE);
}

INT_PTR PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_PAINT: {
            LayOut(hwnd);
            PAINTSTRUCT ps;
            // Nothing is drawn here, but the pair marks the area as painted; without it Windows
            // would keep sending WM_PAINT.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            ShowWindow(hwnd, SW_SHOW);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == kIdcShowDataEdit) {
                // Typing in the text must not trigger the host's shortcuts.
                if (HIWORD(wParam) == EN_SETFOCUS) GetCOREInterface()->DisableAccelerators();
                if (HIWORD(wParam) == EN_KILLFOCUS) GetCOREInterface()->EnableAccelerators();
                return TRUE;
            }
            // Checking the box brings the text up to the current time at once, since it was not
            // refreshed while the box was off. Clearing the box needs no action: the text just
            // stays as it is.
            if (LOWORD(wParam) == kIdcShowDataInteractive && HIWORD(wParam) == BN_CLICKED &&
                IsDlgButtonChecked(hwnd, kIdcShowDataInteractive) == BST_CHECKED) {
                if (CVNSimpleSubOperator* item = ItemOf(hwnd))
                    item->UpdateShowData(GetCOREInterface()->GetTime(), hwnd);
                return TRUE;
            }
            return FALSE;
        case WM_DESTROY:
            // Closing the frame destroys the panel with it, and this is where the item learns that
            // both handles are gone. After RemoveShowDataDlgs the pointer is null and nothing is
            // reported.
            if (CVNSimpleSubOperator* item = ItemOf(hwnd)) item->RemoveShowDataDlg(hwnd);
            return FALSE;
        default:
            return FALSE;
    }
}

void EnsureClass() {
    HINSTANCE module = CoreModuleHandle();
    WNDCLASSEX existing;
    // The class is registered once per module; later windows find it here. The data filled into
    // `existing` is not used.
    if (GetClassInfoEx(module, kShowDataClass, &existing)) return;
    WNDCLASSEX wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = module;
    wc.hIcon = LoadIcon(module, MAKEINTRESOURCE(kIconLarge));
    wc.hIconSm = LoadIcon(module, MAKEINTRESOURCE(kIconSmall));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = ColorMan()->GetBrush(COLOR_BACKGROUND_ID);
    wc.lpszClassName = kShowDataClass;
    RegisterClassEx(&wc);
}

}  // namespace

// False means there is nothing to list. For Object outputs the text is a list of node names,
// otherwise it is one section per container with a valid output.
bool CVNSimpleSubOperator::BuildShowDataText(TimeValue t, CStr& text) {
    CVNRawDataType type = GetOutputType();
    if (type == CVNRawDataType::Undef || type.Type() > CVNRawDataType::Object.Type()) return false;
    std::string out;
    if (type == CVNRawDataType::Object) {
        Tab<INode*> nodes;
        // Only this branch uses t. The particle types below show what the stores hold, whatever
        // time is asked for.
        if (!GetNodeList(nodes, t) || nodes.Count() == 0) return false;
        for (int i = 0; i < nodes.Count(); ++i)
            if (nodes[i]) {
                out += nodes[i]->GetName();
                out += "\r\n";
            }
        text = CStr(std::move(out));
        return true;
    }

    // First pass: the containers with a valid output, their filters and counts.
    struct Entry {
        IObject* data;
        Filter filter;
        // All particles of the output channel, while `contribution` counts those the filter lets
        // through; only the latter appears in the text.
        int count;
        int contribution;
    };
    std::vector<Entry> entries;
    int sum = 0;
    bool anyFiltered = false;
    for (const auto& [container, store] : Stores()) {
        IObject* data = store.output;
        if (!data || !store.validData) continue;
        Entry e{data, FilterOf(filterData(container), validFilter(container)), AmountOf(data), 0};
        e.contribution = Contribution(e.filter, e.count);
        // Only per-particle filters make the text say "filtered". A container switched off by a
        // global filter is listed as an ordinary one with 0 particles.
        anyFiltered = anyFiltered || e.filter.perParticle;
        sum += e.contribution;
        entries.push_back(e);
    }
    int groups = int(entries.size());
    if (groups == 0) {
        // Nothing evaluated yet: the caller shows "no data" instead of a window.
        text = CStr("0 " + Text(kStrParticles));
        // Both callers in this file ignore the text on false: ShowData puts up its own message and
        // UpdateShowData leaves the window unchanged.
        return false;
    }
    bool quat = type == CVNRawDataType::Quat;
    int precision = GetCOREInterface()->GetSpinnerPrecision();
    // With a single container its own count line says everything. With three containers
    // contributing 10, 0 and 5, this line gives 15 particles and 3 groups.
    if (groups > 1)
        out += std::to_string(sum) + " " + Text(anyFiltered ? kStrFilteredParticlesIn : kStrParticlesIn) + " " +
               std::to_string(groups) + " " + Text(kStrGroups) + "\r\n";
    int number = 0;
    for (const Entry& e : entries) {
        // Numbers run from 1 in the order of the stores and include containers that contribute
        // nothing, so they agree with the group count above.
        ++number;
        bool filtered = e.filter.perParticle != nullptr;
        if (groups == 1) {
            out += std::to_string(e.contribution) + " " + Text(filtered ? kStrFilteredParticles : kStrParticles);
        } else {
            out += Text(quat ? kStrEqualsQuat : kStrEquals) + "\r\n";
            out += std::to_string(e.contribution) + " " +
                   Text(filtered ? kStrFilteredParticlesInGroup : kStrParticlesInGroup) + " #" + std::to_string(number);
        }
        out += "\r\n";
        // Besides saving empty tables, this test is what keeps an all-false container's rows out,
        // as Filter::Pass would let them through.
        if (e.contribution > 0) {
            out += Text(quat ? kStrDashesQuat : kStrDashes) + "\r\n";
            out += Text(HeaderOf(type)) + "\r\n";
            AppendContainerRows(out, type, e.data, e.filter, e.count, precision);
        }
    }
    text = CStr(std::move(out));
    return true;
}

HWND CVNSimpleSubOperator::ShowData(HWND parent, long x, long y) {
    Interface* ip = GetCOREInterface();
    CStr text;
    // The text is built before any window exists, so a failure leaves only a message box and no
    // window to take down.
    if (!HasOutput() || !BuildShowDataText(ip->GetTime(), text)) {
        std::string message = Text(kStrNoData);
        CStr caption = GetName();
        MessageBox(ip->GetMAXHWnd(), message.c_str(), caption.data(), MB_OK | MB_ICONWARNING);
        return nullptr;
    }
    EnsureClass();
    HINSTANCE module = CoreModuleHandle();
    CStr title = GetName();
    DWORD style = WS_POPUP | WS_OVERLAPPEDWINDOW;
    // The size is provisional; the frame gets its final size once the panel's template size is
    // known.
    HWND frame = CreateWindowEx(0, kShowDataClass, title.data(), style, int(x), int(y), 200, 300, parent, nullptr,
                                module, nullptr);
    if (!frame) return nullptr;
    int templateId = GetOutputType() == CVNRawDataType::Quat ? kDlgShowDataQuat : kDlgShowData;
    HWND panel = CreateDialogParam(module, MAKEINTRESOURCE(templateId), frame, PanelProc, 0);
    if (!panel) {
        DestroyWindow(frame);  // nothing is left behind
        return nullptr;
    }
    // Set only after the panel exists, so messages during its creation find no item. From here on,
    // destroying the panel calls back into this object, which therefore has to detach its panels
    // before it goes away.
    SetWindowLongPtr(panel, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    RECT client;
    GetClientRect(panel, &client);
    MoveWindow(panel, 0, 0, client.right, client.bottom, FALSE);
    RECT outer = client;
    // Turns the wanted client size into the outer size. With borders of 8 and a caption of 31 in
    // all, a 300 by 200 client becomes (-8, -31, 308, 208), hence a frame of 316 by 239.
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    MoveWindow(frame, int(x), int(y), outer.right - outer.left, outer.bottom - outer.top, TRUE);
    SetDlgItemText(panel, kIdcShowDataEdit, text.data());
    // Setting the check from code sends no BN_CLICKED, so the text is not built a second time.
    CheckDlgButton(panel, kIdcShowDataInteractive, BST_CHECKED);
    ShowWindow(panel, SW_SHOW);
    ShowWindow(frame, SW_SHOW);
    SetFocus(GetDlgItem(panel, kIdcShowDataEdit));
    // Both handles are appended together, since the tables are matched by index.
    m_showDataDlgs.Append(1, &panel);
    m_showDataWnds.Append(1, &frame);
    return frame;
}

// Called from the panel's WM_DESTROY. The frame at the same index goes too, so that the two tables
// stay in step.
void CVNSimpleSubOperator::RemoveShowDataDlg(HWND dialog) {
    for (int i = 0; i < m_showDataDlgs.Count(); ++i) {
        if (m_showDataDlgs[i] != dialog) continue;
        m_showDataDlgs.Delete(i, 1);
        if (i < m_showDataWnds.Count()) m_showDataWnds.Delete(i, 1);
        return;
    }
}

void CVNSimpleSubOperator::RemoveShowDataDlgs() {
    // Works on copies and empties the tables first, so the item already has no windows on record
    // while they are being destroyed.
    Tab<HWND> panels = m_showDataDlgs;
    Tab<HWND> frames = m_showDataWnds;
    m_showDataDlgs.ZeroCount();
    m_showDataWnds.ZeroCount();
    for (int i = 0; i < frames.Count(); ++i) {
        // Detached first, so the panel's destruction does not report back.
        if (i < panels.Count() && IsWindow(panels[i])) SetWindowLongPtr(panels[i], GWLP_USERDATA, 0);
        // Destroying the frame takes its child panel along. Handles whose windows no longer exist
        // are passed over.
        if (frames[i] && IsWindow(frames[i])) DestroyWindow(frames[i]);
    }
}

void CVNSimpleSubOperator::UpdateShowData(TimeValue t) {
    // Evaluations at other times than the current scene time do not touch the windows.
    if (t != GetCOREInterface()->GetTime()) return;
    // The loop runs over a copy, so changes to the table during an update cannot shift its index.
    Tab<HWND> panels = m_showDataDlgs;
    for (int i = 0; i < panels.Count(); ++i)
        if (IsWindow(panels[i]) && IsDlgButtonChecked(panels[i], kIdcShowDataInteractive) == BST_CHECKED)
            UpdateShowData(t, panels[i]);
}

// Does not look at the check box itself; the caller decides. If there is nothing to show, the
// window keeps its previous text.
void CVNSimpleSubOperator::UpdateShowData(TimeValue t, HWND dialog) {
    CStr text;
    if (HasOutput() && BuildShowDataText(t, text)) SetDlgItemText(dialog, kIdcShowDataEdit, text.data());
}
