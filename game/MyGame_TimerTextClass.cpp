/*
 * Shows the shared seconds counter TimeLeft and reports its end. OnStart fills the counter once
 * per match and removes the object when the win rule is not 1. Update writes the text, then runs
 * secondsSM, whose callback lowers TimeLeft, and sets the game's timeOver at 0.
 */
#include "game/MyGame_TimerTextClass.h"

#include "core/Core_String.h"
#include "framework/Plaxen_Level.h"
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

TimerTextClass::TimerTextClass(const TimerTextClass& other) : Plaxen::Text(other), timerParticle(other.timerParticle)
{
    secondsSM = MyGameClasses::CloneMachine(other.secondsSM, this);
}

TimerTextClass::~TimerTextClass() = default;

void TimerTextClass::OnStart()
{
    timerParticle = Plaxen::Level::FindObject<Plaxen::ParticleSystem>("TimerParticle");
    const MyGame* game = GetMyGame();
    // Only the first round of a match sets the clock.
    if (!TimerStarted) {
        TimeLeft = game ? game->timeLimit : 0;
        TimerStarted = true;
    }
    if (!game || game->winRule == 1)
        return;
    // The score rule has no clock.
    Destroy();
    if (timerParticle)
        timerParticle->SetEmissionRate(0.0f, 0.0f);
}

void TimerTextClass::Update(float dt)
{
    // The clock stands still while paused and once the round is over.
    if (Player1Direction != 6 && !GamePaused) {
        SetText("TIME  :  " + Core::ToString(TimeLeft).ToStd() + " s ");
        secondsSM->Update(dt);
        // Below 40 the emission rate is the number of seconds left, so it falls from 39 to 0 along
        // with the clock.
        if (TimeLeft < 40 && timerParticle)
            timerParticle->SetEmissionRate(static_cast<float>(TimeLeft), static_cast<float>(TimeLeft));
    }
    // Tested outside the pause check, so reaching 0 is reported even in a frame where the clock
    // stands still.
    if (TimeLeft == 0) {
        SetText("TIME  :  0 s ");
        if (MyGame* game = GetMyGame())
            game->timeOver = true;
    }
}

bool TimerTextClass::IsClockRunning(float)
{
    const MyGame* game = GetMyGame();
    return !game || game->gameMode != 2;
}
