# Tests of the X11 window list.
