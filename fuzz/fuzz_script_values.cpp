// Script values from arbitrary bytes reaching the objects a script drives, in a running game.
// The first byte picks the source:
// - even: a script value record as a network message brings it; a scripted object reads it with
//   LoadNetworkData, hands each value to its own setters and to the GUI's, and sends the values
//   on with SaveNetworkData, which must read back. Bits 1-2, 3-4 and 5-6 pick how the receiving
//   script builds points, vectors and colours: with a constructor, without one, with one that
//   fails, with one that gives no table. Reading never fails;
// - odd: script calls of the GUI's method tables (HUD, form, control, button, radio button) with
//   values decoded from the bytes, tables of every shape the GUI reads among them.
// A frame is played after each input, so what the values set is updated and drawn.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzGame.h"
#include "framework/Plaxen_Sprite.h"
#include "gui/Gui_Button.h"
#include "gui/Gui_Form.h"
#include "gui/Gui_HUD.h"
#include "gui/Gui_RadioButton.h"
#include "network/Plaxen_Network.h"
#include "script/Lua_ScriptEngine.h"

namespace {

FuzzGame::Game* g_game = nullptr;
lua_State* g_lua = nullptr;
Plaxen::Sprite* g_sprite = nullptr; // the layer holds it

// The helpers the input drives. Objects are set by each input in the table `objects`: 1 the
// HUD, 2 the form, 3 a control, 4 a button, 5 a radio button.
const char* const Helpers = R"(
local makers = {
  function(kind) return function() return { className = kind } end end,
  function(kind) return nil end,
  function(kind) return function() error("no " .. kind .. " here") end end,
  function(kind) return function() return kind end end,
}
function SetConstructors(point, vector, color)
  CreatePoint = makers[point + 1]("Point2D")
  CreateVector = makers[vector + 1]("Vector2D")
  CreateColor = makers[color + 1]("Color")
end
SetConstructors(0, 0, 0)

-- Methods that end or swap objects, or take objects, are left out: their handles are another
-- matter than the values. So are those that name files to load (pictures, skins, fonts): their
-- readers have targets of their own, and loading images would take most of the time.
local skipped = { Destroy = true, Close = true, AddControl = true, AddForm = true, SetUserData = true,
                  SetPicture = true, SetSkin = true, SetFont = true }
local function methodsOf(object)
  local names = {}
  local index = getmetatable(object).__index
  for name in pairs(index) do
    if type(name) == "string" and not skipped[name] then names[#names + 1] = name end
  end
  table.sort(names)
  return names
end

methods = {}

-- Every property a getter answers and a setter takes, as the GUI was made, so that each input
-- starts from the same GUI: making it afresh loads every skin image again.
local saved = {}
function Snapshot()
  for i, object in ipairs(objects) do
    saved[i] = {}
    for _, name in ipairs(methodsOf(object)) do
      local property = name:match("^Get(.+)$")
      if property and object["Set" .. property] then
        local ok, a, b = pcall(object[name], object)
        if ok then saved[i][#saved[i] + 1] = { "Set" .. property, a, b } end
      end
    end
  end
end
function Restore()
  for i, object in ipairs(objects) do
    for _, entry in ipairs(saved[i]) do pcall(object[entry[1]], object, entry[2], entry[3]) end
  end
end

function CallGui(objectIndex, methodIndex, ...)
  local object = objects[objectIndex % #objects + 1]
  local kind = getmetatable(object)
  methods[kind] = methods[kind] or methodsOf(object)
  local names = methods[kind]
  local name = names[methodIndex % #names + 1]
  pcall(object[name], object, ...)
end

-- The sprite's setters, short of those that end it (a lifetime).
local setters = { "SetPosition", "SetScale", "SetRotationAngle", "SetModulationColor", "SetOpacity", "SetZOrder",
                  "SetName", "SetCenter", "SetVelocity", "SetCurrentAnimationIndex", "SetVisible" }
local guiSetters = { "SetPosition", "SetModulationColor", "SetText", "SetOpacity", "SetWidth", "SetControlSize",
                     "SetTabIndex", "SetChecked", "SetCaptionHeight" }
local function collect(...) return { n = select("#", ...), ... } end
values = { n = 0 }
function ReadValues(sprite)
  values = collect(sprite:LoadNetworkData())
  for i = 1, values.n do
    for _, name in ipairs(setters) do
      if sprite[name] then pcall(sprite[name], sprite, values[i]) end
    end
    for _, object in ipairs(objects) do
      for _, name in ipairs(guiSetters) do
        if object[name] then pcall(object[name], object, values[i]) end
      end
    end
  end
  return values.n
end
function SendValues(sprite)
  sprite:SaveNetworkData(unpack(values, 1, values.n))
end
)";

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void RunHelper(const char* name)
{
    lua_getglobal(g_lua, name);
    if (lua_pcall(g_lua, 0, 0, 0) != 0)
        std::abort();
}

void Populate(Plaxen::Level& level, uint32_t)
{
    g_sprite = CORE_NEW Plaxen::Sprite(Core::SmartPtr<Plaxen::SpriteAnimation>(CORE_NEW Plaxen::SpriteAnimation(
        (Plaxen::Game::GetDirectory() + "\\Resources\\Cursors\\Arrow.png").ToStd(), 1, 1, 1, 0.1f)));
    g_sprite->SetName("scripted");
    level.GetLayer(0u)->AddGameObject(g_sprite);
}

// The GUI the inputs drive: a form holding a control, a button and a radio button.
void MakeGui()
{
    GUI::HUD* hud = g_game->GetHUD();
    Core::SmartPtr<GUI::Form> form(CORE_NEW GUI::Form());
    Core::SmartPtr<GUI::Control> control(CORE_NEW GUI::Control(Math::Point2D(4, 4), 10, 6));
    Core::SmartPtr<GUI::Button> button(CORE_NEW GUI::Button());
    Core::SmartPtr<GUI::RadioButton> radio(CORE_NEW GUI::RadioButton());
    form->AddControl(control);
    form->AddControl(button);
    form->AddControl(radio);
    hud->AddForm(form);
    lua_newtable(g_lua);
    Core::Base* objects[] = {hud, form.Get(), control.Get(), button.Get(), radio.Get()};
    for (int i = 0; i < 5; ++i) {
        objects[i]->PushToLua(g_lua);
        lua_rawseti(g_lua, -2, i + 1);
    }
    lua_setglobal(g_lua, "objects");
    RunHelper("Snapshot");
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    double Number()
    {
        switch (Byte() % 4) {
        case 0: return static_cast<int8_t>(Byte());
        case 1: return static_cast<int16_t>(Byte() | (Byte() << 8));
        case 2: {
            float f = 0;
            uint8_t b[4] = {Byte(), Byte(), Byte(), Byte()};
            std::memcpy(&f, b, 4);
            return f;
        }
        default: {
            double d = 0;
            uint8_t b[8];
            for (uint8_t& x : b)
                x = Byte();
            std::memcpy(&d, b, 8);
            return d;
        }
        }
    }
    std::string Text()
    {
        std::string text;
        for (int n = Byte() % 24; n > 0 && !Empty(); --n)
            text.push_back(static_cast<char>(Byte()));
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// A field of a value table: mostly a number, sometimes what a script might wrongly put there.
void PushField(lua_State* L, Reader& in)
{
    const uint8_t kind = in.Byte();
    if (kind % 8 == 7)
        lua_pushstring(L, in.Text().c_str());
    else if (kind % 8 == 6)
        lua_pushnil(L);
    else
        lua_pushnumber(L, in.Number());
}

void PushValue(lua_State* L, Reader& in)
{
    static const char* const Fields[][4] = {{"X", "Y"}, {"X", "Y"}, {"R", "G", "B", "A"}, {"Width", "Height"}};
    static const char* const Classes[] = {"Point2D", "Vector2D", "Color", "Size"};
    static const int Counts[] = {2, 2, 4, 2};
    switch (in.Byte() % 8) {
    case 0: lua_pushnil(L); break;
    case 1: lua_pushboolean(L, in.Byte() & 1); break;
    case 2:
    case 3: lua_pushnumber(L, in.Number()); break;
    case 4: {
        const std::string text = in.Text();
        lua_pushlstring(L, text.data(), text.size());
        break;
    }
    default: {
        const int shape = in.Byte() % 5;
        lua_newtable(L);
        if (shape < 4) {
            lua_pushstring(L, Classes[shape]);
            lua_setfield(L, -2, "className");
            for (int f = 0; f < Counts[shape]; ++f) {
                PushField(L, in);
                lua_setfield(L, -2, Fields[shape][f]);
            }
        } else {
            // A table of no known shape, with whatever name it claims.
            lua_pushstring(L, in.Text().c_str());
            lua_setfield(L, -2, "className");
        }
        break;
    }
    }
}

// Calls a helper with the sprite; answers its number result, -1 when it failed.
int CallWithSprite(const char* helper)
{
    lua_getglobal(g_lua, helper);
    g_sprite->PushToLua(g_lua);
    int result = -1;
    if (lua_pcall(g_lua, 1, 1, 0) == 0 && lua_isnumber(g_lua, -1))
        result = static_cast<int>(lua_tonumber(g_lua, -1));
    lua_pop(g_lua, 1);
    return result;
}

void SetConstructors(int point, int vector, int color)
{
    lua_getglobal(g_lua, "SetConstructors");
    lua_pushinteger(g_lua, point);
    lua_pushinteger(g_lua, vector);
    lua_pushinteger(g_lua, color);
    Check(lua_pcall(g_lua, 3, 0, 0) == 0);
}

void NetworkRecord(uint8_t choice, const uint8_t* data, size_t size)
{
    SetConstructors((choice >> 1) & 3, (choice >> 3) & 3, (choice >> 5) & 3);
    Plaxen::NetworkFile in(data, static_cast<uint32_t>(size));
    g_sprite->SetNetworkFile(&in);
    const int received = CallWithSprite("ReadValues");
    // What a peer sent never raises in the receiving script.
    Check(received >= 0);
    Plaxen::NetworkFile out;
    g_sprite->SetNetworkFile(&out);
    CallWithSprite("SendValues");
    // What was sent on reads back as many values.
    Plaxen::NetworkFile again(out.GetData(), out.GetSize());
    g_sprite->SetNetworkFile(&again);
    Check(CallWithSprite("ReadValues") == received);
    g_sprite->SetNetworkFile(nullptr);
    SetConstructors(0, 0, 0);
}

void GuiCalls(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    for (int call = 0; call < 16 && !in.Empty(); ++call) {
        const int top = lua_gettop(g_lua);
        lua_getglobal(g_lua, "CallGui");
        lua_pushinteger(g_lua, in.Byte());
        lua_pushinteger(g_lua, in.Byte());
        const int arguments = in.Byte() % 4;
        for (int a = 0; a < arguments; ++a)
            PushValue(g_lua, in);
        lua_pcall(g_lua, 2 + arguments, 0, 0);
        lua_settop(g_lua, top);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_game = &FuzzGame::Start(&Populate);
    g_lua = GetGlobalLuaState();
    if (luaL_loadstring(g_lua, Helpers) != 0 || lua_pcall(g_lua, 0, 0, 0) != 0)
        std::abort();
    MakeGui();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    RunHelper("Restore");
    if ((data[0] & 1) == 0)
        NetworkRecord(data[0], data + 1, size - 1);
    else
        GuiCalls(data + 1, size - 1);
    g_game->Frame();
    Check(lua_gettop(g_lua) == 0);
    return 0;
}
