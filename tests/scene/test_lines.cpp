/*
 * Checks line lists and circles, first as plain point arrays and then as nodes that put items into
 * the render queue. Points are kept in pairs, so segment k runs from point 2k to point 2k + 1; a
 * circle fills the same array from a radius and a step in degrees. In the node tests the scene is
 * updated first to set the matrices, then drawn, and the shared queue is read afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "RecordingRenderer.h"
#include "SceneTestSupport.h"
#include "scene/Engine_Circle.h"
#include "scene/Engine_Lines.h"
#include "scene/Engine_SceneGraph.h"
#include "scene/Engine_TransformationGroup.h"

using Core::SmartPtr;
using Engine::Circle;
using Engine::Lines;
using SceneTest::ExpectNear;

TEST(Circles, OutlineHasOneSegmentPerStepPlusTheZeroLengthFirst)
{
    Circle circle(10, 5);
    const auto& p = circle.GetPoints();
    // Segments end at 0, 5, ... 360 degrees: 360 / 5 + 1 = 73 of them, two points each.
    ASSERT_EQ(p.size(), 146u);
    ExpectNear(p[0], {10, 0, 0});
    ExpectNear(p[1], {10, 0, 0});
    const float a = 5.0f * 0.017453292f;
    ExpectNear(p[3], {10 * std::cos(a), 10 * std::sin(a), 0});
    ExpectNear(p[145], {10, 0, 0});
    // Counter-clockwise: a quarter of the way round is +y.
    ExpectNear(p[2 * 18 + 1], {0, 10, 0});
}

TEST(Circles, StepsThatDoNotDivideTheTurnAndDegenerateCases)
{
    struct Case {
        float radius;
        int step;
        std::size_t segments;
    };
    // A positive step gives 360 / step + 1 segments in whole numbers: 7 gives 51 + 1 = 52, and 400
    // leaves only the zero-length first one. A step of zero or less gives no points at all, while
    // radius 0 still gives the full count.
    const Case cases[] = {{3, 7, 52}, {3, 360, 2}, {0, 5, 73}, {1, 0, 0}, {1, -5, 0}, {1, 400, 1}, {1, 2147483647, 1}};
    for (const Case& c : cases) {
        Circle circle(c.radius, c.step);
        EXPECT_EQ(circle.GetPoints().size(), 2 * c.segments) << "step " << c.step;
    }
    Circle seven(3, 7);
    // The last whole step is 51 * 7 = 357, so the outline stays open by 3 degrees.
    const float end = 357.0f * 0.017453292f;
    ExpectNear(seven.GetPoints().back(), {3 * std::cos(end), 3 * std::sin(end), 0});
    Circle zero(0, 5);
    for (const auto& point : zero.GetPoints())
        ExpectNear(point, {0, 0, 0});
}

TEST(Circles, BuildReplacesTheOutline)
{
    Circle circle(10, 5);
    circle.Build(2, 90);
    ASSERT_EQ(circle.GetPoints().size(), 10u);
    ExpectNear(circle.GetPoints()[3], {0, 2, 0});
}

TEST(LineLists, SegmentsAreEditedInPlace)
{
    Lines lines;
    lines.AddLine({0, 0, 0}, {1, 0, 0});
    lines.AddLine({2, 2, 0}, {3, 3, 0});
    lines.SetSegmentEnd(0, {5, 5, 0});
    lines.SetSegmentStart(1, {-1, 0, 0});
    EXPECT_EQ(lines.GetSegmentCount(), 2u);
    ExpectNear(lines.GetSegmentEnd(0), {5, 5, 0});
    ExpectNear(lines.GetSegmentStart(1), {-1, 0, 0});
    ExpectNear(lines.GetPoints()[3], {3, 3, 0});
}

TEST(LineLists, CopiesOfLinesStartWhiteButCopiesOfCirclesKeepTheirColour)
{
    Lines lines;
    lines.AddLine({0, 0, 0}, {1, 1, 0});
    lines.SetColor(Math::Color(1, 0, 0, 1));
    lines.SetOpacity(0.25f);
    SmartPtr<Lines> linesCopy(static_cast<Lines*>(lines.Clone()));
    EXPECT_EQ(linesCopy->GetColor(), Math::Color(1, 1, 1, 1));
    EXPECT_FLOAT_EQ(linesCopy->GetOpacity(), 1.0f);
    EXPECT_EQ(linesCopy->GetPoints().size(), 2u);

    Circle circle(4, 90);
    circle.SetColor(Math::Color(0, 0, 1, 1));
    circle.SetOpacity(0.5f);
    SmartPtr<Circle> circleCopy(static_cast<Circle*>(circle.Clone()));
    EXPECT_EQ(circleCopy->GetColor(), Math::Color(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(circleCopy->GetOpacity(), 0.5f);
    EXPECT_EQ(circleCopy->GetPoints(), circle.GetPoints());
    // Both are stored as plain nodes.
    EXPECT_STREQ(circleCopy->GetClassName(), "Engine::Node");
    EXPECT_EQ(circleCopy->GetNodeType(), 0);
}

namespace {

// One viewport and a group moved to (4, 5, -2), to which the tests add their line nodes. The
// renderer is declared first, so this reference to it is released after the scene that was given
// its raw pointer.
class LineNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = SmartPtr<Engine::SceneGraph>(CORE_NEW Engine::SceneGraph(renderer.Get()));
        holder = SmartPtr<Engine::TransformationGroup>(CORE_NEW Engine::TransformationGroup());
        holder->SetTransformation(Math::Matrix4x4::Translation(4, 5, -2));
        scene->AddChild(holder);
        scene->SetViewportCount(1);
    }

    SmartPtr<SceneTest::RecordingRenderer> renderer{CORE_NEW SceneTest::RecordingRenderer()};
    SmartPtr<Engine::SceneGraph> scene;
    SmartPtr<Engine::TransformationGroup> holder;
};

} // namespace

TEST_F(LineNodeTest, SubmitsOneLineItemFromItsOwnPointsInTheParentsFrame)
{
    SmartPtr<Circle> circle(CORE_NEW Circle(10, 5));
    circle->SetColor(Math::Color(1, 0, 0, 0.1f));
    circle->SetOpacity(0.5f);
    holder->AddChild(circle);
    // The update gives the group its 10-unit cube moved along, so x ends at 4 + 5 = 9; counting
    // the circle's radius of 10 would make it 14.
    scene->UpdateScene(0);
    // Lines add nothing to their group's bounds.
    ExpectNear(holder->GetBoundingVolume().GetWorldBox().corners[0], {9, 10, 3});

    scene->Draw(nullptr);
    const auto& items = Engine::GetRenderQueue()->GetBlendedItems();
    ASSERT_EQ(items.size(), 1u);
    const Engine::RenderItem& item = items[0];
    EXPECT_EQ(item.primitiveType, 1u);
    // The item points into the circle's own array, so the circle must neither go away nor be
    // rebuilt while the item is in use.
    EXPECT_EQ(item.vertexArray, circle->GetPoints().data());
    EXPECT_EQ(item.vertexCount, 146u);
    // The opacity replaces the colour's alpha: 0.5, not 0.1 * 0.5 = 0.05.
    EXPECT_EQ(item.colour, Math::Color(1, 0, 0, 0.5f));
    ExpectNear(SceneTest::Translation(item.worldMatrix), {4, 5, -2});
    EXPECT_FALSE(item.effect);
}

TEST_F(LineNodeTest, HiddenEmptyAndHudNodes)
{
    SmartPtr<Lines> empty(CORE_NEW Lines());
    SmartPtr<Circle> hidden(CORE_NEW Circle(3, 5));
    hidden->SetVisible(false, false);
    SmartPtr<Circle> hud(CORE_NEW Circle(3, 5));
    hud->SetHUDObject(true);
    holder->AddChild(empty);
    holder->AddChild(hidden);
    holder->AddChild(hud);
    scene->UpdateScene(0);

    // With two viewports the HUD circle is held back at index 0 and queued at index 1. The empty
    // list and the hidden circle give no item in either.
    scene->SetViewportCount(2);
    scene->SetViewportIndex(0);
    scene->Draw(nullptr);
    Engine::RenderQueue* queue = Engine::GetRenderQueue();
    EXPECT_TRUE(queue->GetBlendedItems().empty());
    EXPECT_TRUE(queue->GetOverlayItems().empty());
    scene->SetViewportIndex(1);
    scene->Draw(nullptr);
    EXPECT_TRUE(queue->GetBlendedItems().empty());
    ASSERT_EQ(queue->GetOverlayItems().size(), 1u);
    EXPECT_EQ(queue->GetOverlayItems()[0].vertexArray, hud->GetPoints().data());
}
