// The Switch and Notes sub-operators: relaying one named input (by
// parameter, by render state), the combined filter, editing the input names
// with undo and the wires that move with them; the Notes text through clone
// and the object stream.
#include "host/object/Hold.h"
#include "host/object/ObjectStreamLoad.h"
#include "host/object/ObjectStreamSave.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/ui/Modal.h"
#include "suboperators/logic/PFSubopNotes.h"
#include "suboperators/logic/PFSubopSwitch.h"
#include "tests/suboperators/logic/LogicTestSupport.h"

using namespace SubOperators;
using T = CVNRawDataType;

namespace {

// Fixture for the Switch tests. NewSwitch builds a Switch whose inputs each carry a different
// number, so the value read back by Relayed tells which input was chosen. Undo steps come from the
// tested calls alone, because wiring and parameter changes are made under HoldSuspendGuard.
class Switch : public ::testing::Test {
public:
    static void SetUpTestSuite() { RegisterSubopsClasses(); }
    void SetUp() override {
        // Captures the fixture, so TearDown has to remove it before the next test's fixture takes
        // its place. Answering IDOK at once keeps a refused name from waiting for a user.
        ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& request) {
            boxes.push_back(request.text);
            return IDOK;
        });
    }
    void TearDown() override { ui::SetMessageBoxResponder(nullptr); }

    // A Switch with named inputs, each wired to a Real source of its own value.
    PFSubopSwitch* NewSwitch(std::vector<const char*> names) {
        auto* relay = owned(new PFSubopSwitch);
        // All names go in before any wiring, so index i is both the name's place and its socket.
        // AddInput runs outside the guard and therefore leaves its own undo step.
        for (const char* name : names) EXPECT_TRUE(relay->AddInput(name));
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Values start at 1, so input 0 gives 1.0 and input 2 gives 3.0.
            TestSubOp* source = Source(float(i + 1));
            sources.push_back(source);
            HoldSuspendGuard guard;
            relay->SetInputNode(int(i), source);
        }
        return relay;
    }
    TestSubOp* Source(float value) {
        // The two particles get different values, for example 1 and 11, so the source's data is
        // not one value for all.
        return MakeSource(owned, T::Real, [value] { return MakeValues<float>(T::Real, {value, value + 10}); });
    }
    void SetActive(PFSubopSwitch* relay, int k) {
        HoldSuspendGuard guard;
        relay->GetParamBlock(0)->SetValue(PFSubopSwitch::kActiveInput, 0, k);
    }
    float Relayed(PFSubopSwitch* relay) {
        // Data kept from an earlier call is released first, so that GetData has to answer for the
        // present parameters. The result -1 stands for no data, as the sources here give positive
        // values.
        relay->ReleaseData(container);
        IObject* out = relay->GetData(container, &globals);
        return out ? ValueOf<float>(out, T::Real, 0) : -1.0f;
    }

    Owned owned;
    std::vector<TestSubOp*> sources;
    std::vector<std::string> boxes;
    TestContainer container{2};
    TestGlobals globals;
};

TEST_F(Switch, RelaysTheActiveInputOnlyAndSharesItsData) {
    PFSubopSwitch* relay = NewSwitch({"a", "b", "c"});
    struct Case {
        int active;
        float expected;
    };
    // An index past the end is taken as the last input: 7 with three inputs relays input 2, which
    // gives 3.0.
    for (Case c : {Case{0, 1.0f}, Case{2, 3.0f}, Case{7, 3.0f}}) {
        SetActive(relay, c.active);
        EXPECT_EQ(Relayed(relay), c.expected) << c.active;
    }
    // The cases above have already run some sources, so the counts start again from zero. A sum of
    // 0 for inputs 0 and 2 then shows that inputs not chosen are not calculated.
    for (TestSubOp* source : sources) source->calculations = 0;
    SetActive(relay, 1);
    relay->ReleaseData(container);
    IObject* out = relay->GetData(container, &globals);
    EXPECT_EQ(out, sources[1]->StoredOutput(container));  // the same object, not a copy
    EXPECT_EQ(sources[0]->calculations + sources[2]->calculations, 0);
    EXPECT_EQ(relay->GetRelayedInputNode(0), sources[1]);
    EXPECT_EQ(relay->NumExposedParams(), 1);
    EXPECT_STREQ(relay->GetChoiceName(2), "c");
}

