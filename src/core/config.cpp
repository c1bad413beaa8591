// config.cpp -- the settings record, config.ini and the key bindings
#include "core/config.h"

#include <cstring>

Settings settings;
Settings settings_edit;

void settings_defaults(Settings* s) {
    memset(s, 0, sizeof *s);
    strcpy(s->name, "DEV_CLIENT");
    s->render_distance = 128.0f;
    s->xres = 800;
    s->yres = 600;
    s->mouse_sensitivity = 0.002f;
    s->show_news = 1;
    s->volume = 10;
    s->camera_fov = 70.0f;
}
