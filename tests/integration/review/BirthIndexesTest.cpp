// Birth indexes stay unique when Amount Change spawns: after an action that
// deleted as many particles as it spawned, and when a second spawn follows
// the first within the same Data Operator.
#include <algorithm>
#include <memory>
#include <set>

#include "ParticleSystemSupport.h"

namespace review {
namespace {

class BirthIndexes : public ReviewTest {};

constexpr ParamID kAmountChangeOrder = 5;  // Amount Change's execution order

// A spawning Amount Change whose count per particle `amount` gives, once per
// birth index (a copy is never spawned again).
ReferenceTarget* Spawner(std::function<int(int born)> amount) {
    ReferenceTarget* spawn = MakeSubOperator(kAmountChange);
    auto done = std::make_shared<std::set<int>>();
    ItemOf(spawn)->SetInputNode(0, IntSource([amount, done](int b) {
        return done->insert(b).second ? amount(b) : 1;
    }));
    return spawn;
}

std::multiset<int> AllBorn(const std::vector<ParticleEvent*>& events) {
    std::multiset<int> all;
    for (ParticleEvent* e : events)
        for (int b : BornOf(e->GetContainer())) all.insert(b);
    return all;
}

// Event A births 0 and 1 at once; its Amount Change deletes 0 and gives 1 a
// copy, so A's count does not change. Event B births one particle later: it
// must get an index of its own.
TEST_F(BirthIndexes, ASpawnThatKeepsTheCountStillRaisesTheCounter) {
    INode* op = OperatorNode(RADudeda::GetPFDataOperatorDesc(),
                             {Spawner([](int b) { return b == 0 ? 0 : b == 1 ? 2 : 1; })}, "Operator");
    ReviewSystem rs;
    ParticleEvent* a = rs.AddEvent("Event A", {op}, Births(2, 0, 0));
    ParticleEvent* b = rs.AddEvent("Event B", {}, Births(1, 160, 160));
    rs.node->EvalWorldState(640);
    std::vector<int> inA = BornOf(a->GetContainer());
    EXPECT_EQ(std::multiset<int>(inA.begin(), inA.end()), (std::multiset<int>{1, 2}));
    EXPECT_EQ(AllBorn({a, b}), (std::multiset<int>{1, 2, 3}));
}

// Two Amount Change outputs of one Data Operator, orders 1 and 2, each give
// particle 0 a copy in the same step: the second copy continues after the
// first.
TEST_F(BirthIndexes, ASecondSpawnInTheSameActionContinuesAfterTheFirst) {
    ReferenceTarget* first = Spawner([](int b) { return b == 0 ? 2 : 1; });
    ReferenceTarget* second = Spawner([](int b) { return b == 0 ? 2 : 1; });
    first->GetParamBlock(0)->SetValue(kAmountChangeOrder, 0, 1);
    second->GetParamBlock(0)->SetValue(kAmountChangeOrder, 0, 2);
    INode* op = OperatorNode(RADudeda::GetPFDataOperatorDesc(), {first, second}, "Operator");
    ReviewSystem rs;
    ParticleEvent* a = rs.AddEvent("Event A", {op}, Births(1, 0, 0));
    rs.node->EvalWorldState(320);
    EXPECT_EQ(AllBorn({a}), (std::multiset<int>{0, 1, 2}));
}

}  // namespace
}  // namespace review
