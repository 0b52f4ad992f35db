// The GUI's script interface through a real Lua state.
#include <gtest/gtest.h>

#include <string>

#include "GuiTestSupport.h"
#include "gui/Gui_Button.h"
#include "gui/Gui_Form.h"
#include "gui/Gui_RadioButton.h"
#include "script/Lua_ScriptEngine.h"

namespace {

// Drives the HUD, forms and controls from Lua chunks and checks the effects from C++, and the
// other way round. SetUp starts the script engine on top of the GUI fixture and publishes the HUD,
// a form and its button as Lua globals. Run executes a chunk and hands back its error text, String
// evaluates an expression to text by way of Run and a global, and TableSize counts the entries of
// a class's method table. The tests rely on these helpers leaving the Lua stack as they found it.
class GuiScript : public GuiTest::GuiFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the HUD is published to Lua further down.
        GuiFixture::SetUp();
        InitScriptEngine();
        L = GetGlobalLuaState();
        Run("function CreatePoint() return { className = 'Point2D' } end\n"
            "function CreateColor() return { className = 'Color' } end\n"
            "function CreateSize() return { className = 'Size' } end\n");
        form = CORE_NEW GUI::Form();
        form->SetName("main");
        button = CORE_NEW GUI::Button();
        button->SetName("ok");
        form->AddControl(button);
        // The form holds the button but is not on the HUD yet; a test that needs it there adds it,
        // and so decides its position among the forms.
        Set("hud", m_hud.get());
        Set("form", form.Get());
        Set("button", button.Get());
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the script engine goes while the GUI fixture still stands.
        ShutdownScriptEngine();
        GuiFixture::TearDown();
    }
    void Set(const char* name, Core::Base* object)
    {
        // PushToLua leaves one value on the stack and lua_setfield takes it off again, so the
        // stack stays level.
        object->PushToLua(L);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }
    // Runs a chunk; the error message, or "" when it ran.
    std::string Run(const std::string& code)
    {
        if (luaL_dostring(L, code.c_str()) == 0)
            return "";
        // Copied into a std::string before the pop, since Lua's pointer is only good while the
        // value is on the stack.
        std::string message = lua_tostring(L, -1);
        lua_pop(L, 1);
        return message;
    }
    std::string String(const std::string& expression)
    {
        // The inner parentheses cut the expression to exactly one value: a call that returns
        // nothing becomes nil and reads "nil", where a bare tostring() would raise an error.
        EXPECT_EQ(Run("result = tostring((" + expression + "))"), "") << expression;
        lua_getfield(L, LUA_GLOBALSINDEX, "result");
        // lua_tostring gives null for a value that is neither string nor number, and a std::string
        // must not be built from null.
        std::string value = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return value;
    }
    int TableSize(const char* metatable)
    {
        // The metatable must be registered under this name and its __index must be a table, or the
        // walk below has nothing to iterate.
        luaL_getmetatable(L, metatable);
        lua_getfield(L, -1, "__index");
        int n = 0;
        // lua_next takes the key and pushes the next key and its value; popping only the value
        // leaves the key for the next step. At the end it pushes nothing, so the two tables remain
        // for the pop after the loop.
        for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1))
            ++n;
        lua_pop(L, 2);
        return n;
    }

    // Borrowed from the script engine, valid from SetUp until the engine shuts down.
    lua_State* L = nullptr;
    // The test's own references keep the form and button alive even after the HUD has let the form
    // go.
    Core::SmartPtr<GUI::Form> form;
    Core::SmartPtr<GUI::Button> button;
};

TEST_F(GuiScript, MethodTablesHaveTheirRecords)
{
    // These are exact counts, so adding or dropping a script method means changing the number here
    // too.
    EXPECT_EQ(TableSize("HUD"), 5);
    EXPECT_EQ(TableSize("Control"), 45);
    EXPECT_EQ(TableSize("Form"), 63);
    EXPECT_EQ(TableSize("Button"), 45);
    EXPECT_EQ(TableSize("RadioButton"), 47);
    EXPECT_EQ(TableSize("NRectangle"), 19);
}

