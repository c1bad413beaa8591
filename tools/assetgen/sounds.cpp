// sounds.cpp -- synthesized sound effects
#include "assetgen.h"

void sounds_generate(AssetList&) {}
