# SPDX-License-Identifier: GPL-3.0-or-later
# The frame renderer's tests count draw calls: every draw entry point the program uses goes through a
# counting wrapper (in render_gltest.cpp) that forwards to the driver.
target_link_options(test_render_gl PRIVATE -Wl,--wrap=glDrawArrays -Wl,--wrap=glDrawElements
                    -Wl,--wrap=glCallList -Wl,--wrap=glBegin)
