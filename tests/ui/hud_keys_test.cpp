// SPDX-License-Identifier: GPL-3.0-or-later
// The in-game screen's keys, chat line, completion, mouse look and scoreboard order, without a window.
#include "app/wiring.h"
#include "core/config.h"
#include "core/input.h"
#include "game/actions.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/player.h"
#include "game/weapons.h"
#include "gfx/texture.h"
#include "net/network.h"
#include "net/network_events.h"
#include "net/support/net_support.h"
#include "ui/game_menu.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

// Drives the in-game screen through its key, cursor and chat functions and checks the global state
// they leave behind. The fixture rebuilds that state, and the fake window callbacks read and write
// plain variables instead of a real window. Table tests start each row by calling SetUp again,
// applying the row's own changes, sending events and checking the result, so a row doesn't depend
// on the one before. The last two tests go further: one casts the colour pick into a small voxel
// map, the other connects to a scripted server and decodes the packets that key taps send.
constexpr int RELEASE = 0, PRESS = 1, REPEAT = 2, CTRL = 2;

// Kept at namespace scope so that the captureless lambdas in hud_window can read and write it; a
// fixture member would need a capture.
int fake_cursor_mode;
// Null stands for an empty clipboard. SetUp puts it back to null, so a test assigns it after
// SetUp, not before.
const char* fake_clipboard;

// Entry 0 of the chat list is the line being typed; finished messages start at entry 1, which is
// where the volume case looks. The result is a copy, so later keys don't change it.
std::string line() {
    return message_lists[MESSAGE_LIST_CHAT][0].text;
}

// Packs the colour with red in the low byte: channels 10, 20, 30 give 0x1E140A. It looks the
// player up by local_player.id on each call, so it still works in the server test, which moves the
// local player from 5 to 7.
uint32_t block_color() {
    const uint8_t* c = match.players[local_player.id].block_color;
    return c[0] | c[1] << 8 | c[2] << 16;
}

// The inverse of block_color: 0x123456 stores red 0x56, green 0x34, blue 0x12. It writes the match
// state directly and sends no packet, so only a key can cause a colour message. Set
// local_player.id first.
void set_block_color(uint32_t rgb) {
    uint8_t* c = match.players[local_player.id].block_color;
    c[0] = uint8_t(rgb);
    c[1] = uint8_t(rgb >> 8);
    c[2] = uint8_t(rgb >> 16);
}

// State shared by the tests here. gtest builds a new fixture per test, but the table tests call
// SetUp many times on the same object, so SetUp has to be repeatable and has to overwrite whatever
// a row may have changed.
class HudKeys : public ::testing::Test {
  protected:
    // Saved by the member initialisers, which run once when the fixture is built. Saving in SetUp
    // instead would, on the second call, store values that a test had already changed, and
    // TearDown would restore those.
    Hud* saved_hud = hud_current;
    Settings saved_settings = settings;

    void SetUp() override {
        // The match is wiped before the local player is filled in; the other way round the wipe
        // would erase it. Player 5 is the local one in the tests unless they change the id.
        match = Match{};
        game_reset_players();
        local_player.id = 5;
        Player& me = match.players[5];
        me.connected = true;
        me.alive = true;
        me.team = 0;
        me.weapon = WEAPON_RIFLE;
        // The reload cases build on this refill: the full clip case sets no counters at all, and
        // the one that must start a reload lowers only the clip and relies on the reserve left
        // here.
        local_refill();
        // Different from the gun in hand, so that a swap with the previous tool, or a wrongly
        // overwritten previous tool, shows in the checks.
        local_player.tool_previous = TOOL_SPADE;
        memset(message_lists, 0, sizeof message_lists);
        // Lines sent by an earlier row must not be recalled in the next one: the history row that
        // sends an empty line expects Up to find nothing, although the row before it sent "hi".
        chat_input_reset();
        // 0 is closed, 1 is global chat or a command line, 2 is team chat.
        chat_input_mode = 0;
        // 0 shows no selection screen, 1 the team screen, 2 the weapon screen.
        hud_selection = 0;
        quit_confirm = false;
        mouse_left_held = mouse_right_held = mouse_left_click = mouse_right_click = aim_toggled = false;
        // Holds the team picked before the first join: 0 or 1 for a team, -1 for the spectators.
        join_team = 0;
        camera_mode = CAMERAMODE_FPS;
        network_connection = NetworkConnection{};
        network_connection.connected = true; // no peer: what would be sent is dropped
        network_connection.logged_in = true;
        hud_current = &hud_ingame;
        fake_cursor_mode = HUD_CURSOR_DISABLED;
        fake_clipboard = nullptr;
        // All four callbacks are replaced, so no real window is asked. cursor_position stays null
        // here, and the mouse look test enters the screen that way, so entering has to cope
        // without it; the test of entering supplies its own.
        hud_window = {
            .cursor_mode = [] { return fake_cursor_mode; },
            .set_cursor_mode = [](int mode) { fake_cursor_mode = mode; },
            .cursor_position = nullptr,
            .clipboard_text = [] { return fake_clipboard; },
        };
        settings.mouse_sensitivity = 5;
        settings.invert_y = 0;
    }
    // Runs once per test, however many times the body called SetUp. It also undoes what rows write
    // into settings, such as the volume. Clearing hud_window drops the fake callbacks, so later
    // tests can't reach them.
    void TearDown() override {
        hud_current = saved_hud;
        settings = saved_settings;
        network_connection = NetworkConnection{};
        hud_window = {};
    }
    // A key going down and up, as the window delivers it.
    static void tap(int binding, int ctrl = 0) {
        // Some actions work on the press, such as fire, and many on the release. Sending both lets
        // a test use a key without knowing which, and each tap should still act just once.
        hud_ingame_key(binding, PRESS, ctrl, 0);
        hud_ingame_key(binding, RELEASE, ctrl, 0);
    }
};

// One row: setup changes the fresh state, a single event with this binding and action is sent,
// then check looks at the result. Both functions take no arguments and work on the globals.
struct KeyCase {
    const char* name;
    std::function<void()> setup;
    int binding;
    int action;
    std::function<void()> check;
    // Last and defaulted, so that only the rows that need Control have to name it.
    int ctrl = 0;
};

