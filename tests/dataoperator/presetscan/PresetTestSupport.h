// Preset files for the preset tests: a header and an operator written with
// the core's preset writer into temporary preset folders named by a
// temporary configuration file (never the user's).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/CVNFiles.h"
#include "dataoperator/module/CorvaneKestrumModule.h"
#include "host/object/ClassDirectory.h"
#include "host/params/ParamWire.h"
#include "dataoperator/presets/PFPresetRegistry.h"
#include "tests/dataoperator/DataOpTestSupport.h"
#include "tests/dataoperator/hosting/HostingTestSupport.h"

namespace preset_test {

using namespace RADudeda;

inline constexpr Class_ID kOperatorType(kTypeOperator, kPresetTypeWord);
inline constexpr Class_ID kOperatorIconType(kTypeOperatorIcon, kPresetTypeWord);
inline constexpr Class_ID kTestType(kTypeTest, kPresetTypeWord);
inline constexpr Class_ID kTestIconType(kTypeTestIcon, kPresetTypeWord);

struct PresetSpec {
    PresetSpec(bool showInDepot = true, ULONG classWord = 0x1234, Class_ID type = kOperatorType,
               std::string depotName = {}, std::string description = {})
        : showInDepot(showInDepot),
          classWord(classWord),
          type(type),
          depotName(std::move(depotName)),
          description(std::move(description)) {}
    bool showInDepot;  // saved as an operator or test
    ULONG classWord;
    Class_ID type;
    std::string depotName;  // empty: the file's name
    std::string description;
};

// Files the module's fixed classes in the host's class directory for the
// object's life (the preset writer names each object's class), as loading the
// module would, under a module number of their own.
class ModuleClassesFiled {
public:
    ModuleClassesFiled() {
        RegisterParamClasses();
        for (int i = 0; i < NumModuleClasses(); ++i) GetClassDirectory().AddClass(ModuleClass(i), kNumber, true);
    }
    ~ModuleClassesFiled() { GetClassDirectory().RemoveDllClasses(kNumber); }

private:
    static constexpr int kNumber = 9001;
};

// Writes a preset of an empty operator (or of `op`) to `path`, making its folder.
inline void WritePreset(const std::filesystem::path& path, const PresetSpec& spec,
                        RADudeda::PFDataOperator* op = nullptr) {
    std::filesystem::create_directories(path.parent_path());
    Corvane::CVNPresetDesc header(spec.showInDepot, false, Class_ID(spec.classWord, kPresetClassWord), spec.type);
    header.m_depotName = spec.depotName.empty() ? path.stem().string().c_str() : spec.depotName.c_str();
    header.m_description = spec.description.c_str();
    for (int i = 0; i < Corvane::CVNPresetDesc::kIconPixels; ++i)
        header.m_icon[std::size_t(i)] = COLORREF(0x010203 * (i + 1) & 0xFFFFFF);
    dataop_test::HostPtr<RADudeda::PFDataOperator> fresh;
    if (!op) {
        fresh = dataop_test::MakeOperator();
        op = fresh.get();
    }
    ASSERT_EQ(Corvane::SaveCVNPresetToFile(&header, op, path.string().c_str()), IO_OK) << path;
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A configuration folder whose "Presets" section names the given folders
// (index 0 is PresetDir, then PresetDir1 ...; an empty entry is left out).
class PresetConfig : public hosting_test::ConfigFolder {
public:
    std::filesystem::path Folder(const std::string& name) const { return dir / name; }
    void Name(std::initializer_list<std::string> folders) {
        std::string text = "[Presets]\n";
        int number = 0;
        for (const std::string& f : folders) {
            if (!f.empty()) {
                text += number == 0 ? "PresetDir" : "PresetDir" + std::to_string(number);
                text += "=" + (dir / f).string() + "\n";
            }
            ++number;
        }
        Write(text);
    }
};

// The class names of a registry group, in order.
inline std::vector<std::string> NamesOf(PFPresetGroup* group) {
    std::vector<std::string> names;
    for (int i = 0; group && i < group->Count(); ++i) names.emplace_back((*group)[i]->ClassName());
    return names;
}

}  // namespace preset_test
