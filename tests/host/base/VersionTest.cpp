// The plug-in interface version the loader checks modules against.
#include "host/base/Version.h"

#include <gtest/gtest.h>

#include <string>

TEST(Version, TextNamesInterfaceVersion) {
    EXPECT_EQ(kHostPluginApiVersion, 0x23281500u);
    EXPECT_NE(std::string(HostVersionText()).find("0x23281500"), std::string::npos);
}
