#pragma once
// Builds the game's four levels by index: 0 "Level1", 1 "Menu", 2 "Settings", 3 "Credits".
#include "framework/Plaxen_Level.h"

class MyLevelFactory : public Plaxen::LevelFactory {
public:
    static constexpr uint32_t LevelCount = 4;

    uint32_t GetLevelsCount() override { return LevelCount; }
    Plaxen::Level* CreateLevel(uint32_t index) override;
    void ClearObjectReferences() override {}
    // Exact, case-sensitive names.
    bool GetLevelIndex(const Core::String& name, uint32_t& index) override;

    static const char* GetLevelName(uint32_t index);
};
