// The exposure fixture for tests that save and load presets: the module
// classes are filed for the whole suite, and every test starts with the
// preset configuration named "zero" and the preset dialog's state cleared.
#pragma once

#include "dataoperator/presets/PresetSave.h"
#include "tests/dataoperator/exposure/ExposureTestSupport.h"
#include "tests/dataoperator/presetscan/PresetTestSupport.h"

namespace exposure_test {

class PresetExposureTest : public ExposureTest {
protected:
    static void SetUpTestSuite() {
        filed = new preset_test::ModuleClassesFiled;
        ExposureTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        delete filed;
        filed = nullptr;
    }
    void SetUp() override {
        ExposureTest::SetUp();
        config.Name({"zero"});
        ThePresetDialogState() = PresetDialogState{};
    }

    static inline preset_test::ModuleClassesFiled* filed = nullptr;
    preset_test::PresetConfig config;
};

}  // namespace exposure_test