// Each row sends one event rather than a whole tap, which pins down whether the press, the release
// or the repeat does the work. A release therefore arrives here without a press before it.
TEST_F(HudKeys, ChatClosedKeysChangeTheScreenState) {
    const KeyCase cases[] = {
        {"T pressed does nothing yet", [] {}, action::chat_global, PRESS,
         [] { EXPECT_EQ(chat_input_mode, 0); }},
        {"T released opens global chat with an empty line", [] { strcpy(message_lists[0][0].text, "old"); },
         action::chat_global, RELEASE,
         [] {
             // The setup left "old" in the line, so the empty text shows that opening the chat
             // starts a new line instead of going on with the last one.
             EXPECT_EQ(chat_input_mode, 1);
             EXPECT_EQ(line(), "");
         }},
        {"T repeated does nothing", [] {}, action::chat_global, REPEAT,
         [] { EXPECT_EQ(chat_input_mode, 0); }},
        {"slash opens a command line", [] {}, action::chat_command, RELEASE,
         [] {
             EXPECT_EQ(chat_input_mode, 1);
             EXPECT_EQ(line(), "/");
         }},
        {"Y opens team chat", [] {}, action::chat_team, RELEASE, [] { EXPECT_EQ(chat_input_mode, 2); }},
        {"the answer yes without the menu opens nothing", [] {}, action::confirm_yes, RELEASE,
         [] {
             // The row names put both this answer and team chat on Y. Each of the two bindings
             // must do nothing in the state that belongs to the other, or one key would both
             // answer and open the chat.
             EXPECT_EQ(chat_input_mode, 0);
             EXPECT_EQ(hud_current, &hud_ingame);
         }},
        {"team chat under the menu opens no chat", [] { game_menu_open(); }, action::chat_team, RELEASE,
         [] {
             EXPECT_EQ(chat_input_mode, 0);
             EXPECT_TRUE(quit_confirm);
         }},
        // Fire and aim act on the press, whatever they are bound to, and remember a click shorter than a
        // frame; a press waits while the chat or the menu is open, a release always lets go.
        {"fire pressed holds the first use", [] {}, action::fire, PRESS,
         [] {
             EXPECT_TRUE(mouse_left_held);
             EXPECT_TRUE(mouse_left_click);
             EXPECT_FALSE(mouse_right_held);
         }},
        {"aim pressed holds the second use", [] {}, action::aim, PRESS,
         [] {
             EXPECT_TRUE(mouse_right_held);
             EXPECT_TRUE(mouse_right_click);
             EXPECT_FALSE(mouse_left_held);
         }},
        {"fire released lets go", [] { mouse_left_held = true; }, action::fire, RELEASE,
         [] { EXPECT_FALSE(mouse_left_held); }},
        {"fire repeated is no new click", [] {}, action::fire, REPEAT,
         [] { EXPECT_FALSE(mouse_left_click); }},
        {"fire pressed while typing does nothing", [] { chat_input_mode = 1; }, action::fire, PRESS,
         [] {
             EXPECT_FALSE(mouse_left_held);
             EXPECT_FALSE(mouse_left_click);
             EXPECT_EQ(chat_input_mode, 1);
         }},
        {"fire pressed under the menu does nothing", [] { game_menu_open(); }, action::fire, PRESS,
         [] {
             EXPECT_FALSE(mouse_left_held);
             EXPECT_TRUE(quit_confirm);
         }},
        {"aim released under the menu still lets go",
         [] {
             // Held before the menu opens. If the menu swallowed the release as it does the press,
             // the flag would stay true and the use would go on after the menu closed.
             mouse_right_held = true;
             game_menu_open();
         },
         action::aim, RELEASE,
         [] {
             EXPECT_FALSE(mouse_right_held);
             EXPECT_TRUE(quit_confirm);
         }},
        {"Y under the question leaves", [] { quit_confirm = true; }, action::confirm_yes, RELEASE,
         [] {
             EXPECT_EQ(hud_current, &hud_serverlist);
             EXPECT_EQ(chat_input_mode, 0);
             EXPECT_FALSE(network_connection.connected);
         }},
        {"N under the question closes it and captures the mouse",
         [] {
             // SetUp leaves the mouse captured, so it is freed here first; otherwise the check for
             // the captured mode would pass even if the key did nothing.
             quit_confirm = true;
             fake_cursor_mode = HUD_CURSOR_NORMAL;
         },
         action::confirm_no, RELEASE,
         [] {
             EXPECT_FALSE(quit_confirm);
             EXPECT_EQ(fake_cursor_mode, HUD_CURSOR_DISABLED);
             EXPECT_EQ(hud_current, &hud_ingame);
         }},
        {"N without the question does nothing", [] {}, action::confirm_no, RELEASE,
         [] {
             EXPECT_FALSE(quit_confirm);
             EXPECT_EQ(chat_input_mode, 0);
         }},
        {"Escape in play asks and frees the mouse", [] {}, action::quit_game, RELEASE,
         [] {
             EXPECT_TRUE(quit_confirm);
             EXPECT_EQ(fake_cursor_mode, HUD_CURSOR_NORMAL);
         }},
        {"Escape again closes the question",
         [] {
             quit_confirm = true;
             fake_cursor_mode = HUD_CURSOR_NORMAL;
         },
         action::quit_game, RELEASE,
         [] {
             EXPECT_FALSE(quit_confirm);
             EXPECT_EQ(fake_cursor_mode, HUD_CURSOR_DISABLED);
         }},
        {"Escape on a page of the menu goes back to its main page",
         [] {
             // The page is chosen after the menu is opened, so that it stands whatever page
             // opening selects. Escape then takes two steps: from this page to the main one, and
             // only from there back to the game.
             game_menu_open();
             game_menu_page = GAME_MENU_SETTINGS;
         },
         action::quit_game, RELEASE,
         [] {
             EXPECT_TRUE(quit_confirm);
             EXPECT_EQ(game_menu_page, GAME_MENU_MAIN);
         }},
        {"Y on the settings page is typing, not leaving",
         [] {
             game_menu_open();
             game_menu_page = GAME_MENU_SETTINGS;
         },
         action::confirm_yes, RELEASE,
         [] {
             // The answer counts only on the main page of the menu. quit_confirm is true on the
             // settings page too, so that flag alone isn't enough to decide that the player wants
             // to leave.
             EXPECT_EQ(hud_current, &hud_ingame);
             EXPECT_TRUE(quit_confirm);
             EXPECT_EQ(chat_input_mode, 0);
         }},
        {"T under the menu opens no chat", [] { game_menu_open(); }, action::chat_global, RELEASE,
         [] {
             EXPECT_EQ(chat_input_mode, 0);
             EXPECT_TRUE(quit_confirm);
         }},
        {"Escape on the team screen before the first join asks instead of closing",
         [] {
             // A selection screen with logged_in false is the state before the first join. Picks
             // are then kept in join_team for the join request; with logged_in true the same
             // screens change team or weapon by message.
             hud_selection = 1;
             network_connection.logged_in = false;
         },
         action::quit_game, RELEASE,
         [] {
             // Both are set at once: the question is asked while the team screen stays selected,
             // unlike in the match, where the same key closes the screen and asks nothing.
             EXPECT_EQ(hud_selection, 1);
             EXPECT_TRUE(quit_confirm);
         }},
        {"comma on the team screen before the first join does nothing",
         [] {
             hud_selection = 1;
             network_connection.logged_in = false;
         },
         action::change_team, RELEASE,
         [] {
             EXPECT_EQ(hud_selection, 1);
             EXPECT_FALSE(quit_confirm);
         }},
        {"Escape on the team screen once in the match closes it", [] { hud_selection = 1; },
         action::quit_game, RELEASE,
         [] {
             EXPECT_EQ(hud_selection, 0);
             EXPECT_FALSE(quit_confirm);
         }},
        {"period closes the weapon screen once in the match", [] { hud_selection = 2; },
         action::change_weapon, RELEASE, [] { EXPECT_EQ(hud_selection, 0); }},
        {"1 on the team screen before joining picks team 0, then weapons",
         [] {
             hud_selection = 1;
             network_connection.logged_in = false;
         },
         action::choice_1, RELEASE,
         [] {
             EXPECT_EQ(join_team, 0);
             EXPECT_EQ(hud_selection, 2);
         }},
        {"2 on the team screen before joining picks team 1",
         [] {
             hud_selection = 1;
             network_connection.logged_in = false;
         },
         action::choice_2, RELEASE,
         [] {
             EXPECT_EQ(join_team, 1);
             EXPECT_EQ(hud_selection, 2);
         }},
        {"3 on the team screen before joining spectates at once",
         [] {
             hud_selection = 1;
             network_connection.logged_in = false;
         },
         action::choice_3, RELEASE,
         [] {
             // Spectators need no weapon, so the third choice skips screen 2 and ends the
             // selection, where choices 1 and 2 lead on to it.
             EXPECT_EQ(join_team, -1);
             EXPECT_EQ(hud_selection, 0);
         }},
        {"a choice on the weapon screen before joining ends the screens",
         [] {
             hud_selection = 2;
             // Stands for the team picked on the screen before. The check below wants it
             // unchanged, because the same number keys mean weapons here and must not overwrite
             // the team.
             join_team = 1;
             network_connection.logged_in = false;
         },
         action::choice_2, RELEASE,
         [] {
             EXPECT_EQ(hud_selection, 0);
             EXPECT_EQ(join_team, 1);
         }},
        {"4 on the team screen picks nothing: two teams and the spectators",
         [] {
             hud_selection = 1;
             join_team = 0;
             network_connection.logged_in = false;
         },
         action::choice_4, RELEASE,
         [] {
             EXPECT_EQ(hud_selection, 1);
             EXPECT_EQ(join_team, 0);
         }},
        {"a number beyond the weapons on the weapon screen picks nothing",
         [] {
             // The key for this row is worked out from the weapon count. Weapon indices run from 0
             // to WEAPON_COUNT - 1, so entry WEAPON_COUNT of ACTION_CHOICES is the first that
             // names no weapon. If the table has no such entry, action::none is sent, which keeps
             // the index in bounds.
             hud_selection = 2;
             network_connection.logged_in = false;
         },
         WEAPON_COUNT < int(std::size(ACTION_CHOICES)) ? ACTION_CHOICES[WEAPON_COUNT] : int(action::none),
         RELEASE, [] { EXPECT_EQ(hud_selection, 2); }},
        {"a choice on the team screen in the match closes it", [] { hud_selection = 1; }, action::choice_2,
         RELEASE,
         [] {
             EXPECT_EQ(hud_selection, 0);
             EXPECT_EQ(join_team, 0) << "a team change is a message, not a join";
         }},
        {"a tool key on a selection screen does nothing", [] { hud_selection = 2; }, action::tool_block,
         RELEASE,
         [] {
             EXPECT_EQ(match.players[5].held_tool, TOOL_GUN);
             EXPECT_EQ(hud_selection, 2);
         }},
        {"comma opens the team screen", [] {}, action::change_team, RELEASE,
         [] { EXPECT_EQ(hud_selection, 1); }},
        {"period opens the weapon screen", [] {}, action::change_weapon, RELEASE,
         [] { EXPECT_EQ(hud_selection, 2); }},
        {"a tool key in first person switches tools", [] {}, action::tool_block, RELEASE,
         [] {
             // The block comes into hand and the gun it replaced becomes the previous tool, so the
             // swap key can bring it back.
             EXPECT_EQ(match.players[5].held_tool, TOOL_BLOCK);
             EXPECT_EQ(local_player.tool_previous, TOOL_GUN);
             EXPECT_TRUE(match.players[5].item_switching);
         }},
        {"the tool already in hand stays", [] {}, action::tool_gun, RELEASE,
         [] {
             // Still the spade from SetUp. If choosing the tool already in hand recorded it as the
             // previous one, both would be the gun and the swap key would have nothing to swap to.
             EXPECT_EQ(local_player.tool_previous, TOOL_SPADE);
             EXPECT_FALSE(match.players[5].item_switching);
         }},
        {"Q swaps with the previous tool", [] {}, action::last_tool, RELEASE,
         [] {
             EXPECT_EQ(match.players[5].held_tool, TOOL_SPADE);
             EXPECT_EQ(local_player.tool_previous, TOOL_GUN);
         }},
        {"volume up stops at 10 and says so as a system line", [] { settings.volume = 10; },
         action::volume_up, RELEASE,
         [] {
             // The value stays at the limit, but the message still appears, so the player gets an
             // answer to the key. It lands in entry 1, leaving the chat line in entry 0 alone.
             EXPECT_EQ(settings.volume, 10);
             EXPECT_STREQ(message_lists[0][1].text, "Volume: 10");
             EXPECT_EQ(message_lists[0][1].color, COLOR_SYSTEM);
         }},
        {"volume down stops at 0", [] { settings.volume = 0; }, action::volume_down, RELEASE,
         [] { EXPECT_EQ(settings.volume, 0); }},
        {"reload with a full clip does nothing", [] {}, action::reload, RELEASE,
         [] { EXPECT_FALSE(local_player.reloading); }},
        {"reload with an empty reserve does nothing",
         [] {
             local_player.ammo_clip = 3;
             local_player.ammo_reserve = 0;
         },
         action::reload, RELEASE, [] { EXPECT_FALSE(local_player.reloading); }},
        {"reload with room in the clip starts", [] { local_player.ammo_clip = 3; }, action::reload, RELEASE,
         [] { EXPECT_TRUE(local_player.reloading); }},
        {"reload without the gun in hand does nothing",
         [] {
             // The clip has room, so the spade in hand is the only thing left that can stop the
             // reload.
             local_player.ammo_clip = 3;
             match.players[5].held_tool = TOOL_SPADE;
         },
         action::reload, RELEASE, [] { EXPECT_FALSE(local_player.reloading); }},
        {"V in spectator mode toggles the first-person follow",
         [] {
             camera_mode = CAMERAMODE_SPECTATOR;
             follow_first_person = false;
         },
         action::sneak, RELEASE, [] { EXPECT_TRUE(follow_first_person); }},
        {"offline, F3 picks camera mode 2", [] { network_connection.connected = false; },
         action::camera_mode_2, RELEASE, [] { EXPECT_EQ(camera_mode, 2); }},
        {"connected, F3 leaves the camera alone", [] {}, action::camera_mode_2, RELEASE,
         [] { EXPECT_EQ(camera_mode, CAMERAMODE_FPS); }},
        {"offline, crouch toggles being alive", [] { network_connection.connected = false; }, action::crouch,
         RELEASE, [] { EXPECT_FALSE(match.players[5].alive); }},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already called SetUp once; this call gives every row the same start. It
        // doesn't reset settings.volume, follow_first_person or game_menu_page, so a row that
        // depends on one of them sets it itself.
        SetUp();
        c.setup();
        hud_ingame_key(c.binding, c.action, 0, 0);
        c.check();
    }
}