TEST_F(Switch, RenderViewportSwitchWithTwoInputs) {
    PFSubopSwitch* relay = NewSwitch({"render", "viewport"});
    {
        HoldSuspendGuard guard;
        relay->GetParamBlock(0)->SetValue(PFSubopSwitch::kRenderViewportSwitch, 0, TRUE);
    }
    SetActive(relay, 0);
    // Active input 0 would give 1.0. Outside a render the render switch overrides it with input 1.
    EXPECT_EQ(Relayed(relay), 2.0f);  // viewport
    relay->RenderBegin(0, 0);
    EXPECT_EQ(Relayed(relay), 1.0f);  // render
    relay->RenderEnd(0);
    // RenderEnd leaves no relayed node behind.
    EXPECT_EQ(relay->GetRelayedInputNode(0), nullptr);

    // With three inputs the switch has no effect.
    PFSubopSwitch* three = NewSwitch({"x", "y", "z"});
    {
        HoldSuspendGuard guard;
        three->GetParamBlock(0)->SetValue(PFSubopSwitch::kRenderViewportSwitch, 0, TRUE);
    }
    SetActive(three, 2);
    three->RenderBegin(0, 0);
    // If the render switch applied here, the render would relay input 0 and give 1.0 instead of
    // the active input's 3.0.
    EXPECT_EQ(Relayed(three), 3.0f);
    three->RenderEnd(0);
}

TEST_F(Switch, FiltersAndEmptySwitches) {
    PFSubopSwitch* empty = NewSwitch({});
    {
        HoldSuspendGuard guard;
        empty->SetFilterNode(MakeSource(owned, T::Bool, [] { return MakeGlobalBool(true, 2); }));
    }
    // A wired filter alone does not make a Switch without inputs valid, and its data is null
    // rather than an empty result.
    EXPECT_FALSE(empty->IsValid());
    EXPECT_EQ(empty->GetData(container, &globals), nullptr);

    // A globally false filter socket with a globally true relayed filter.
    PFSubopSwitch* relay = NewSwitch({"a"});
    TestSubOp* passAll = MakeSource(owned, T::Bool, [] { return MakeGlobalBool(true, 2); });
    {
        HoldSuspendGuard guard;
        relay->SetFilterNode(MakeSource(owned, T::Bool, [] { return MakeGlobalBool(false, 2); }));
        // The Switch above has no inputs and added no source, so the last source is the one wired
        // to "a".
        sources.back()->SetFilterNode(passAll);
    }
    IObject* filter = relay->GetFilterData(container, &globals);
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(IsGlobal<bool>(filter, T::Bool));
    // Both filters must pass: false and true give false. The result stays one global value, and
    // with no particle passing there is no data to relay.
    EXPECT_FALSE(ValueOf<bool>(filter, T::Bool, 0));
    EXPECT_EQ(relay->GetData(container, &globals), nullptr);
}

