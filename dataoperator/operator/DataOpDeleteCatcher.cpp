// The delete catcher (DataOpDeleteCatcher.h).
#include "dataoperator/operator/DataOpDeleteCatcher.h"

#include <vector>

#include "core/CVNMessages.h"
#include "core/ICVNDataOperator.h"
#include "dataoperator/dataview/frame/ParticleDataView.h"
#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "host/object/Hold.h"
#include "host/object/RefTypes.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"

namespace RADudeda {

// The references are dropped while undo recording is suspended, so no undo record is made that
// would point back to this dying object.
DataOpDeleteCatcher::~DataOpDeleteCatcher() {
    HoldSuspendGuard noUndo;
    DeleteAllRefsFromMe();
}

void DataOpDeleteCatcher::GetClassName(TSTR& s) { s = GetStringOrEmpty(IDS_DELETE_CATCHER); }

RefTargetHandle DataOpDeleteCatcher::GetReference(int i) {
    if (i == 0) return m_operator;
    if (i == 1) return m_node;
    return nullptr;
}

// The node slot accepts only an INode; any other target, like null, leaves it empty.
void DataOpDeleteCatcher::SetReference(int i, RefTargetHandle target) {
    if (i == 0) m_operator = target;
    if (i == 1) m_node = dynamic_cast<INode*>(target);
}

// Looks the node up lazily. The operator's dependents are asked to write a node handle into the
// local variable, whose address travels as the part id; a handle still at 0 means that none
// answered.
void DataOpDeleteCatcher::FindNode() {
    if (m_node || !m_operator) return;
    ULONG handle = 0;
    m_operator->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&handle), REFMSG_GET_NODE_HANDLE);
    INode* node = handle ? GetCOREInterface()->GetINodeByHandle(handle) : nullptr;
    if (!node) return;  // tried again at the next query
    HoldSuspendGuard noUndo;
    ReplaceReference(1, node);
}

// Lets go of both targets and then destroys this object, so a caller must return without touching
// a member. The node is never deleted by this. The operator may be deleted along with its last
// reference, unless operatorGoing says its deletion is already under way.
void DataOpDeleteCatcher::Release(bool operatorGoing) {
    {
        HoldSuspendGuard noUndo;
        if (m_node) ReplaceReference(1, nullptr, FALSE);
        if (m_operator) ReplaceReference(0, nullptr, operatorGoing ? FALSE : TRUE);
    }
    DeleteThis();
}

void DataOpDeleteCatcher::ReleaseCatchersOf(ReferenceTarget* op) {
    if (!op) return;
    // The catchers are gathered first because each Release removes a dependent from the list being
    // indexed; releasing inside the loop would skip entries.
    std::vector<DataOpDeleteCatcher*> catchers;
    for (int i = 0; i < op->NumDependents(); ++i)
        if (auto* catcher = dynamic_cast<DataOpDeleteCatcher*>(op->GetDependent(i))) catchers.push_back(catcher);
    for (DataOpDeleteCatcher* catcher : catchers) catcher->Release(true);
}

RefResult DataOpDeleteCatcher::NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID& partID,
                                                RefMessage message) {
    // Messages can arrive from the operator or from the node, and most cases below act differently
    // on each.
    const bool fromOperator = m_operator && hTarget == m_operator;
    switch (message) {
        case REFMSG_TARGET_DELETED:
            if (fromOperator) {
                Release(true);  // nothing may touch this object any more
                return REF_SUCCEED;
            }
            if (m_node && hTarget == m_node) {
                INode* node = m_node;
                // Only a watching catcher closes the item dialogs and announces the deletion. The
                // node pointer travels as the part id, so receivers can tell which node is going.
                if (m_watch && m_operator) {
                    if (auto* op = static_cast<ICVNDataOperator*>(m_operator->GetInterface(CVNDATAOPERATOR_INTERFACE)))
                        op->CloseItemDialogs();
                    node->NotifyDependents(FOREVER, reinterpret_cast<PartID>(node), kMsgOperatorNodeDeleted);
                }
                // The operator itself is not being deleted here, so false lets it go with its last
                // reference.
                Release(false);
                return REF_SUCCEED;
            }
            return REF_SUCCEED;
        case REFMSG_NODE_NAMECHANGE:
            // While the Data View is open its title names the node, and its
            // rollouts the items: a rename of either reaches them here (an
            // item's through its operator, which passes it on).
            if (m_watch && m_operator && (fromOperator || (m_node && hTarget == m_node)))
                if (auto* op = dynamic_cast<PFDataOperator*>(m_operator))
                    if (ParticleDataView* view = op->GetDataView()) {
                        if (fromOperator)
                            view->FollowParamRollups();
                        else
                            view->RefreshTitle();
                    }
            return REF_SUCCEED;
        // Switches the watch on or off at the operator's own request. REF_STOP ends the message
        // here, while the same message from another target passes on.
        case kMsgCatcherWatchOn:
        case kMsgCatcherWatchOff:
            if (!fromOperator) return REF_SUCCEED;
            m_watch = message == kMsgCatcherWatchOn;
            return REF_STOP;
        case kMsgCatcherQuery:
            if (!fromOperator) return REF_SUCCEED;
            // The sender passes the address of an int, and the 1 written there reports that the
            // operator has a catcher. The query is also the moment when a node not yet known is
            // looked up.
            if (partID) *reinterpret_cast<int*>(partID) = 1;
            FindNode();
            return REF_STOP;
        default:
            return REF_SUCCEED;
    }
}

// ---- descriptor ----

void* DataOpDeleteCatcherDesc::Create(BOOL) { return new DataOpDeleteCatcher; }
const TCHAR* DataOpDeleteCatcherDesc::ClassName() { return GetStringOrEmpty(IDS_DELETE_CATCHER); }
const TCHAR* DataOpDeleteCatcherDesc::Category() { return GetStringOrEmpty(IDS_CATEGORY); }
HINSTANCE DataOpDeleteCatcherDesc::HInstance() { return ModuleHandle(); }

// The descriptor is built at the first call and shared by all later ones; callers must not delete
// it.
ClassDesc* GetDataOpDeleteCatcherDesc() {
    static DataOpDeleteCatcherDesc desc;
    return &desc;
}

}  // namespace RADudeda
