/*
 * Shows an SDL message box with a fixed set of buttons and returns the code of the one pressed.
 * FindSet turns the set code into labels and answer codes, and the answers go to SDL as button
 * ids, so its result needs no translation. An answer given in the environment, or a failure to
 * show the box, sends the text to standard error instead.
 */
#include "core/PAL_MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The first count entries of answers and labels belong together by index.
struct ButtonSet {
    int code;
    int count;
    int answers[3];
    const char* labels[3];
};

const ButtonSet kButtonSets[] = {
    {34, 2, {32, 2}, {"OK", "Cancel"}},
    {66, 2, {64, 2}, {"Retry", "Cancel"}},
    {72, 3, {0, 64, 8}, {"Abort", "Retry", "Ignore"}},
    {272, 2, {256, 16}, {"Yes", "No"}},
    {274, 3, {256, 16, 2}, {"Yes", "No", "Cancel"}},
    {134, 3, {2, 128, 4}, {"Cancel", "Try Again", "Continue"}},
};
const ButtonSet kOkOnly = {32, 1, {32}, {"OK"}};

// Plain OK is not in the table, so code 32 and unknown codes alike end at kOkOnly.
const ButtonSet& FindSet(int code)
{
    for (const ButtonSet& set : kButtonSets)
        if (set.code == code)
            return set;
    return kOkOnly;
}

const char* KindName(int kind)
{
    switch (kind) {
    case 1: return "information";
    case 2: return "warning";
    case 3: return "error";
    case 4: return "question";
    default: return "plain";
    }
}

} // namespace

int ShowMessageBox(const char* caption, const char* text, int kind, int buttonSet)
{
    const ButtonSet& set = FindSet(buttonSet);
    caption = caption ? caption : "";
    text = text ? text : "";

    // Checked before any SDL call. A value that does not start with a number gives 0, which is the
    // code of Abort.
    if (const char* answer = std::getenv("ENGINE_MESSAGEBOX_ANSWER")) {
        std::fprintf(stderr, "[message box: %s] %s\n%s\n", KindName(kind), caption, text);
        std::fflush(stderr);
        return std::atoi(answer);
    }

    SDL_MessageBoxButtonData buttons[3];
    for (int i = 0; i < set.count; ++i) {
        buttons[i].flags = 0;
        buttons[i].buttonid = set.answers[i];
        buttons[i].text = set.labels[i];
    }
    // Return picks the first button of the set. An OK that stands alone ends up with both the
    // Return and the Escape flag.
    buttons[0].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    // Escape answers Cancel where there is one, OK where it is the only button, else nothing.
    for (int i = 0; i < set.count; ++i)
        if (set.answers[i] == 2 || set.count == 1)
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;

    // Buttons in the order of the set, as the platform's own boxes show them.
    Uint32 flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    if (kind == 3)
        flags |= SDL_MESSAGEBOX_ERROR;
    else if (kind == 2)
        flags |= SDL_MESSAGEBOX_WARNING;
    else if (kind == 1 || kind == 4)
        flags |= SDL_MESSAGEBOX_INFORMATION;

    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = nullptr;
    data.title = caption;
    data.message = text;
    data.numbuttons = set.count;
    data.buttons = buttons;

    // Starts below zero because 0 is a real answer, Abort.
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0) {
        // No display to show it on: the text still reaches a person through standard error.
        std::fprintf(stderr, "[message box: %s] %s\n%s\n", KindName(kind), caption, text);
        std::fflush(stderr);
        return 32;
    }
    return pressed;
}
