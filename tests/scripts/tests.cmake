# SPDX-License-Identifier: GPL-3.0-or-later
# The layer check against a small tree of right and wrong includes.
add_test(NAME layer_rules COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/layers_test.sh)