TEST_F(HudKeys, ChatOpenKeysEditTheLine) {
    // Backspace deletes on the release and on repeats but not on the press, so a short tap removes
    // exactly one character. Tab replaces just the last word: "hi /he" becomes "hi /help" and "hi
    // " is kept.
    const KeyCase cases[] = {
        {"Tab completes the last word", [] { strcpy(message_lists[0][0].text, "hi /he"); },
         action::view_score, RELEASE, [] { EXPECT_EQ(line(), "hi /help"); }},
        {"Tab pressed does nothing", [] { strcpy(message_lists[0][0].text, "/he"); }, action::view_score,
         PRESS, [] { EXPECT_EQ(line(), "/he"); }},
        {"Tab on an empty line does nothing", [] {}, action::view_score, RELEASE,
         [] { EXPECT_EQ(line(), ""); }},
        {"Tab that would pass 127 characters does nothing",
         [] {
             std::string text = std::string(120, 'a') + " /he";
             strcpy(message_lists[0][0].text, text.c_str());
         },
         action::view_score, RELEASE, [] { EXPECT_EQ(line(), std::string(120, 'a') + " /he"); }},
        {"Backspace released deletes", [] { strcpy(message_lists[0][0].text, "abc"); }, action::backspace,
         RELEASE, [] { EXPECT_EQ(line(), "ab"); }},
        {"Backspace repeated deletes", [] { strcpy(message_lists[0][0].text, "abc"); }, action::backspace,
         REPEAT, [] { EXPECT_EQ(line(), "ab"); }},
        {"Backspace pressed waits for the release", [] { strcpy(message_lists[0][0].text, "abc"); },
         action::backspace, PRESS, [] { EXPECT_EQ(line(), "abc"); }},
        {"Backspace on an empty line stays empty", [] {}, action::backspace, REPEAT,
         [] { EXPECT_EQ(line(), ""); }},
        {"Escape closes without sending", [] { strcpy(message_lists[0][0].text, "abc"); }, action::quit_game,
         RELEASE,
         [] {
             // With the chat open Escape closes just the chat; asking about leaving takes another
             // Escape.
             EXPECT_EQ(chat_input_mode, 0);
             EXPECT_FALSE(quit_confirm);
         }},
        {"Enter closes", [] { strcpy(message_lists[0][0].text, "abc"); }, action::enter, RELEASE,
         [] { EXPECT_EQ(chat_input_mode, 0); }},
        {"Control-V pastes", [] { fake_clipboard = "xyz"; }, action::paste, RELEASE,
         [] { EXPECT_EQ(line(), "xyz"); }, CTRL},
        {"Control-V with an empty clipboard adds nothing", [] {}, action::paste, RELEASE,
         [] { EXPECT_EQ(line(), ""); }, CTRL},
        {"V alone leaves the typing to the character input", [] { fake_clipboard = "xyz"; }, action::paste,
         RELEASE, [] { EXPECT_EQ(line(), ""); }},
        {"game keys are ignored", [] {}, action::change_team, RELEASE,
         [] {
             // While a line is being typed the key belongs to the text. Without this rule typing a
             // comma would open the team screen in the middle of a message.
             EXPECT_EQ(hud_selection, 0);
             EXPECT_EQ(chat_input_mode, 1);
         }},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Set after SetUp, which closes the chat, and before the row's setup, so that a row could
        // still change it.
        chat_input_mode = 1;
        c.setup();
        hud_ingame_key(c.binding, c.action, c.ctrl, 0);
        c.check();
    }
}

