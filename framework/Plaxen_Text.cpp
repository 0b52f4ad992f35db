/*
 * Wraps an engine text node as a scene object: the constructors hang the node under the object's
 * own scene node, and PostUpdate copies colour and opacity to it. Saving, network and sync streams
 * each put the base object's data first, then the text, and each reader must take fields in its
 * writer's order. Only the saved form carries the font, as a bare name that FontPathOf turns back
 * into a path.
 */
#include "framework/Plaxen_Text.h"

#include "core/PAL_FileSystem.h"
#include "framework/Plaxen_Game.h"

namespace Plaxen {

Text::Text(const std::string& text, const std::string& fontPath)
    : m_engineText(CORE_NEW Engine::Text(text, false))
{
    m_engineText->SetFont(Engine::GetFontCache()->GetFont(fontPath));
    m_node->AddChild(Core::SmartPtr<Engine::Node>(m_engineText.Get()));
}

Text::Text(const Text& other)
    : GameObject(other), m_engineText(static_cast<Engine::Text*>(other.m_engineText->Clone()))
{
    // The clone needs its own attachment, and gets it before OnClone runs so that the script sees
    // a complete object. The script receives the original as its argument.
    m_node->AddChild(Core::SmartPtr<Engine::Node>(m_engineText.Get()));
    if (m_scriptEnabled && m_script)
        CallScriptFunction(m_script, "OnClone", const_cast<Text*>(&other));
}

Text::~Text() = default;

int Text::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "Text"); }

Core::Object* Text::Clone() const { return CORE_NEW Text(*this); }

void Text::Update(float dt) { GameObject::Update(dt); }

void Text::PostUpdate(float)
{
    // Copied on every call, so a colour or opacity set directly on the engine text lasts only
    // until the next one.
    m_engineText->SetColor(m_modulationColor);
    m_engineText->SetOpacity(m_opacity);
}

std::string Text::FontPathOf(const std::string& name)
{
    if (!PAL::IsBareFileName(name))
        return std::string();
    // For example, "Arial" gives <game folder>\Resources\Fonts\Arial\Arial, without an extension.
    return (Game::GetDirectory() + "\\Resources\\Fonts\\" + name + "\\" + name).ToStd();
}

void Text::Save(Core::File& file)
{
    GameObject::Save(file);
    Core::SmartPtr<Engine::BitmapFont> font = m_engineText->GetFont();
    // Only the file name is kept, so the save doesn't depend on where the game is installed;
    // without a font an empty name is written.
    file << m_engineText->GetText() << (font ? Core::GetFileName(font->GetPath()) : Core::String());
    file << static_cast<uint8_t>(IsHUDObject() ? 1 : 0);
}

void Text::Load(Core::File& file)
{
    GameObject::Load(file);
    std::string text;
    std::string fontName;
    file >> text >> fontName;
    m_engineText->SetText(text);
    m_engineText->SetFont(Engine::GetFontCache()->GetFont(FontPathOf(fontName)));
    SetVisible(GetVisible());
    uint8_t hud = 0;
    file >> hud;
    SetHUDObject(hud != 0);
}

void Text::NetworkSave(Core::File& file)
{
    GameObject::NetworkSave(file);
    file << m_engineText->GetText();
}

void Text::NetworkLoad(Core::File& file)
{
    GameObject::NetworkLoad(file);
    std::string text;
    file >> text;
    m_engineText->SetText(text);
}

void Text::NetworkSyncSend(Core::File& file)
{
    GameObject::NetworkSyncSend(file);
    file << m_engineText->GetText() << static_cast<uint8_t>(IsHUDObject() ? 1 : 0);
}

void Text::NetworkSyncReceive(Core::File& file)
{
    GameObject::NetworkSyncReceive(file);
    std::string text;
    uint8_t hud = 0;
    file >> text >> hud;
    m_engineText->SetText(text);
    SetHUDObject(hud != 0);
}

} // namespace Plaxen

namespace {
Core::Object* CreateText() { return CORE_NEW Plaxen::Text("", ""); }
const Core::ClassRegistrar s_textRegistrar(Plaxen::Text::StaticClassName, &CreateText);
} // namespace
