// Particles born into a channel that already exists get the channel's
// default from the step that first asks for the channel (scale (1,1,1)), not
// zeros; a later operator of the same step leaves what the first one wrote,
// and particles that arrive with their values from another event keep them.
#include <map>

#include "ParticleSystemSupport.h"

namespace review {
namespace {

class NewParticleDefaults : public ReviewTest {};

constexpr int kScaleType = 6;  // Output Standard's scale type: 0 = vector
constexpr int kDataType = 0;   // Output Standard's data type: 5 = scale

// An Output Standard writing `value` as scale to the particles `filter` passes.
ReferenceTarget* ScaleOutput(Point3 value, std::function<bool(int born)> filter) {
    ReferenceTarget* output = MakeSubOperator(kOutputStandard);
    output->GetParamBlock(0)->SetValue(kDataType, 0, 5);
    output->GetParamBlock(0)->SetValue(kScaleType, 0, 0);
    ItemOf(output)->SetInputNode(0, Source<Point3>(CVNRawDataType::Vector, kPoint3ChannelClassWord, kPoint3ChannelWord,
                                                   [value](int) { return value; }));
    ItemOf(output)->SetFilterNode(BoolSource(std::move(filter)));
    return output;
}

std::map<int, Point3> ScalesByBirth(ParticleEvent* event) {
    std::map<int, Point3> scales;
    IObject* container = event->GetContainer();
    auto* scale = dynamic_cast<IParticleChannelPoint3R*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_SCALE)));
    std::vector<int> born = BornOf(container);
    for (std::size_t i = 0; scale && i < born.size(); ++i) scales[born[i]] = scale->GetValue(int(i));
    return scales;
}

TEST_F(NewParticleDefaults, NewbornsInAnExistingChannelGetTheDefaultOnce) {
    const Point3 seven(7, 7, 7), one(1, 1, 1);
    // Event A: X writes (7,7,7) to the even birth indexes, Y asks for the
    // scale channel and writes nothing; the Data Test sends 0 and 4 on.
    INode* x = OperatorNode(RADudeda::GetPFDataOperatorDesc(), {ScaleOutput(seven, [](int b) { return b % 2 == 0; })},
                            "Operator X");
    INode* y = OperatorNode(RADudeda::GetPFDataOperatorDesc(), {ScaleOutput(Point3(3, 3, 3), [](int) { return false; })},
                            "Operator Y");
    ReferenceTarget* decide = MakeSubOperator(Class_ID(0x43ca0707, kSubopWord));  // Output Test
    ItemOf(decide)->SetInputNode(0, BoolSource([](int b) { return b % 4 == 0; }));
    INode* test = OperatorNode(RADudeda::GetPFDataTestDesc(), {decide}, "Data Test");
    // Event B: Z asks for the scale channel and writes nothing.
    INode* z = OperatorNode(RADudeda::GetPFDataOperatorDesc(), {ScaleOutput(Point3(3, 3, 3), [](int) { return false; })},
                            "Operator Z");

    ReviewSystem rs;
    // Two births per step of 160 ticks: 0 1, then 2 3, then 4 5.
    ParticleEvent* a = rs.AddEvent("Event A", {x, y, test}, Births(6, 0, 480));
    ParticleEvent* b = rs.AddEvent("Event B", {z});
    auto* dataTest = dynamic_cast<RADudeda::PFDataOperator*>(test->GetObjectRef());
    ASSERT_NE(dataTest, nullptr);
    dataTest->SetNextActionList(rs.eventNodes[1], test);

    rs.node->EvalWorldState(480);
    // 1 took the default when the channel was made; 3 and 5 were born into
    // the existing channel; 2 keeps X's value although Y ran after X in the
    // step that made it.
    EXPECT_EQ(ScalesByBirth(a), (std::map<int, Point3>{{1, one}, {2, seven}, {3, one}, {5, one}}));
    // 0 and 4 came with their values; 4 arrived where the channel existed.
    EXPECT_EQ(ScalesByBirth(b), (std::map<int, Point3>{{0, seven}, {4, seven}}));
}

}  // namespace
}  // namespace review
