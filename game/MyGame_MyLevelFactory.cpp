#include "game/MyGame_MyLevelFactory.h"

namespace {
const char* const LevelNames[MyLevelFactory::LevelCount] = {"Level1", "Menu", "Settings", "Credits"};
} // namespace

const char* MyLevelFactory::GetLevelName(uint32_t index) { return index < LevelCount ? LevelNames[index] : ""; }

Plaxen::Level* MyLevelFactory::CreateLevel(uint32_t index)
{
    Plaxen::Level* level = CORE_NEW Plaxen::Level();
    level->SetName(GetLevelName(index));
    // No content yet: every frame starts from a black screen.
    level->SetClearBackBuffer(true);
    level->SetClearColor(Math::Color(0.0f, 0.0f, 0.0f, 1.0f));
    return level;
}

bool MyLevelFactory::GetLevelIndex(const Core::String& name, uint32_t& index)
{
    for (uint32_t i = 0; i < LevelCount; ++i) {
        if (name == LevelNames[i]) {
            index = i;
            return true;
        }
    }
    return false;
}
