// SPDX-License-Identifier: GPL-3.0-or-later
// main_loop.cpp -- start-up, one-time initialisation and the frame loop
#include "app/main_loop.h"

#include "core/data_dir.h"

#include "app/command_line.h"
#include "app/menu_window.h"
#include "app/render.h"
#include "app/screenshot.h"
#include "app/window.h"
#include "app/wiring.h"
#include "audio/sound.h"
#include "core/background.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/crash.h"
#include "core/file.h"
#include "core/log.h"
#include "core/log_files.h"
#include "core/memory.h"
#include "demo/demo_capture.h"
#include "demo/demo_play.h"
#include "game/actions.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/weapons.h"
#include "gfx/font.h"
#include "gfx/texture.h"
#include "net/network.h"
#include "net/network_events.h"
#include "net/ping.h"
#include "net/practice.h"
#include "render/chunk.h"
#include "render/falling_mesh.h"
#include "render/matrix.h"
#include "render/model.h"
#include "render/tesselator.h"
#include "sim/protocol.h"
#include "ui/hud.h"
#include "ui/hud_demo.h"
#include "ui/hud_ingame.h"
#include "ui/hud_serverlist.h"
#include "ui/menu.h"
#include "ui/minimap.h"
#include "ui/name_box.h"
#include "ui/ui.h"
#include "world/collapse.h"
#include "world/map.h"

#include <sys/stat.h>

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

void (*main_frame_hook)() = nullptr;

namespace {

FrameClock frame_clock;    // process lifetime: kept across screen changes
double last_time = 0;      // the game's clock at the last frame (a demo's clock while one plays)
double last_real_time = 0; // the window's clock at the last frame: frame pacing and the rate

// One variable effect step of `step` seconds: smoothing, camera, tracers, particles, falling blocks.
void effect_step(float step) {
    player_smooth_orientations(step);
    // A demo places its camera itself: the recorder's, a followed player's, or the free one.
    if (demo_playing())
        demo_play_camera(step);
    else
        camera_update(step);
    tracers_update(step);
    particles_update(step);
    falling_update(step);
}

// The local player's tools once a frame, on the frame's clock: the gun, the reload, the spades, the
// block placing, then the player under the crosshair. Their timers count seconds, not ticks.
void tools_step(float now) {
    weapons_update(now);
    weapons_crosshair_update(now);
}

// Screens without the world (browser, menus) change with input, a ping or a download: 60 frames a
// second show all of it, and between them the loop waits for window events rather than spinning.
constexpr int MENU_FRAMES_MAX = 60;

void frame_limit() {
    int cap = settings.vsync > 1 ? settings.vsync : 0;
    bool menu = !hud_current->shows_world;
    if (menu && (cap == 0 || cap > MENU_FRAMES_MAX)) cap = MENU_FRAMES_MAX;
    if (cap == 0) return;
    double rest = 1.0 / cap - (glfwGetTime() - last_real_time);
    if (rest <= 0) return;
    if (menu) {
        // A key or a click ends the wait at once, so the menus answer without waiting for the next frame.
        glfwWaitEventsTimeout(rest);
        return;
    }
    struct timespec ts;
    ts.tv_sec = time_t(rest);
    ts.tv_nsec = long((rest - double(ts.tv_sec)) * 1e9);
    nanosleep(&ts, nullptr);
}

// One fixed tick of the simulation: every player slot, then the grenades.
void simulation_tick() {
    static std::vector<TickSound> sounds; // kept, so that a tick does not allocate
    sounds.clear();
    physics_tick(&sounds);
    for (const TickSound& s : sounds) sound_play_named(s.name, s.local ? nullptr : s.pos);
    grenades_tick(TICK_F);
    demo_capture_tick();
}

} // namespace

static bool connect_cancelled = false; // the player gave up the last attempt: no failure to tell then