TEST_F(GuiScript, HudFindsFormsByPositionAndName)
{
    Core::SmartPtr<GUI::Form> second(CORE_NEW GUI::Form());
    second->SetName("second");
    // Added before the script adds "main", so "second" is at position 0 and "main" at position 1.
    m_hud->AddForm(second);
    EXPECT_EQ(Run("hud:AddForm(form)"), "");
    EXPECT_NE(Run("hud:AddForm(button)").find("another class"), std::string::npos); // not a form
    EXPECT_EQ(m_hud->GetFormCount(), 2u);
    EXPECT_EQ(String("hud:GetForm(0):GetName()"), "second");
    // The fraction is dropped: 1.7 means position 1.
    EXPECT_EQ(String("hud:GetForm(1.7):GetName()"), "main");
    EXPECT_EQ(String("hud:GetForm('main'):GetName()"), "main");
    EXPECT_EQ(String("hud:GetForm(5)"), "nil");
    EXPECT_EQ(String("hud:GetForm('3')"), "nil"); // a numeric string counts as a position
    EXPECT_EQ(String("hud:GetForm({})"), "nil");
    EXPECT_EQ(Run("hud:ShowCursor(false)"), "");
    EXPECT_FALSE(m_hud->IsCursorVisible());
    EXPECT_EQ(String("hud:IsCursorVisible()"), "false");
    EXPECT_EQ(String("hud:IsLoading()"), "false");
}

TEST_F(GuiScript, ControlMethodsReadTheirArguments)
{
    EXPECT_EQ(Run("form:SetWidth(300)"), "");
    EXPECT_FLOAT_EQ(form->GetWidth(), 300);
    // The streamed text is evaluated only when the check fails, so the chunk normally runs once.
    EXPECT_NE(Run("form:SetWidth('abc')").find("number expected"), std::string::npos) << Run("form:SetWidth('abc')");
    EXPECT_EQ(Run("form:SetVisible(false)"), "");
    EXPECT_FALSE(form->GetVisible());
    EXPECT_TRUE(button->GetVisible()); // the close button follows its form, the button does not
    EXPECT_FALSE(form->GetCloseButton()->GetVisible());
    // Lua's truth rule applies: a string other than nil or false counts as true, so the form shows
    // again.
    EXPECT_EQ(Run("form:SetVisible('abc')"), "");
    EXPECT_TRUE(form->GetVisible());
    EXPECT_EQ(Run("form:SetWidth()"), ""); // too few arguments: nothing
    EXPECT_FLOAT_EQ(form->GetWidth(), 300);

    EXPECT_EQ(Run("form:SetPosition(5)"), ""); // not a point table: (0, 0)
    EXPECT_EQ(form->GetPosition(), Math::Point2D(0, 0));
    EXPECT_EQ(Run("form:SetPosition(12, 34)"), "");
    EXPECT_EQ(String("form:GetPosition().X .. ',' .. form:GetPosition().Y"), "12,34");
    EXPECT_EQ(Run("form:SetControlSize({ Width = 200, Height = 150 })"), "");
    EXPECT_FLOAT_EQ(form->GetHeight(), 150);
    EXPECT_EQ(String("form:GetControlSize().Width"), "200");
    EXPECT_EQ(Run("form:SetModulationColor({ R = 1, G = 0, B = 0.5, A = 1 })"), "");
    EXPECT_EQ(form->GetModulationColor(), Math::Color(1, 0, 0.5f, 1));

    EXPECT_EQ(String("form:GetControl(-1)"), "nil");
    EXPECT_EQ(String("form:GetControl('ok'):GetName()"), "ok");
    EXPECT_EQ(String("button:GetParent():GetName()"), "main");
    // The button added in SetUp and the form's own close button.
    EXPECT_EQ(String("form:GetControlsCount()"), "2");
    EXPECT_EQ(Run("form:SetUserData(button)"), "");
    EXPECT_EQ(form->GetUserData(), button.Get());
    EXPECT_EQ(String("form:GetUserData():GetName()"), "ok");
    // A library's userdata is no object: an error that changes nothing.
    EXPECT_NE(Run("form:SetUserData(io.stdout)").find("not an engine object"), std::string::npos);
    EXPECT_EQ(form->GetUserData(), button.Get());
    EXPECT_EQ(Run("form:SetUserData(nil)"), "");
    EXPECT_EQ(form->GetUserData(), nullptr);

    // Rectangles are copies, with their own methods; changing one moves nothing.
    EXPECT_EQ(Run("r = form:GetRectangle(); r:Translate(100, 100); r:SetWidth(1)"), "");
    EXPECT_FLOAT_EQ(form->GetRectangle().GetLeft(), 12);
    // Left is 12 + 100 = 112, and a width of 1 puts right at 113; the form's own left above is
    // still 12.
    EXPECT_EQ(String("r:GetLeft() .. ',' .. r:GetRight()"), "112,113");
    // The point's x of 112 is the left edge itself, which counts as inside.
    EXPECT_EQ(String("r:IsInside(112, 150)"), "true");
    EXPECT_EQ(Run("r:Translate(5)"), "");
    EXPECT_EQ(String("r:GetLeft()"), "112");
    // The two arguments are intersected and r's own width of 1 plays no part: the form is 200 wide
    // and its client area 8 narrower on each side, so 200 - 16 = 184.
    EXPECT_EQ(String("r:Intersect(form:GetRectangle(), form:GetClientRectangle()):GetWidth()"), "184");
    EXPECT_EQ(String("r:GetSize().Height"), "150");
    EXPECT_EQ(Run("r = nil; collectgarbage()"), ""); // the copies go with their userdata
}