TEST_F(HudKeys, TheKeyThatOpensTheChatTypesNothingAndTypingStopsAt128) {
    hud_ingame_key(action::chat_global, PRESS, 0, 0);
    if (chat_input_mode) chat_input_append('t'); // the character arrives between press and release
    hud_ingame_key(action::chat_global, RELEASE, 0, 0);
    EXPECT_EQ(line(), "");
    // 200 characters are offered and the first 128 kept. The rest are dropped without moving or
    // replacing what is already there.
    for (int i = 0; i < 200; i++) chat_input_append('a' + i % 26);
    EXPECT_EQ(line().size(), 128u);
    // Pasting keeps to the same limit and leaves control bytes out.
    SetUp();
    // The newline, 0x01 and 0x7F are left out and the space is kept, giving 12 characters. SetUp
    // has closed the chat, so the paste function works on the line without looking at
    // chat_input_mode.
    chat_input_paste("one\ntwo\x01\x7f three");
    EXPECT_EQ(line(), "onetwo three");
    std::string big(1000, 'p');
    // A paste that is too long is cut, not refused: after the 12 characters above, 116 of the 1000
    // fit.
    chat_input_paste(big.c_str());
    EXPECT_EQ(line().size(), 128u);
    // Null is what an empty clipboard gives, and it leaves the line as it was.
    chat_input_paste(nullptr);
    EXPECT_EQ(line().size(), 128u);
}