// One frame while a connection attempt waits: the current screen, dimmed, under "Connecting to
// HOST:PORT..."; Escape gives up. No input reaches the screen meanwhile (a second click on a server
// would start a second attempt inside the first).
bool main_connect_wait_frame(const char* host, uint16_t port) {
    window_input_held = true;
    window_escape_pressed = false;
    render_frame();
    matrix_begin_2d();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, 0);
    glColor4f(0, 0, 0, 0.6f);
    float w = float(settings.xres), h = float(settings.yres), sy = h / 600;
    draw_quad(0, h, w, h);
    char line[320];
    snprintf(line, sizeof line, "Connecting to %s:%u...", host, unsigned(port));
    glColor4f(1, 1, 1, 1);
    font_face = 0;
    font_render(line, (w - font_width(line, 32 * sy)) / 2, h / 2 + 16 * sy, 32 * sy);
    const char* hint = "Escape to cancel";
    glColor4f(0.8f, 0.8f, 0.8f, 1);
    font_render(hint, (w - font_width(hint, 20 * sy)) / 2, h / 2 - 24 * sy, 20 * sy);
    glColor4f(1, 1, 1, 1);
    glDisable(GL_BLEND);
    glfwSwapBuffers(window);
    glfwPollEvents();
    window_input_held = false;
    connect_cancelled = window_escape_pressed || glfwWindowShouldClose(window);
    return !connect_cancelled;
}

namespace {

void open_log_file() {
    char path[32];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(path, sizeof path, "logs/%m-%d-%Y.log", &local);
    log_file = fopen(path, "a");
}

// The reason a start-up connection failed, in the browser's notice: what the connection code said (a
// centre message) or, without one, that nothing was reached. An attempt the player gave up failed
// for no reason to tell.
void connect_failed_notice(const char* address) {
    if (connect_cancelled) return;
    char reason[sizeof center_message.text];
    if (window_time() - center_message.start < center_message.duration)
        snprintf(reason, sizeof reason, "%s", center_message.text);
    else
        snprintf(reason, sizeof reason, "Could not connect to %s", address);
    browser_show_connect_failure(address, reason);
}

} // namespace

FramePlan frame_plan(FrameClock* clock, double dt) {
    FramePlan plan = {0, 0, 0.0f};
    clock->step_accumulator += dt;
    clock->tick_accumulator += dt;
    while (clock->tick_accumulator >= TICK) {
        clock->tick_accumulator -= TICK;
        plan.ticks++;
    }
    double step = dt < TICK ? dt : TICK;
    plan.step = float(step);
    // A zero step would never drain the accumulator; what is owed waits for a frame that has time.
    if (step <= 0) return plan;
    while (clock->step_accumulator >= step) {
        clock->step_accumulator -= step;
        plan.steps++;
    }
    return plan;
}

void init() {
    // Every hook first, so that each part finds what it calls up to from the moment it starts.
    wiring_connect();

    // Then in dependency order: each part uses only what is already up.

    // OpenGL state.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_FOG);

    // The empty map (map_lock exists from program start, before any other thread) and the chunk
    // pass's tesselator.
    voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
    tesselator_create(&damage_tesselator, VERTEX_INT16, false);
    collapse_init();

    // Buffer objects need a major version above 1.
    drawbuffer_gl_above_1 =
        drawbuffer_version_above_1(reinterpret_cast<const char*>(glGetString(GL_VERSION)));

    // Both font faces; sizes are baked at their first use.
    font_init();

    // The game state.
    game_reset_players();

    // The effect lists and the particles' quad tesselator.
    effects_init();
    grenades_init();
    tesselator_create(&particle_tesselator, VERTEX_FLOAT, false);

    // Networking: the client host and the packet handler table.
    if (!network_init()) {
        log_fatal("Could not start networking");
        exit(1);
    }

    // The ping sockets and thread: round trips for the browser and the LAN discovery.
    PingConfig ping_config;
    if (!ping_parse_broadcast(settings.lan_broadcast, &ping_config)) {
        log_warn("lan_broadcast '%s' is not an IPv4 address with an optional :port; no LAN discovery",
                 settings.lan_broadcast);
        ping_config.lan_host = 0;
    }
    bool pinging = ping_open(&ping_service, ping_config);

    // The voxel models; their team voxels take the teams' colours.
    models_init();

    texture_init();

    // The playing sounds, then the audio device and every sound file.
    locked_array_create(&sound_sources, 256);
    sound_init();

    // One UI context per menu screen, for the whole run; the browser is the first screen.
    // The in-game screen's context draws the in-match menu.
    for (Hud* menu : {&hud_serverlist, &hud_demos, &hud_settings, &hud_controls, &hud_ingame, &hud_name})
        menu->ui = ui_context_create();
    browser_init();
    // Only now: LAN answers come within a millisecond and need the browser's callback.
    if (pinging) ping_start(&ping_service, true);
    hud_change(&hud_serverlist);

    // The chunk grid, its queues and the meshing workers.
    chunk_init();
}

