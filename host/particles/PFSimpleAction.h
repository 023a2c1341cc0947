// The bases of the engine's actions: PFSimpleAction (an action that is also
// a Particle View item), PFSimpleOperator and PFSimpleTest. An action is a
// helper object placed on its own node in an event; the system finds its
// parts through GetInterface. The bases give every container its own random
// generator seeded with the action's seed (Init/Release), keep comments per
// action node, and refresh their rollouts by sending them WM_COMMAND.
#pragma once

#include "host/particles/PFInterfaces.h"
#include "host/particles/RandObjLinker.h"
#include "host/object/ClassDesc.h"
#include "host/scene/Object.h"

#include <map>
#include <string>

class PFSimpleAction : public HelperObject, public IPFAction, public IPViewItem {
public:
    PFSimpleAction() = default;

    // The action's class descriptor; the action's class is the descriptor's,
    // so that saved actions are made again by their class.
    virtual ClassDesc* GetClassDesc() const = 0;
    Class_ID ClassID() override { return GetClassDesc()->ClassID(); }

    // The action and Particle View parts, then the object's own interfaces.
    BaseInterface* GetInterface(Interface_ID id) override;
    using HelperObject::GetInterface;

    // ---- IPFAction ----
    // Gives the container its own generator seeded with GetRand().
    bool Init(IObject* container, Object* system, INode* systemNode, Tab<Object*>& actions,
              Tab<INode*>& actionNodes) override;
    bool Release(IObject* container) override;
    bool SupportRand() const override { return true; }
    int GetRand() override { return randomSeed_; }
    void SetRand(int seed) override { randomSeed_ = seed; }
    // A new seed from the host's generator.
    int NewRand() override;
    RandObjLinker& RandLinker() { return randLinker_; }
    RandGenerator* GetRandGenerator(IObject* container) { return randLinker_.GetRandGenerator(container); }
    // The container's generator as a simple action state (null when the
    // container has none; the caller owns the state), and putting a saved
    // generator back, so a restored action draws what it would have drawn.
    IObject* GetCurrentState(IObject* container) override;
    void SetCurrentState(IObject* state, IObject* container) override;

    // ---- IPViewItem ----
    bool HasComments(INode* actionNode) const override;
    const char* GetComments(INode* actionNode) const override;
    void SetComments(INode* actionNode, const char* comments) override;

    int HasSubElements(int type) override {
        (void)type;
        return 0;
    }
    // Sends WM_COMMAND `command` to the rollout of `map` (when it has a window).
    void RefreshUI(WPARAM command, IParamMap2* map = nullptr) const;
    // Asks the Particle View to refresh the action's panel; without a Particle
    // View nothing happens.
    void UpdatePViewUI(ParamID id);

private:
    RandObjLinker randLinker_;
    int randomSeed_ = 12345;
    std::map<INode*, std::string> comments_;
};

class PFSimpleOperator : public PFSimpleAction, public IPFOperator {
public:
    BaseInterface* GetInterface(Interface_ID id) override;
    using PFSimpleAction::GetInterface;
};

class PFSimpleTest : public PFSimpleAction, public IPFTest {
public:
    BaseInterface* GetInterface(Interface_ID id) override;
    using PFSimpleAction::GetInterface;
    INode* GetNextActionList(INode* testNode, bool* linkActive = nullptr) override;
    // Where passing particles go (the wire from the test to an event).
    bool SetNextActionList(INode* nextActionList, INode* testNode);

private:
    INode* next_ = nullptr;
};
