#pragma once
// A string shown in a bitmap font, as a scene object. Fonts are named by a path without
// extension and shared through the font cache; saved games keep only the font's name and find
// it again below the game's font folder.
#include <string>

#include "framework/Plaxen_GameObject.h"
#include "scene/Engine_Text.h"

// The text's own script methods after those of every scene object, in table order.
#define PLAXEN_TEXT_SCRIPT_METHODS(X) \
    X(SetText) X(GetText) X(SetHUDObject) X(IsHUDObject) X(Clone)

namespace Plaxen {

class Text : public GameObject {
    CORE_OBJECT_NAME(Text, "Plaxen::Text")

public:
    // An empty font path selects the default font.
    Text(const std::string& text, const std::string& fontPath);
    Text(const Text& other);
    ~Text() override;

    int PushToLua(lua_State* L) override;
    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;
    void NetworkSave(Core::File& file) override;
    void NetworkLoad(Core::File& file) override;
    void NetworkSyncSend(Core::File& file) override;
    void NetworkSyncReceive(Core::File& file) override;
    void Update(float dt) override;
    void PostUpdate(float dt) override;

    void SetText(const std::string& text) { m_engineText->SetText(text); }
    std::string GetText() const { return m_engineText->GetText().ToStd(); }
    void SetHUDObject(bool hud) { m_engineText->SetHUDObject(hud); }
    bool IsHUDObject() const { return m_engineText->IsHUDObject(); }
    // Script-side constructor: (text, font name) or the class factory's empty text.
    explicit Text(lua_State* L);
    PLAXEN_TEXT_SCRIPT_METHODS(PLAXEN_DECLARE_SCRIPT_METHOD)

    Engine::Text* GetEngineText() const { return m_engineText.Get(); }

    // The path a saved font name stands for: the game's font folder, then name\name. A name
    // that is not a bare file name gives the default font's (empty) path.
    static std::string FontPathOf(const std::string& name);

private:
    Core::SmartPtr<Engine::Text> m_engineText;
};

} // namespace Plaxen
