// Fixtures of the Data View hosting tests: a private plug-in configuration
// folder for each test (so that no test reads the user's own file), and the
// sub-operator module loaded as the host loads it for the tests that need
// real graph items.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "dataoperator/operator/DataOpDeleteCatcher.h"
#include "dataoperator/operator/PFDataGlobalUtility.h"
#include "host/object/ClassDirectory.h"
#include "host/scene/Interface.h"
#include "tests/dataoperator/editing/EditingTestSupport.h"

namespace hosting_test {

using namespace edit_test;

// Points the host's plug-in configuration folder at a fresh folder for the
// lifetime of the object and puts the old one back afterwards.
class ConfigFolder {
public:
    ConfigFolder() : saved(GetCOREInterface()->GetDir(APP_PLUGCFG_DIR)) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("dataop_hosting_" + std::to_string(getpid()) + "_" + (info ? info->name() : "x"));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        GetCOREInterface()->SetDir(APP_PLUGCFG_DIR, dir.string());
    }
    ~ConfigFolder() {
        GetCOREInterface()->SetDir(APP_PLUGCFG_DIR, saved);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path File() const { return dir / "CorvaneKestrum.ini"; }
    void Write(const std::string& bytes) const {
        std::ofstream out(File(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string Read() const {
        std::ifstream in(File(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path dir;

private:
    std::string saved;
};

// Files the module's global utility and delete catcher in the host's class
// directory, as loading the module does (once per program).
inline void RegisterHostingClasses() {
    static const bool done = GetClassDirectory().AddClass(RADudeda::GetPFDataGlobalUtilityDesc(), -1, true) &&
                             GetClassDirectory().AddClass(RADudeda::GetDataOpDeleteCatcherDesc(), -1, true);
    ASSERT_TRUE(done);
}

}  // namespace hosting_test
