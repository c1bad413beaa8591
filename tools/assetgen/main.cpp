// SPDX-License-Identifier: GPL-3.0-or-later
// main.cpp -- writes every generated asset into the resources folder, or checks that the committed
// files are exactly what the generator makes
#include "assetgen.h"
#include "preview.h"

#include "core/file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Builds the assets in memory, then either writes them below the resources folder or compares them
// with the files there. An ordinary run goes from argument parsing through the generators, which
// fill one list, to a single loop over that list; the model preview returns before any of this.
// The exit status is 0 for success, 1 for a difference or failure and 2 for wrong arguments.
void usage() {
    fprintf(stderr,
            "usage: assetgen [--check] RESOURCES_DIR\n"
            "  writes kv6/, wav/, png/, png/ui/ and news/ into RESOURCES_DIR, or with --check compares\n"
            "  them byte for byte with the files already there (exit status 1 on a difference)\n"
            "       assetgen --preview-models OUT.png\n"
            "  draws every generated model into one picture\n");
}

// Creates the folders of a relative path below root, one level at a time.
bool make_parents(const std::string& root, const std::string& path) {
    // For png/ui/wait.png this creates png, then png/ui; the part after the last slash is the file
    // and is left out. root itself is not created.
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string dir = root + "/" + path.substr(0, slash);
        if (!dir_exists(dir.c_str()) && !dir_create(dir.c_str())) return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    bool check = false;
    const char* root = nullptr;
    if (argc == 3 && strcmp(argv[1], "--preview-models") == 0) {
        AssetList models;
        models_generate(models);
        return preview_models(models, argv[2]) ? 0 : 1;
    }
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--check") == 0)
            check = true;
        else if (!root && argv[i][0] != '-')
            root = argv[i];
        else {
            usage();
            return 2;
        }
    }
    if (!root) {
        usage();
        return 2;
    }

    AssetList assets;
    // root is an input too: the lettering font is read from its fonts folder, even when writing.
    images_generate(assets, root);
    browser_images_generate(assets, root);
    sounds_generate(assets);
    models_generate(assets);

    int differences = 0;
    for (const AssetFile& asset : assets) {
        std::string path = std::string(root) + "/" + asset.path;
        if (check) {
            size_t length = 0;
            char* data = file_try_load(path.c_str(), &length);
            // A file that cannot be loaded counts as different. Lengths are compared first so that
            // memcmp stays within both buffers. Checking continues after a difference to list them
            // all, whereas a failed write ends the run.
            bool same = data && length == asset.bytes.size() && memcmp(data, asset.bytes.data(), length) == 0;
            free(data);
            if (!same) {
                fprintf(stderr, "differs from the generator: %s\n", asset.path.c_str());
                differences++;
            }
        } else if (!make_parents(root, asset.path) ||
                   !file_write(path.c_str(), asset.bytes.data(), asset.bytes.size())) {
            fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    if (check)
        printf("%zu assets checked, %d differ\n", assets.size(), differences);
    else
        printf("%zu assets written to %s\n", assets.size(), root);
    return differences ? 1 : 0;
}
