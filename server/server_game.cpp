// server_game.cpp -- what the server does with each client and each message
#include "server.h"

#include "core/log.h"

void server_game_connected(Server*, Client*) {}

void server_game_disconnected(Server*, Client*) {}

void server_game_receive(Server*, Client* client, const uint8_t* data, size_t length) {
    log_debug("Player %u: message %u (%zu bytes) dropped", client->id, data[0], length - 1);
}

void server_game_update(Server*, double) {}