// Drives the open chat line as the window does: letters arrive as characters, <name> is a tap of an
// editing key (the window's key code, with its binding where it has one), <name*> a repeat alone.
void type_sequence(const std::string& keys) {
    // Home, End and Delete have binding 0, so only the window's key code tells them apart. The
    // arrows carry both, and CL and CR differ from L and R by the Control flag alone.
    struct Named {
        const char* name;
        int binding, key, ctrl;
    };
    static const Named NAMED[] = {
        {"L", action::cube_color_left, WINDOW_KEY_LEFT, 0},
        {"R", action::cube_color_right, WINDOW_KEY_RIGHT, 0},
        {"CL", action::cube_color_left, WINDOW_KEY_LEFT, CTRL},
        {"CR", action::cube_color_right, WINDOW_KEY_RIGHT, CTRL},
        {"U", action::cube_color_up, WINDOW_KEY_UP, 0},
        {"Dn", action::cube_color_down, WINDOW_KEY_DOWN, 0},
        {"Home", 0, WINDOW_KEY_HOME, 0},
        {"End", 0, WINDOW_KEY_END, 0},
        {"Del", 0, WINDOW_KEY_DELETE, 0},
        {"BS", action::backspace, 259, 0},
        {"Enter", action::enter, 257, 0},
        {"Tab", action::view_score, 258, 0},
        {"Paste", action::paste, 86, CTRL},
        {"T", action::chat_global, 84, 0},
    };
    for (size_t i = 0; i < keys.size(); i++) {
        if (keys[i] != '<') {
            // Letters are dropped while the chat is closed, so after <Enter> a sequence needs <T>
            // before it can type again.
            if (chat_input_mode) chat_input_append(uint8_t(keys[i]));
            continue;
        }
        // For "<L*>" at index 0 the end is 3 and the name "L*", which becomes "L" with repeat set.
        // Every '<' needs its '>' and at least one character between them, since back() may not be
        // called on an empty string.
        size_t end = keys.find('>', i);
        std::string name = keys.substr(i + 1, end - i - 1);
        bool repeat = name.back() == '*';
        if (repeat) name.pop_back();
        // Moves to the '>', and the loop's own step then goes past it.
        i = end;
        const Named* k = nullptr;
        for (const Named& n : NAMED)
            if (name == n.name) k = &n;
        // An unknown name fails the test and ends this function, but not the caller, which goes on
        // with its own checks. ASSERT macros also require the function to return void.
        ASSERT_NE(k, nullptr) << name;
        if (repeat) {
            hud_ingame_key(k->binding, REPEAT, k->ctrl, k->key);
        } else {
            hud_ingame_key(k->binding, PRESS, k->ctrl, k->key);
            hud_ingame_key(k->binding, RELEASE, k->ctrl, k->key);
        }
    }
}

// The line with a '|' where the cursor is.
std::string line_with_cursor() {
    std::string text = line();
    // The cursor is an offset from 0 to the length of the line. An offset past the end would make
    // insert throw, so a cursor that has run out of the text can't go unnoticed.
    return text.insert(size_t(chat_input_cursor()), "|");
}

TEST_F(HudKeys, ChatLineEditsAtTheCursor) {
    // Declared before the table because rows keep its c_str() pointer. With 127 characters pasted,
    // one more fits: of "xyz" typed at the start only 'x' goes in, and a second paste adds a
    // single 'a'.
    const std::string a127(127, 'a');
    // Control-Left goes to the start of a word and Control-Right to the end of one, passing over a
    // run of spaces in one step. In "say hello  world" two steps left from the end stop before
    // "hello", and two steps right from the start stop after it.
    const struct {
        const char* keys;
        std::string expected;
        const char* clipboard = nullptr;
    } cases[] = {
        {"abc", "abc|"},
        {"abc<L><L>X", "aX|bc"},
        {"abc<Home>X", "X|abc"},
        {"abc<Home><End>X", "abcX|"},
        {"ab<Home><L>", "|ab"},
        {"ab<R>", "ab|"},
        {"abc<L*><L*>", "a|bc"},
        {"abc<L><L><BS>", "|bc"},
        {"abc<Home><BS>", "|abc"},
        {"abc<Home><Del>", "|bc"},
        {"abc<L><Del>", "ab|"},
        {"abc<Del>", "abc|"},
        {"say hello  world<CL>", "say hello  |world"},
        {"say hello  world<CL><CL>", "say |hello  world"},
        {"say hello  world<CL><CL><CL><CL>", "|say hello  world"},
        {"say hello  world<Home><CR>", "say| hello  world"},
        {"say hello  world<Home><CR><CR>", "say hello|  world"},
        {"say hello  world<Home><CR><CR><CR><CR>", "say hello  world|"},
        {"ab<L><Paste>", "axyz|b", "xyz"},
        {"ab<L><Paste>", "aonetwo|b", "one\ntwo"},
        // The typing limit holds wherever the cursor is.
        {"<Paste><Home>xyz", "x|" + a127, a127.c_str()},
        {"<Paste><Home><Paste>", "a|" + a127, a127.c_str()},
        // Completion takes the last word and leaves the cursor at the end.
        {"/he<Home><Tab>", "/help|"},
        // Sent lines come back newest first, down to the oldest, then Down returns to the typed line.
        {"one<Enter><T>two<Enter><T>draft<U>", "two|"},
        {"one<Enter><T>two<Enter><T>draft<U><U>", "one|"},
        {"one<Enter><T>two<Enter><T>draft<U><U><U>", "one|"},
        {"one<Enter><T>two<Enter><T>draft<U><U><Dn>", "two|"},
        {"one<Enter><T>two<Enter><T>draft<U><U><Dn><Dn>", "draft|"},
        {"one<Enter><T>draft<Dn>", "draft|"},
        {"one<Enter><T><U><Home>x<Enter><T><U>", "xone|"},
        {"hi<Enter><T>hi<Enter><T><U><U>", "hi|"},
        {"<Enter><T><U>", "|"},
        {"one<Enter><T><U><BS><BS><Dn><U>", "one|"},
    };
    // The history rows also show that recalled lines are copies. In the last one Up brings "one",
    // two Backspaces leave "o", Down goes back to the empty draft, and Up gives "one" again.
    // Sending an edited recalled line adds it as a new entry, as "xone" shows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        SetUp();
        chat_input_mode = 1;
        // After SetUp, which sets the clipboard to null; rows without one keep it null.
        fake_clipboard = c.clipboard;
        type_sequence(c.keys);
        EXPECT_EQ(line_with_cursor(), c.expected);
    }
}

