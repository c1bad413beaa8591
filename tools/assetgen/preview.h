// SPDX-License-Identifier: GPL-3.0-or-later
// preview.h -- a contact sheet of the generated models, for looking at them without the game
#pragma once

#include "assetgen.h"

#include <string>

/// Draws every KV6 file of the list in an isometric view (seen from the front-left, above), team
/// voxels in a sample blue, into one PNG; false when it cannot be written.
bool preview_models(const AssetList& assets, const std::string& png_path);
