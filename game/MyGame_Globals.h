#pragma once
// The game's globals: what outlives a round (the play level is rebuilt for every round) and a
// level switch. They hold these start values when the program starts and are never reset as a
// whole.

// Direction code of "head1": 1 left, 2 right, 3 up, 4 down, 5 dead, 6 frozen (round over).
extern int Player1Direction;
// Speed of "head1" in units per frame (3 or 5).
extern int Player1Speed;
// Speed of "head2" (3, 5, or 6 for the computer).
extern float Player2Speed;
extern int Player1Score;
extern int Player2Score;
// The round is paused.
extern bool GamePaused;
// Kills in the current match.
extern int Player1Kills;
extern int Player2Kills;
// The match clock in seconds, and whether it has been set for the current match.
extern int TimeLeft;
extern bool TimerStarted;
// State of the blast item: 0 free to 5 waiting.
extern int BlastState;
// State of the trail-destroyer item: 0 free to 5 done.
extern int DestroyState;
// The selected menu entry, and whether the instructions are open.
extern int MenuSelection;
extern bool InstructionsShown;