TEST_F(Switch, NamesAreUniqueAndAtMostEight) {
    PFSubopSwitch* relay = NewSwitch({"Input1"});
    EXPECT_FALSE(relay->AddInput("Input1"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Can not add input with existing name.");
    // Names are compared with their case, so "input1" is not a repeat of "Input1". An empty name
    // also counts as a name.
    EXPECT_TRUE(relay->AddInput("input1"));
    EXPECT_TRUE(relay->AddInput(""));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(relay->AddInput(std::to_string(i).c_str()));
    // Three names by hand and "0" to "4" from the loop make eight.
    EXPECT_EQ(relay->NumInputs(), 8);
    EXPECT_FALSE(relay->AddInput("ninth"));
    // A names table that a script made longer still gives eight sockets.
    {
        HoldSuspendGuard guard;
        const char* extra = "extra";
        // Writing to the table directly goes round the check in AddInput and leaves nine names in
        // it.
        relay->GetParamBlock(0)->Append(PFSubopSwitch::kNames, 1, &extra);
    }
    EXPECT_EQ(relay->NumInputs(), 8);
    EXPECT_EQ(relay->NumChoices(), 8);
}

TEST_F(Switch, RemovingAnInputTakesItsWireAndMovesTheOthersUp) {
    PFSubopSwitch* relay = NewSwitch({"a", "b", "c"});
    ASSERT_TRUE(relay->RemoveInput(0));
    EXPECT_EQ(relay->NumInputs(), 2);
    EXPECT_STREQ(relay->GetChoiceName(0), "b");
    EXPECT_EQ(relay->GetInputNode(0), sources[1]);
    EXPECT_EQ(relay->GetInputNode(1), sources[2]);
    EXPECT_EQ(relay->GetInputNode(2), nullptr);
    // A new name gets an unwired socket.
    ASSERT_TRUE(relay->AddInput("d"));
    // The last wire moved up from socket 2 to socket 1 and left nothing behind for "d" to pick up.
    // One unwired socket is enough to make the Switch invalid.
    EXPECT_EQ(relay->GetInputNode(2), nullptr);
    EXPECT_FALSE(relay->IsValid());

    // Undo brings back the names and the wires.
    theHold.Undo();  // the add
    theHold.Undo();  // the remove
    EXPECT_EQ(relay->NumInputs(), 3);
    EXPECT_STREQ(relay->GetChoiceName(0), "a");
    EXPECT_EQ(relay->GetInputNode(0), sources[0]);
    EXPECT_EQ(relay->GetInputNode(2), sources[2]);
    // With three inputs the last valid index is 2, so 3 is refused.
    EXPECT_FALSE(relay->RemoveInput(3));
}

TEST_F(Switch, AddingAnnouncesTypesBeforeValidityAfterEditUndoAndRedo) {
    PFSubopSwitch* relay = NewSwitch({"a"});
    MessageListener listener(relay);
    const std::vector<RefMessage> order = {kMsgInputTypesChanged, kMsgValidityChanged};
    auto announced = [&] {
        std::vector<RefMessage> own;
        // Other messages are dropped, as only the order of these two matters. Clearing the list
        // afterwards lets each of the three phases be judged by itself.
        for (RefMessage m : listener.OwnMessages())
            if (m == kMsgInputTypesChanged || m == kMsgValidityChanged) own.push_back(m);
        listener.heard.clear();
        return own;
    };
    ASSERT_TRUE(relay->AddInput("b"));
    std::vector<RefMessage> afterEdit = announced();
    ASSERT_GE(afterEdit.size(), 2u);
    // An edit may announce more after the first pair, so only its start is compared. Undo and redo
    // must send exactly the pair.
    EXPECT_EQ(std::vector<RefMessage>(afterEdit.begin(), afterEdit.begin() + 2), order);
    theHold.Undo();
    EXPECT_EQ(relay->NumInputs(), 1);
    EXPECT_EQ(announced(), order);
    theHold.Redo();
    EXPECT_EQ(relay->NumInputs(), 2);
    EXPECT_EQ(announced(), order);
}

TEST(Notes, TextIsKeptThroughCloneAndTheObjectStream) {
    RegisterSubopsClasses();
    RegisterParamClasses();
    Owned owned;
    auto* notes = owned(new PFSubopNotes);
    EXPECT_STREQ(notes->GetText(), "Type your comments here.");
    EXPECT_FALSE(notes->HasOutput());
    EXPECT_EQ(notes->NumInputs(), 0);
    EXPECT_FALSE(notes->CanFlip());
    TestContainer container(1);
    TestGlobals globals;
    // Notes has neither inputs nor output, so there is nothing to calculate and GetData answers
    // null.
    EXPECT_FALSE(notes->CalculateData(container, &globals));
    EXPECT_EQ(notes->GetData(container, &globals), nullptr);

    {
        HoldSuspendGuard guard;
        notes->SetText("first line\nsecond line");
    }
    DefaultRemapDir remap;
    auto* copy = owned(static_cast<PFSubopNotes*>(notes->Clone(remap)));
    {
        HoldSuspendGuard guard;
        // Changing the copy shows that the clone has a text of its own and does not share the
        // original's.
        copy->SetText("changed");
    }
    EXPECT_STREQ(notes->GetText(), "first line\nsecond line");

    ObjectStreamSave save;
    ASSERT_EQ(save.SaveObjects(notes), IO_OK);
    ObjectStreamLoad load(save.Bytes());
    ASSERT_EQ(load.Load(), IO_OK);
    ASSERT_EQ(load.Roots().size(), 1u);
    auto* loaded = dynamic_cast<PFSubopNotes*>(load.Roots()[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetText(), "first line\nsecond line");
    // Loaded objects were not handed to Owned, so the loader deletes them, and the loaded pointer
    // must not be used after this.
    load.DeleteObjects();
}

}  // namespace
