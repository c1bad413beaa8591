// hud_draw.cpp -- what the in-game screen draws over the world: prompts, scoreboard, status, chat, help
#include "ui/hud_ingame.h"

void hud_ingame_draw_2d(mu_Context*, float, float) {}

void hud_ingame_draw_3d() {}