TEST_F(HudKeys, ChatHistoryKeepsTheLast32SentLines) {
    // Sends "0" to "39". Only the last 32 can be recalled, which are "8" to "39".
    for (int i = 0; i < 40; i++) type_sequence("<T>" + std::to_string(i) + "<Enter>");
    type_sequence("<T>");
    // More steps than there are entries, so the walk has to stop at the oldest line, "8", and not
    // wrap round. One Down then gives "9", which shows that the extra steps weren't counted.
    for (int i = 0; i < 40; i++) type_sequence("<U>");
    EXPECT_EQ(line(), "8");
    type_sequence("<Dn>");
    EXPECT_EQ(line(), "9");
}

TEST_F(HudKeys, ArrowsWalkThePaletteAndWrap) {
    // The arrows change the colour only with the block tool in hand; the end of the test repeats a
    // move with the spade and expects no change.
    match.players[5].held_tool = TOOL_BLOCK;
    // Start column and row, the key, then the expected column and row. Both run from 0 to 7 and
    // wrap on their own: left from column 0 gives column 7 in the same row, and up from row 0
    // gives row 7.
    struct {
        int start_c, start_r, binding, c, r;
    } moves[] = {
        {0, 0, action::cube_color_left, 7, 0},  {7, 0, action::cube_color_right, 0, 0},
        {3, 0, action::cube_color_up, 3, 7},    {3, 7, action::cube_color_down, 3, 0},
        {3, 4, action::cube_color_right, 4, 4}, {3, 4, action::cube_color_up, 3, 3},
    };
    for (const auto& m : moves) {
        // Only the colour is set, not a position, so the key has to find the column and row from
        // the colour itself. That is why a colour outside the palette needs a rule of its own
        // below.
        set_block_color(palette_color(m.start_c, m.start_r));
        tap(m.binding);
        EXPECT_EQ(block_color(), palette_color(m.c, m.r)) << m.start_c << "," << m.start_r;
    }
    // A colour outside the palette goes back to grey whatever the arrow.
    set_block_color(0x123456);
    tap(action::cube_color_left);
    EXPECT_EQ(block_color(), 111u | 111u << 8 | 111u << 16);
    // Not with another tool in hand.
    match.players[5].held_tool = TOOL_SPADE;
    set_block_color(palette_color(2, 2));
    tap(action::cube_color_left);
    EXPECT_EQ(block_color(), palette_color(2, 2));
}

TEST_F(HudKeys, TabCompletionScoresNamesTeamsAndCommands) {
    // The player's id, not the order of these lines, decides the place in the candidate list:
    // alfred at 1 comes before Alice at 3. The rows of stars depend on it, because ties go to the
    // first candidate.
    match.players[3].connected = true;
    strcpy(match.players[3].name, "Alice");
    match.players[1].connected = true;
    strcpy(match.players[1].name, "alfred");
    match.players[5].name[0] = 0; // the local player, nameless: never offered
    strcpy(match.team_0.name, "Blue");
    strcpy(match.team_1.name, "Green");
    // A word with no matching character gets no completion, and neither does an empty one. "al"
    // matches both names, but in "Alice" the first letter fits only without regard to case, so
    // "alfred" scores higher; "Al" turns that round.
    struct {
        const char* word;
        const char* expected; // null: no completion
    } cases[] = {
        {"/he", "/help"},       {"/HE", "/help"}, // case-insensitive characters count once
        {"al", "alfred"},                         // identical characters beat case-only ones
        {"Al", "Alice"},                          //
        {"gr", "Green"},                          // team names follow the players
        {"/", "/help"},                           // ties keep the first in the list
        {"/p", "/ping"},                          //
        {"***", "alfred"},      // any character, one point each; the first candidate long enough wins
        {"******", "alfred"},   // "Alice" is too short to match all six
        {"*******", "/medkit"}, // the first seven-character candidate
        {"", nullptr},          {"xyz", nullptr}, {"/helpx", "/help"}, // scoring stops at the shorter text
    };
    for (const auto& c : cases) {
        const char* got = chat_complete(c.word);
        if (c.expected)
            EXPECT_STREQ(got, c.expected) << c.word;
        else
            EXPECT_EQ(got, nullptr) << c.word << " gave " << got;
    }
}

