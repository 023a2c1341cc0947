// The Display Data tests' fixture: the host's classes, the real sub-operator
// module (its Output New and the Pair and Complex channel classes), one
// Display Data made by its descriptor, a particle container with n particles
// and helpers that fill its channels, and a particle system with one event
// whose nodes the viewport tests hand to Display.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/ICVNDataCreator.h"
#include "dataoperator/display/PFOperatorDisplayData.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Control.h"
#include "host/object/DllDir.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneClasses.h"
#include "host/scene/Viewport.h"
#include "tests/dataoperator/DataOpTestSupport.h"

namespace displaytest {

using namespace RADudeda;

inline constexpr Class_ID kOutputNewID(0x43ca0706, 0x21083d00);
inline constexpr Class_ID kPairClassID(0x6bdb0403, kParticleClassWord);
inline constexpr Class_ID kComplexClassID(0x6bdb0404, kParticleClassWord);

class DisplayDataFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterParamClasses();
        RegisterControllerClasses();
        RegisterSceneClasses();
        RegisterParticleEngineClasses();
        const std::filesystem::path plugins = std::filesystem::path(ZAVA_BUILD_DIR) / "plugins";
        if (!GetClassDirectory().FindClass(0x200, kOutputNewID))
            GetDllDir().LoadADll((plugins / "CorvaneSubops.so").c_str());
    }
    void SetUp() override {
        ASSERT_NE(GetClassDirectory().FindClass(0x200, kOutputNewID), nullptr);
        GetCOREInterface()->ResetScene();
        op.reset(static_cast<PFOperatorDisplayData*>(
            static_cast<Animatable*>(GetPFOperatorDisplayDataDesc()->Create(FALSE))));
        ASSERT_NE(op, nullptr);
        container = CreateParticleContainer();
        container->AppendNum(n);
    }
    void TearDown() override {
        theHold.Reset();
        watchers.clear();
        op.reset();
        if (container) container->DeleteIObject();
        GetCOREInterface()->ResetScene();
    }

    IParamBlock2* Block() { return op->Block(); }
    template <class V>
    void Set(ParamID id, V value) {
        HoldSuspendGuard guard;
        Block()->SetValue(id, 0, value);
    }
    IChannelContainer* Channels() {
        return static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    }

    // A real Output New of the data type, kept alive by a watcher.
    ReferenceTarget* MakeOutputNew(int dataType) {
        auto* item = static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, kOutputNewID)));
        if (!item) return nullptr;
        {
            HoldSuspendGuard guard;
            item->GetParamBlock(0)->SetValue(0, 0, dataType);
        }
        watchers.push_back(std::make_unique<dataop_test::Watcher>(item));
        return item;
    }
    static ICVNDataCreator* Creator(ReferenceTarget* item) {
        return static_cast<ICVNDataCreator*>(item->GetInterface(CVNDATACREATOR_INTERFACE));
    }
    // Picks the item quietly, as a loaded scene holds it.
    void PickQuietly(ReferenceTarget* item, int dataType) {
        HoldSuspendGuard guard;
        Block()->SetValue(kDD_DataChannel, 0, item);
        Block()->SetValue(kDD_DataType, 0, dataType);
    }
    // The source channel the item defines, made in the container with the
    // class given; answers its write interface.
    template <class W>
    W* MakeSource(ReferenceTarget* item, Class_ID channelClass) {
        ICVNDataCreator* creator = Creator(item);
        return static_cast<W*>(Channels()->EnsureInterface(creator->GetWriteInterfaceID(), channelClass, true,
                                                           creator->GetReadInterfaceID(),
                                                           creator->GetWriteInterfaceID(), true, nullptr, nullptr,
                                                           nullptr));
    }
    // A public standard channel of the container (write interface).
    template <class W>
    W* Standard(ULONG number, ULONG classWord) {
        return static_cast<W*>(Channels()->EnsureInterface(ParticleWriteID(number), ParticleChannelClassID(classWord),
                                                           true, ParticleReadID(number), ParticleWriteID(number), true,
                                                           nullptr, nullptr, nullptr));
    }
    // One of the operator's display channels: its write interface (made when
    // missing) or, for Read, the read interface when it exists.
    template <class W>
    W* DisplayWrite(ULONG word, ULONG classWord) {
        return static_cast<W*>(Channels()->EnsureInterface(ParticleWriteID(word), ParticleChannelClassID(classWord),
                                                           true, ParticleReadID(word), ParticleWriteID(word), true,
                                                           nullptr, op.get(), nullptr));
    }
    template <class R>
    R* DisplayRead(ULONG word) {
        IObject* channel = Channels()->GetPrivateInterface(ParticleReadID(word), op.get(), nullptr);
        return channel ? static_cast<R*>(channel->GetInterface(ParticleReadID(word))) : nullptr;
    }
    bool Step() {
        PreciseTimeValue end(160);
        return op->Proceed(container, PreciseTimeValue(0), end, nullptr, nullptr, nullptr, nullptr);
    }

    static constexpr int n = 3;
    dataop_test::HostPtr<PFOperatorDisplayData> op;
    ParticleContainer* container = nullptr;
    std::vector<std::unique_ptr<dataop_test::Watcher>> watchers;
};

}  // namespace displaytest
