/*
 * Checks the plain and the textured rectangle: validity, point tests, intersection, clipping and
 * their binary form. Both cutting functions write to an output argument and return whether
 * anything is left, but they treat that output differently on failure. Intersection stores the
 * invalid result, while clipping leaves the output as it was.
 */
#include <gtest/gtest.h>

#include "core/Core_File.h"
#include "gui/Gui_Rectangle.h"

namespace {

using GUI::NRectangle;
using GUI::TRectangle;

TEST(GuiRectangle, ValidityAndClosedInsideTest)
{
    EXPECT_FALSE(NRectangle().IsValid());
    EXPECT_TRUE(NRectangle(0, 0, 1, 1).IsValid());
    // Both sides must be at least 1, so a sliver of 0.99 is already invalid.
    EXPECT_FALSE(NRectangle(0, 0, 0.99f, 5).IsValid());
    NRectangle r(10, 20, 30, 40);
    EXPECT_TRUE(r.IsInside(10, 20));
    // The far edges belong to the rectangle: 10 + 30 = 40 and 20 + 40 = 60 are still inside.
    EXPECT_TRUE(r.IsInside(40, 60));
    EXPECT_TRUE(r.IsInside(40, 20));
    EXPECT_FALSE(r.IsInside(40.01f, 30));
}

TEST(GuiRectangle, IntersectionKeepsItsValuesWhenNotValid)
{
    NRectangle out;
    EXPECT_TRUE(GUI::IntersectRectangles(out, NRectangle(0, 0, 100, 50), NRectangle(80, 40, 50, 50)));
    // The overlap runs from x 80 to 100 and from y 40 to 50.
    EXPECT_EQ(out, NRectangle(80, 40, 20, 10));
    EXPECT_FALSE(GUI::IntersectRectangles(out, NRectangle(0, 0, 100, 50), NRectangle(200, 0, 10, 10)));
    // The width is the smaller right edge minus the larger left one, 100 - 200, and is stored
    // although the call returned false.
    EXPECT_FLOAT_EQ(out.GetWidth(), -100);
}

TEST(GuiRectangle, ClippingCutsTheTextureCoordinatesAlong)
{
    TRectangle out;
    ASSERT_TRUE(GUI::ClipTexturedRectangle(out, TRectangle(0, 0, 100, 100), NRectangle(50, 0, 100, 100)));
    EXPECT_EQ(static_cast<const NRectangle&>(out), NRectangle(50, 0, 50, 100));
    // The left half is cut off, so the left corners move to u = 50 / 100 = 0.5 and the others keep
    // their values.
    const Math::Point2D expected[4] = {{0.5f, 0}, {1, 0}, {1, 1}, {0.5f, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(out.GetTexCoord(i).x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(out.GetTexCoord(i).y, expected[i].y) << i;
    }
    TRectangle untouched(1, 2, 3, 4);
    EXPECT_FALSE(GUI::ClipTexturedRectangle(untouched, TRectangle(0, 0, 10, 10), NRectangle(50, 50, 5, 5)));
    EXPECT_EQ(static_cast<const NRectangle&>(untouched), NRectangle(1, 2, 3, 4));
}

TEST(GuiRectangle, StreamForms)
{
    Core::MemoryFile file;
    TRectangle textured(1, 2, 3, 4);
    textured.SetTexCoord(2, Math::Point2D(0.25f, 0.75f));
    file << NRectangle(5, 6, 7, 8);
    EXPECT_EQ(file.GetSize(), 16u);
    file << textured;
    // The plain form is four floats, 16 bytes. The textured one adds four coordinate pairs, 32
    // more, so the total is 16 + 48 = 64.
    EXPECT_EQ(file.GetSize(), 64u);
    NRectangle plain;
    TRectangle read;
    file >> plain >> read;
    EXPECT_EQ(plain, NRectangle(5, 6, 7, 8));
    EXPECT_EQ(static_cast<const NRectangle&>(read), NRectangle(1, 2, 3, 4));
    EXPECT_FLOAT_EQ(read.GetTexCoord(2).x, 0.25f);
    EXPECT_FLOAT_EQ(read.GetTexCoord(2).y, 0.75f);
    // Corner 1 was never set, so it shows that the default coordinates are stored too.
    EXPECT_FLOAT_EQ(read.GetTexCoord(1).x, 1.0f);
    EXPECT_FALSE(file.HasError());
}

} // namespace