void shutdown_handler() {
    background_drain(); // a file asked for before closing is still written whole
    demo_capture_stop();
    demo_play_close();
    if (network_connection.connected) network_disconnect();
    practice_stop();
    sound_shutdown();
    glfwTerminate();
}

int main_run(int argc, char** argv) {
    // The arguments first: --help and --version answer without a window, sound or network.
    CommandLine command_line = command_line_parse(argc, argv);
    switch (command_line.action) {
    case COMMAND_LINE_HELP:
        fputs(command_line_usage(), stdout);
        return 0;
    case COMMAND_LINE_VERSION:
        printf("%s\n", protocol_version_line("gravelwing").c_str());
        return 0;
    case COMMAND_LINE_ERROR:
        fprintf(stderr, "gravelwing: %s (see --help)\n", command_line.error.c_str());
        return 2;
    case COMMAND_LINE_RUN:
        break;
    }

    // Defaults; the heap stays with the process across frames.
    memory_keep_heap();
    settings_defaults(&settings);

    // Working directories; an installed client first moves into the user's data folder.
    std::string data_note;
    if (!data_dir_enter(&data_note)) {
        log_fatal("%s", data_note.c_str());
        exit(1);
    }
    for (const char* dir : {"logs", "cache", "screenshots", "vxl", "demos"})
        if (!dir_exists(dir)) dir_create(dir);

    // Log threshold and the daily log file; logs of long ago go first.
    log_level = LOG_INFO;
    int pruned = log_prune("logs", time(nullptr));
    open_log_file();
    // A crash leaves a report beside the log; a kill ends the game as closing its window does.
    crash_handlers_install("logs");
    quit_signals_install();

    // The simulation's random numbers.
    srand(unsigned(time(nullptr)));

    log_info("Game started!");
    if (!data_note.empty()) log_info("%s", data_note.c_str());
    // Saves that a kill or a crash cut short left their temporaries beside the files they would have
    // replaced (config.ini and the favourites in the config folder, "." in a build folder).
    std::string config_dir = config_sibling(".");
    for (const char* dir : {config_dir.c_str(), "cache", "screenshots", "vxl"})
        if (int removed = file_remove_stale(dir))
            log_info("Removed %d unfinished file%s of an earlier run from %s", removed,
                     removed == 1 ? "" : "s", dir);
    demo_recover_partials();
    if (pruned > 0) log_info("Removed %d old log files", pruned);

    // Key bindings, then config.ini (fatal when missing).
    config_reload(ACTION_BINDINGS);

    // The window system.
    glfwSetErrorCallback(log_glfw_error);
    if (!glfwInit()) {
        log_fatal("GLFW3 init failed");
        exit(1);
    }
    window_clock = glfwGetTime;

    // Joystick connections, then the window hints.
    window_register_joystick_callback();
    {
        // Mappings of the user's own pads first, so that a pad plugged in already is known as one.
        std::string dir = config_path;
        size_t slash = dir.rfind('/');
        dir = slash == std::string::npos ? "" : dir.substr(0, slash + 1);
        window_load_gamepad_mappings((dir + "gamecontrollerdb.txt").c_str());
        window_scan_joysticks();
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 1);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    if (settings.multisamples > 0) glfwWindowHint(GLFW_SAMPLES, settings.multisamples);
    glfwWindowHint(GLFW_COCOA_RETINA_FRAMEBUFFER, GLFW_FALSE);
    // A fixed class, not the title with its version, so that task bars match the window to the launcher
    // (the desktop file's StartupWMClass).
    glfwWindowHintString(GLFW_X11_CLASS_NAME, "gravelwing");
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "gravelwing");

    // The window, at a size this display can show (the window library aborts on some others).
    {
        int max_width = 0, max_height = 0, count = 0;
        if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
            const GLFWvidmode* modes = glfwGetVideoModes(monitor, &count);
            for (int i = 0; modes && i < count; i++) {
                max_width = std::max(max_width, modes[i].width);
                max_height = std::max(max_height, modes[i].height);
            }
        }
        window_size_fit(&settings.xres, &settings.yres, max_width, max_height);
        window_restore_width = settings.xres;
        window_restore_height = settings.yres;
    }
    window =
        glfwCreateWindow(settings.xres, settings.yres, (std::string("Gravelwing ") + VERSION_TAG).c_str(),
                         settings.fullscreen ? glfwGetPrimaryMonitor() : nullptr, nullptr);
    if (!window) {
        log_fatal("Could not open window");
        glfwTerminate();
        exit(1);
    }

    // Centre, show, make current.
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitor))
            glfwSetWindowPos(window, (mode->width - settings.xres) / 2, (mode->height - settings.yres) / 2);
    }
    window_set_icon("png/icon.png");
    glfwShowWindow(window);
    glfwMakeContextCurrent(window);

    // Callbacks.
    window_register_callbacks(window);

    // Raw mouse motion.
    if (glfwRawMouseMotionSupported()) glfwSetInputMode(window, GLFW_RAW_MOUSE_MOTION, GLFW_TRUE);

    // Extended OpenGL entry points.
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) log_error("Could not load extended OpenGL functions!");

    log_info("Vendor: %s", reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    log_info("Renderer: %s", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    log_info("Version: %s", reinterpret_cast<const char*>(glGetString(GL_VERSION)));

    // Multisampling.
    if (settings.multisamples > 0) {
        glEnable(GL_MULTISAMPLE);
        log_info("MSAAx%i on", settings.multisamples);
    }

    // Drain OpenGL errors.
    while (glGetError() != GL_NO_ERROR) {}

    // 17-18.
    init();
    atexit(shutdown_handler);

    window_apply_swap_interval();

    // A demo or a server address from the command line: played or joined at once; when that fails
    // the browser stays and shows why (a demo that cannot be played opens the Demos tab with the reason).
    // Without a name of the player's own, the first thing is to ask for one; a match joined from the
    // command line goes ahead with the login name (not written: the box asks at the next start).
    if (command_line.address.empty() && command_line.demo.empty() && config_name_unset(settings.name)) {
        hud_change(&hud_name);
    } else if (config_name_unset(settings.name) && strcmp(settings.name, "DEV_CLIENT") != 0) {
        name_box_suggestion(settings.name, int(sizeof settings.name));
        log_info("No player name in %s; playing as '%s'", config_path, settings.name);
    }
    if (!command_line.demo.empty()) demos_play(command_line.demo.c_str());
    if (!command_line.address.empty()) {
        const char* address = command_line.address.c_str();
        struct stat file;
        if (stat(address, &file) == 0 && S_ISREG(file.st_mode)) {
            // A map file is viewed without a server, as the browser's Join does with a typed path.
            if (!server_join(address, nullptr)) browser_show_connect_failure(address, "Not a map file");
        } else if (network_connect_address(address)) {
            log_info("Connection to %s successful", address);
            hud_change(&hud_ingame);
        } else {
            connect_failed_notice(address);
        }
    }

    // Frame loop.
    frame_clock = FrameClock{};
    last_time = 0;
    last_real_time = glfwGetTime();
    while (!glfwWindowShouldClose(window) && !quit_requested) {
        double real_dt = glfwGetTime() - last_real_time;
        last_real_time = glfwGetTime();
        // A demo's clock moves at its speed, stands still while paused and jumps when seeking.
        if (demo_playing()) {
            demo_play_frame(last_real_time);
            if (demo_play_take_jump()) last_time = double(window_time());
        }
        double dt = double(window_time()) - last_time;
        last_time = double(window_time());

        // Input first: every key and mouse event that arrived since the last frame acts in this one.
        glfwPollEvents();
        window_poll_gamepad();

        // Only a screen that shows the world advances the simulation: the in-game screen. The effects
        // step before the tools, because the tools aim along the camera the effect step has just moved.
        if (hud_current->shows_world) {
            FramePlan plan = frame_plan(&frame_clock, dt);
            for (int i = 0; i < plan.ticks; i++) simulation_tick();
            for (int i = 0; i < plan.steps; i++) effect_step(plan.step);
            if (!map_transfer.map_loading) tools_step(window_time());
        }

        // After the tools, so that what they send leaves in this frame; the block changes the server
        // reported reach the meshing workers before the drawing asks for their results.
        network_update();
        chunk_queue_dirty();
        demo_capture_frame();
        if (main_frame_hook) main_frame_hook();

        render_frame();
        screenshot_capture_pending();
        background_finish(); // the chat lines of files written meanwhile

        if (sound_enabled) {
            float camera[3] = {camera_x, camera_y, camera_z};
            sound_update_listener(camera, camera_velocity, camera_rot_x, camera_rot_y);
            locked_array_update(&sound_sources, sound_update_source);
        }
        glfwSwapBuffers(window);

        frame_limit();
        fps = real_dt > 0 ? int(1.0 / real_dt) : 0;
    }
    return 0;
}
