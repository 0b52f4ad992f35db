#include "game/MyGame_TimerTextClass.h"

#include "game/MyGame_MyGame.h"

MYGAME_DEFINE_GAME_OBJECT(TimerTextClass, secondsSM)

TimerTextClass::TimerTextClass() : Plaxen::Text("", "")
{
    secondsSM = CreateSecondsSM(this);
}

TimerTextClass::TimerTextClass(const std::string& text, const std::string& fontPath) : Plaxen::Text(text, fontPath)
{
    secondsSM = CreateSecondsSM(this);
}

TimerTextClass::TimerTextClass(const TimerTextClass& other) : Plaxen::Text(other)
{
    secondsSM = MyGameClasses::CloneMachine(other.secondsSM, this);
}

TimerTextClass::~TimerTextClass() = default;

void TimerTextClass::OnStart() {}

void TimerTextClass::Update(float) {}

bool TimerTextClass::IsClockRunning(float)
{
    const MyGame* game = GetMyGame();
    return !game || game->gameMode != 2;
}