TEST_F(HudKeys, MouseLookTurnsByTheSensitivityUnlessTheQuestionIsShown) {
    hud_ingame_enter();
    // Set after entering, so that the expected angles start from known values.
    float yaw = camera_rot_x = 3.0f, pitch = camera_rot_y = 1.5f;
    // Movement is counted from (0, 0), as no cursor position was supplied on entering. The two
    // calls add up to 200 across and 60 down: yaw goes from 3.0 to 2.6 and pitch from 1.5 to 1.62.
    hud_ingame_cursor(100, 50);
    hud_ingame_cursor(200, 60); // 5 is 0.002 rad per pixel
    EXPECT_NEAR(camera_rot_x, yaw - 200 * 0.002f, 1e-4);
    EXPECT_NEAR(camera_rot_y, pitch + 60 * 0.002f, 1e-4);
    quit_confirm = true;
    // The view stays still, but the position is remembered. Otherwise the next movement, to 510,
    // would count as 310 pixels instead of 10 and the view would jump when the question closes.
    hud_ingame_cursor(500, 500);
    EXPECT_NEAR(camera_rot_x, yaw - 200 * 0.002f, 1e-4);
    quit_confirm = false;
    hud_ingame_cursor(510, 500); // counts from where the cursor was while the question showed
    EXPECT_NEAR(camera_rot_x, yaw - 210 * 0.002f, 1e-4);
}

TEST_F(HudKeys, EnteringClosesChatAndQuestionAndCapturesTheMouse) {
    chat_input_mode = 2;
    quit_confirm = true;
    fake_cursor_mode = HUD_CURSOR_NORMAL;
    // Entering reads this position as the starting point, so a first event at the same place is a
    // movement of zero. That is why the yaw can be compared exactly below.
    hud_window.cursor_position = [](double* x, double* y) {
        *x = 321;
        *y = 123;
    };
    // hud_current is already this screen, so the change must run the entry steps even when the
    // screen stays the same.
    hud_change(&hud_ingame);
    EXPECT_EQ(chat_input_mode, 0);
    EXPECT_FALSE(quit_confirm);
    EXPECT_EQ(fake_cursor_mode, HUD_CURSOR_DISABLED);
    float yaw = camera_rot_x;
    hud_ingame_cursor(321, 123); // no jump on the first movement
    EXPECT_EQ(camera_rot_x, yaw);
}

TEST_F(HudKeys, ScoreboardOrdersByScoreThenId) {
    // Pairs of player id and score, deliberately out of order. Two ties, at 7 and at 5, test the
    // id rule, and the -1 has to come last, which fails if scores are compared as unsigned.
    int scores[][2] = {{9, 5}, {2, 7}, {200, 7}, {40, -1}, {3, 5}};
    // SetUp connected the local player; taken out so that only the five players listed are
    // counted.
    match.players[5].connected = false;
    for (auto [id, score] : scores) {
        match.players[id].connected = true;
        match.players[id].score = score;
    }
    // Room for one entry per possible player, as the full server below fills all 256.
    uint8_t order[256];
    ASSERT_EQ(hud_scoreboard_order(order), 5);
    const uint8_t expected[] = {2, 200, 3, 9, 40};
    for (int i = 0; i < 5; i++) EXPECT_EQ(order[i], expected[i]) << i;
    // A full server of equal scores keeps id order.
    for (Player& p : match.players) {
        p.connected = true;
        p.score = 1;
    }
    ASSERT_EQ(hud_scoreboard_order(order), 256);
    for (int i = 0; i < 256; i++) ASSERT_EQ(order[i], i);
}

} // namespace

