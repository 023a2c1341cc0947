// Input Proxy's "In Event" on a proxy container without an event start
// channel: the channel it makes there starts every proxy particle at its own
// time, old in its event or new, as Input Standard's does in the own
// container, so the two inputs agree on the same particle and the other
// system's operators find no absolute time in it.
#include "host/object/Hold.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/Interface.h"
#include "suboperators/inputs/InputProxyEvaluation.h"
#include "suboperators/inputs/InputStandardEvaluation.h"
#include "suboperators/inputs/PFSubopInputProxy.h"
#include "tests/suboperators/inputs/InputTestSupport.h"

namespace review3_in_event {

using PTV = PreciseTimeValue;

std::vector<PTV> EventStarts(IObject* container) {
    const auto* start = ChannelPart<IParticleChannelValueR<PTV>>(container, ParticleReadID(PARTICLECHANNEL_EVENTSTART));
    std::vector<PTV> values;
    if (start)
        for (int i = 0; i < 3; ++i) values.push_back(start->GetValue(i));
    return values;
}

TEST(ProxyInEvent, OldProxyParticlesStartAtTheirOwnTimeAsInInputStandard) {
    Owned own;
    TestGlobals globals;
    Interface* ip = GetCOREInterface();
    INode* system = ip->CreateObjectNode(new PFSystemObject, "P");
    auto* group = new TestGroup(system, 3);
    ip->CreateObjectNode(group, "G1");
    group->SetBirths({5, 6, 7});
    group->particles.Put<PTV>(PARTICLECHANNEL_TIME, kPTVChannelClassWord, {PTV(300), PTV(310), PTV(320)});
    group->particles.Put<bool>(PARTICLECHANNEL_NEW, kNewChannelClassWord, {true, false, false});

    auto* item = own(new SubOperators::PFSubopInputProxy);
    auto* lister = own(new NodeLister);
    lister->nodes = {system};
    {
        HoldSuspendGuard guard;
        item->SetInputNode(0, lister);
        item->GetParamBlock(0)->SetValue(SubOperators::kProxyDataType, 0, int(SubOperators::kProxyTime));
        item->GetParamBlock(0)->SetValue(SubOperators::kProxyTimeType, 0, 5);  // "In Event"
    }
    Particles mine(3);  // own particle i reads proxy particle i
    item->ReleaseData(mine);
    // Each proxy particle has just entered, by the new channel it made: 0 in
    // event for all three, one global value.
    EXPECT_EQ(Times(item->GetData(mine, &globals)), (std::vector<PTV>{PTV(0)}));
    const std::vector<PTV> proxyStarts = EventStarts(group->particles);
    EXPECT_EQ(proxyStarts, (std::vector<PTV>{PTV(300), PTV(310), PTV(320)}));

    // Input Standard over a container in the same state.
    Particles same(3);
    same.Put<PTV>(PARTICLECHANNEL_TIME, kPTVChannelClassWord, {PTV(300), PTV(310), PTV(320)});
    same.Put<bool>(PARTICLECHANNEL_NEW, kNewChannelClassWord, {true, false, false});
    SubOperators::InputStandardSettings settings;
    settings.dataType = SubOperators::kStdTime;
    settings.timeType = 5;  // "In Event"
    Released out(SubOperators::EvaluateInputStandard(settings, same, 3, &globals, {}, nullptr));
    EXPECT_EQ(EventStarts(same), proxyStarts);
    ip->ResetScene();
}

}  // namespace review3_in_event
