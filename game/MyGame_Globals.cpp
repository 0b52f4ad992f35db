/*
 * Defines and initialises the state shared by menu, levels and heads, among them scores, clock and
 * items.
 */
#include "game/MyGame_Globals.h"

int Player1Direction = 2;
int Player1Speed = 3;
float Player2Speed = 3.0f;
int Player1Score = 0;
int Player2Score = 0;
bool GamePaused = false;
int Player1Kills = 0;
int Player2Kills = 0;
int TimeLeft = 0;
bool TimerStarted = false;
int BlastState = 0;
int DestroyState = 0;
int MenuSelection = 1;
bool InstructionsShown = false;