namespace {

// Services the connection until the server holds `count` messages of type P; the last one decoded.
template <class P>
bool received(ScriptedServer& server, size_t count, P* out) {
    // Gives up after five seconds and returns false, so a packet that never arrives fails the test
    // instead of hanging it.
    float end = test_clock() + 5;
    while (test_clock() < end) {
        // The client sends and receives only when it is serviced, and nothing else does that
        // during the wait.
        network_update();
        // The count is per packet type and includes what earlier steps of the test received, so a
        // second packet of one type is asked for with 2. It must be at least 1, since the entry
        // read is count - 1; the first byte, the packet id, is skipped before decoding.
        auto packets = server.packets(P::ID);
        if (packets.size() >= count)
            return packet_decode(std::span<const uint8_t>(packets[count - 1]).subspan(1), out) == PACKET_OK;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

} // namespace

// E takes the colour under the crosshair: a block's as it looks (darker when damaged), a player's block
// colour when one stands in the way, the fog's when the ray meets nothing.
TEST_F(HudKeys, ColourPickTakesWhatTheCrosshairShows) {
    // One wall column at store (105, 100), heights 0 to 22, five blocks in front of the player.
    voxelmap_free(&map);
    voxelmap_create(&map, 512, 512, 64, nullptr, 0);
    // The store's z runs downwards: height is 63 - z, so 63 is height 0 and 41 is height 22. The
    // store's second coordinate is the world's z.
    for (int z = 41; z < 64; z++) voxelmap_set(&map, 105, 100, z, 0x204060); // blue in the low byte
    // The same colour as the wall, repacked with red in the low byte as block_color returns it.
    const uint32_t WALL = 0x20 | 0x40 << 8 | 0x60 << 16;
    // The pick turns these into bytes by cutting: 0.5 × 255 = 127.5 gives 127 and 0.25 × 255 =
    // 63.75 gives 63, the values in the sky row.
    match.fog_color[0] = 0.5f, match.fog_color[1] = 0.25f, match.fog_color[2] = 1;
    // With 40 damage the wall's channels 32, 64 and 96 become 22.4, 44.8 and 67.2 and are cut to
    // 22, 44 and 67.
    struct Case {
        const char* what;
        float pitch; // camera_rot_y: π/2 level, 0 straight up
        int damage;  // of the wall cell at the eye's height; 0 none
        bool player_in_way;
        uint32_t expected;
    } cases[] = {
        {"a block", float(M_PI) / 2, 0, false, WALL},
        {"a block with 40 damage: each channel × 0.7, truncated", float(M_PI) / 2, 40, false,
         22 | 44 << 8 | 67 << 16},
        {"a player in front of the block", float(M_PI) / 2, 0, true, 7 | 8 << 8 | 9 << 16},
        {"the sky", 0.01f, 0, false, 127 | 63 << 8 | 255 << 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        weapons_reset();
        Player& me = match.players[local_player.id];
        me.held_tool = TOOL_BLOCK;
        me.pos[0] = me.pos_smooth[0] = 100.5f, me.pos[1] = me.pos_smooth[1] = 10,
        me.pos[2] = me.pos_smooth[2] = 100.5f;
        // The eye at height 11.1 lies in cell 11, the one that is damaged below, so a level ray
        // hits exactly that block.
        camera_x = 100.5f, camera_y = 11.1f, camera_z = 100.5f;
        camera_rot_x = float(M_PI) / 2; // looking along +x
        camera_rot_y = c.pitch;
        if (c.damage) block_damage_add(105, 11, 100, c.damage, 0);
        Player& other = match.players[9];
        // Cleared on each pass, so the player who stood in the way in one row is gone in the next.
        memset(&other, 0, sizeof other);
        if (c.player_in_way) {
            other.connected = other.alive = true;
            other.team = 1;
            other.pos[0] = other.pos_smooth[0] = 103.5f, other.pos[1] = other.pos_smooth[1] = 10,
            other.pos[2] = other.pos_smooth[2] = 100.5f;
            other.orientation[0] = other.orientation_smooth[0] = 1;
            other.block_color[0] = 7, other.block_color[1] = 8, other.block_color[2] = 9;
        }
        // None of the expected colours is 0, so a pick that changed nothing would fail.
        set_block_color(0);
        tap(action::cube_color_sample);
        EXPECT_EQ(block_color(), c.expected);
        EXPECT_TRUE(me.item_switching) << "the pick shows the tool change";
    }
    // The player, the damage and the map are global and outlive the test, and SetUp doesn't touch
    // the map.
    memset(&match.players[9], 0, sizeof match.players[9]);
    weapons_reset();
    voxelmap_free(&map);
}

TEST_F(HudKeys, JoinTeamWeaponChatReloadAndColourReachTheServer) {
    // Static, so the network library is started once per process even when the test is repeated.
    static bool started = network_init();
    ASSERT_TRUE(started);
    wiring_connect_network();
    // Set after the wiring, so that the wiring can't replace it. The client then runs on the same
    // clock that received() measures its time limit with.
    network_hooks.clock = test_clock;
    ScriptedServer server;
    server.start();
    std::string address = "oru://127.0.0.1:" + std::to_string(server.port);
    ASSERT_EQ(network_connect_address(address.c_str()), 1);
    // A different id from the fixture's 5, so the packets show that the id is read from
    // local_player. The player is copied over before the colour is set, because set_block_color
    // writes to the new id.
    local_player.id = 7;
    match.players[7] = match.players[5];
    set_block_color(10 | 20 << 8 | 30 << 16);
    strcpy(settings.name, "Tester");

    // First join: team on one screen, weapon on the next, then the join request.
    network_connection.logged_in = false;
    hud_selection = 1;
    // Choice 1 is team 0 and leads to the weapon screen, where choice 3 is the shotgun. On the
    // team screen, choice 3 means spectating instead.
    tap(action::choice_1);
    tap(action::choice_3);
    PacketExistingPlayer join;
    ASSERT_TRUE(received(server, 1, &join));
    EXPECT_EQ(join.player_id, 7);
    EXPECT_EQ(join.team, 0);
    EXPECT_EQ(join.weapon, WEAPON_SHOTGUN);
    EXPECT_EQ(join.tool, TOOL_GUN);
    EXPECT_EQ(join.score, 0u);
    EXPECT_EQ(join.red, 10);
    EXPECT_EQ(join.green, 20);
    EXPECT_EQ(join.blue, 30);
    EXPECT_STREQ(join.name, "Tester");
    // A spectator joins from the team screen alone.
    hud_selection = 1;
    tap(action::choice_3);
    // The second join request in this test, hence 2. It carries the rifle although the first one
    // asked for the shotgun.
    ASSERT_TRUE(received(server, 2, &join));
    EXPECT_EQ(join.team, -1);
    EXPECT_EQ(join.weapon, WEAPON_RIFLE);

    // In the match the same screens change team and weapon.
    network_connection.logged_in = true;
    hud_selection = 1;
    tap(action::choice_2);
    PacketChangeTeam team;
    ASSERT_TRUE(received(server, 1, &team));
    EXPECT_EQ(team.player_id, 7);
    EXPECT_EQ(team.team, 1);
    hud_selection = 2;
    tap(action::choice_2);
    PacketChangeWeapon weapon;
    ASSERT_TRUE(received(server, 1, &weapon));
    EXPECT_EQ(weapon.weapon, WEAPON_SMG);

    // Team chat: Y, the typed text, Enter.
    tap(action::chat_team);
    for (char ch : std::string("gg")) chat_input_append(uint8_t(ch));
    tap(action::enter);
    PacketChatMessage chat;
    ASSERT_TRUE(received(server, 1, &chat));
    // The packet numbers the chats the other way round from chat_input_mode: team chat is mode 2
    // but type 1 here, and global chat is mode 1 but type 0.
    EXPECT_EQ(chat.chat_type, 1);
    EXPECT_STREQ(chat.text, "gg");
    // An empty line sends nothing; the next line arrives as the second.
    tap(action::chat_global);
    tap(action::enter);
    tap(action::chat_global);
    chat_input_append('!');
    tap(action::enter);
    // If the empty line had been sent, it would be the second message, and the text would be ""
    // and not "!".
    ASSERT_TRUE(received(server, 2, &chat));
    EXPECT_EQ(chat.chat_type, 0);
    EXPECT_STREQ(chat.text, "!");

    // Reload tells the counters it started from.
    local_player.ammo_clip = 4;
    local_player.ammo_reserve = 20;
    tap(action::reload);
    PacketWeaponReload reload;
    ASSERT_TRUE(received(server, 1, &reload));
    EXPECT_EQ(reload.clip, 4);
    EXPECT_EQ(reload.reserve, 20);

    // A palette step sends the new colour, wire order blue, green, red.
    match.players[7].held_tool = TOOL_BLOCK;
    set_block_color(palette_color(1, 1));
    tap(action::cube_color_right);
    PacketSetColor color;
    ASSERT_TRUE(received(server, 1, &color));
    // The step goes from column 1 to column 2 in row 1. Palette colours have red in the low byte,
    // so the channels are taken out from the low end upwards.
    uint32_t c = palette_color(2, 1);
    EXPECT_EQ(color.red, c & 0xFF);
    EXPECT_EQ(color.green, c >> 8 & 0xFF);
    EXPECT_EQ(color.blue, c >> 16 & 0xFF);
    // Has to happen before the end of the test: the server is destroyed there, and TearDown then
    // overwrites network_connection, after which there is no connection left to close.
    network_disconnect();
}
