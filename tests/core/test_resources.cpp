#include <gtest/gtest.h>

#include "core/PAL_Icon.h"

// The generated resources the program ships must be readable by its own readers.
TEST(Resources, WindowIconDecodes)
{
    PAL::IconImage icon;
    ASSERT_TRUE(PAL::ReadIconFile(ENGINE_SOURCE_DIR "/Resources/GameIcon/GameIcon.ico", icon));
    EXPECT_EQ(icon.width, 64);
    EXPECT_EQ(icon.height, 64);
    ASSERT_EQ(icon.rgba.size(), 64u * 64u * 4u);
    EXPECT_EQ(icon.rgba[3], 255); // opaque corner
}
