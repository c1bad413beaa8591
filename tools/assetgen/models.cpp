// models.cpp -- voxel models
#include "assetgen.h"

void models_generate(AssetList&) {}