TEST_F(GuiScript, FormButtonAndRadioButtonOwnMethods)
{
    // The form has to be on the HUD for SetModal to show up in GetModalForm below.
    m_hud->AddForm(form);
    EXPECT_EQ(Run("form:SetCaptionHeight(10); form:SetModal(true)"), "");
    EXPECT_FLOAT_EQ(form->GetCloseButton()->GetWidth(), 8);
    EXPECT_EQ(m_hud->GetModalForm(), form.Get());
    EXPECT_EQ(String("form:GetModal()"), "true");
    EXPECT_EQ(Run("form:SetInactiveModulationColor({ R = 0, G = 1, B = 0, A = 1 })"), "");
    EXPECT_EQ(String("form:GetInactiveModulationColor().G"), "1");

    EXPECT_EQ(Run("button:SetPosition({ X = 3, Y = 4 })"), "");
    EXPECT_EQ(button->GetPosition(), Math::Point2D(3, 4));
    // The button's image keeps its own position, so a move from script must carry it along.
    EXPECT_EQ(button->GetImage()->GetPosition(), button->GetAbsolutePosition());
    EXPECT_EQ(Run("button:SetEnabled(false)"), "");
    EXPECT_EQ(button->GetVisualState(), GUI::Button::Disabled);

    Core::SmartPtr<GUI::RadioButton> radio(CORE_NEW GUI::RadioButton());
    form->AddControl(radio);
    Set("radio", radio.Get());
    EXPECT_EQ(Run("radio:SetChecked(true)"), "");
    EXPECT_TRUE(radio->GetChecked());
    EXPECT_EQ(String("radio:GetChecked()"), "true");

    // Closing takes two frames here: the form is still counted after the first and gone after the
    // second.
    EXPECT_EQ(Run("form:Close()"), "");
    Frame();
    EXPECT_EQ(m_hud->GetFormCount(), 1u); // gone at the next update
    Frame();
    EXPECT_EQ(m_hud->GetFormCount(), 0u);
}

} // namespace
