// Scene-node helpers both plug-ins use: the group head a click on a grouped
// node stands for, and exposing particle operator nodes (normally hidden) to
// the host's select-by-name dialog while a pick dialog is open.
#pragma once

class INode;
class Object;

namespace CorvaneShared {

// The node itself when it is null or not a group member; otherwise the
// outermost closed group head above it (the node itself when every head
// above it is open).
INode* GetOutermostClosedGroupHead(INode* node);

// Exposes (flag true) or hides (false) the node and all its descendants
// whose particle object answers `wanted`, through the node exposure
// interface of each.
void MarkNodesPickable(INode* node, bool flag, bool (*wanted)(Object* pfObject));

// MarkNodesPickable for nodes of group-selecting operators.
void MarkGroupSelectionNodesPickable(INode* node, bool flag);

}  // namespace CorvaneShared
